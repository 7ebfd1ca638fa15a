// Launch settings of quenby, the launcher of the runtime's quenby tool.
#pragma once

#include "kelpra.h"

constexpr char kProgramName[] = "quenby";
// The last option names the tool's module, then its main class within it.
constexpr const char* kFixedOptions[] = {"-J-ms8m", "-m", "halvane.quenby/halvane.quenby.QuenbyTool"};
constexpr KelpraBool kSecondArgFlag = 1;
constexpr KelpraBool kLaunchFlagB = 1;
