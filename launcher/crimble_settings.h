// Launch settings of crimble, the launcher of the runtime's crimble tool.
#pragma once

#include "kelpra.h"

constexpr char kProgramName[] = "crimble";
// The last option names the tool's module, then its main class within it.
constexpr const char* kFixedOptions[] = {"-J-ms8m", "-m", "halvane.crimble/halvane.crimble.CrimbleTool"};
constexpr KelpraBool kSecondArgFlag = 1;
constexpr KelpraBool kLaunchFlagB = 0;
