// Launch settings of orvel, the launcher of the runtime's orvel tool.
#pragma once

#include "kelpra.h"

constexpr char kProgramName[] = "orvel";
// The last option names the tool's module, then its main class within it.
constexpr const char* kFixedOptions[] = {"-J-ms8m", "-m", "halvane.orvel/halvane.orvel.OrvelTool"};
constexpr KelpraBool kSecondArgFlag = 1;
constexpr KelpraBool kLaunchFlagB = 0;
