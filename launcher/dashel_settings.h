// Launch settings of dashel, the launcher of the runtime's dashel tool.
#pragma once

#include "kelpra.h"

constexpr char kProgramName[] = "dashel";
// The last option names the tool's module, then its main class within it.
// The tool needs every default module at run time, so it asks for them first.
constexpr const char* kFixedOptions[] = {"-J--add-modules", "-JALL-DEFAULT", "-J-ms8m", "-m",
                                         "halvane.dashel/halvane.dashel.DashelTool"};
constexpr KelpraBool kSecondArgFlag = 0;
constexpr KelpraBool kLaunchFlagB = 0;
