// Launch settings of tallyfen, the launcher of the runtime's tallyfen tool.
#pragma once

#include "kelpra.h"

constexpr char kProgramName[] = "tallyfen";
// The last option names the tool's module, then its main class within it.
constexpr const char* kFixedOptions[] = {"-J-ms8m", "-m", "halvane.tallyfen/halvane.tallyfen.TallyfenTool"};
constexpr KelpraBool kSecondArgFlag = 1;
constexpr KelpraBool kLaunchFlagB = 0;
