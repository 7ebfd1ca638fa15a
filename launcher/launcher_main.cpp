// The one launcher stub. Each launcher is this file built with its own launch
// settings header (LAUNCHER_SETTINGS names it); everything else about a launch
// is the launch library's business, so the stub prints nothing of its own
// beyond the optional debug listing and passes the library's result through.
// Only a library that cannot give it an argument vector (a negative count, no
// memory, no records for a positive count) ends it early, with one line on
// standard error and exit code 1.
#include <windows.h>

#include <stdio.h>

#include <new>
#include <stdlib.h>

#include "allocation_hook.h"
#include "kelpra.h"
#include LAUNCHER_SETTINGS

namespace {

// Settings that the five launchers share.
constexpr char kLauncherName[] = "halvane";
constexpr char kFullVersion[] = "11.0.9.1+0";
constexpr char kDotVersion[] = "0.0";
constexpr KelpraBool kFirstArgFlag = 1;
constexpr KelpraBool kLaunchFlagA = 1;
constexpr KelpraBool kLaunchFlagC = 0;
constexpr int kLaunchNumberD = 0;

constexpr int kFixedOptionCount = static_cast<int>(sizeof kFixedOptions / sizeof kFixedOptions[0]);

// Presence alone switches the listing on: an empty value counts as set.
void printDebugArgs(int argc, char** argv) {
    if (getenv("_JAVA_LAUNCHER_DEBUG") == nullptr)
        return;
    printf("Windows original main args:\n");
    for (int i = 0; i < argc; i++)
        printf("wwwd_args[%d] = %s\n", i, argv[i]);
    // The library may write through its own handles; the listing comes first.
    fflush(stdout);
}

}  // namespace

// Exported under its own name so the library can find the launcher's entry.
extern "C" __declspec(dllexport) int main(int argc, char** argv, char** envp);

namespace {

int launch(int argc, char** argv) {
    KELPRA_InitArgProcessing(kFirstArgFlag, kSecondArgFlag);
    printDebugArgs(argc, argv);

    // The launch uses the library's own split of the raw line, never argv:
    // quoting and wildcards are the library's to interpret.
    KELPRA_CmdToArgs(GetCommandLineA());
    int argCount = KELPRA_GetStdArgc();
    if (argCount < 0) {
        fprintf(stderr, "%s: the launch library reported a negative argument count (%d)\n", kProgramName, argCount);
        return 1;
    }
    // The vector lives until the process ends: the library may keep it.
    char** args = static_cast<char**>(KELPRA_MemAlloc((static_cast<size_t>(argCount) + 1) * sizeof(char*)));
    if (args == nullptr) {
        fprintf(stderr, "%s: the launch library could not allocate the argument vector\n", kProgramName);
        return 1;
    }
    KelpraArg* records = KELPRA_GetStdArgs();
    if (records == nullptr && argCount > 0) {
        fprintf(stderr, "%s: the launch library reported %d arguments but gave no argument records\n", kProgramName,
                argCount);
        return 1;
    }
    for (int i = 0; i < argCount; i++)
        args[i] = records[i].text;
    args[argCount] = nullptr;

    return KELPRA_Launch(argCount, args, kFixedOptionCount, kFixedOptions, 0, nullptr, kFullVersion, kDotVersion,
                         kProgramName, kLauncherName, kLaunchFlagA, kLaunchFlagB, kLaunchFlagC, kLaunchNumberD);
}

}  // namespace

// The one place where an exception ends up. The launcher's exit code is the
// tool's own (2 included), and 1 its own failures': an allocation that fails
// anywhere ends with 1 and a line, before the tool starts.
int main(int argc, char** argv, char** envp) {
    (void)envp;
    armAllocationFailure();
    try {
        return launch(argc, argv);
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "%s: not enough memory to start the tool\n", kProgramName);
        return 1;
    }
}
