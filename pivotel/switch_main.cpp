// pivotel: turns the Java Tessel on or off for the current user, or prints
// its version or usage. One argument, one action, one run.
#include <windows.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <new>

#include <vector>

#include "accessibility_config.h"
#include "allocation_hook.h"
#include "properties_file.h"

namespace {

enum class SwitchAction { Usage, Version, Enable, Disable };

struct OptionForm {
    const char* form;
    SwitchAction action;
};

// Matched in this order, each against the whole argument, ASCII case folded.
const OptionForm kOptionForms[] = {
    {"-?", SwitchAction::Usage},          {"/?", SwitchAction::Usage},
    {"-version", SwitchAction::Version},  {"/version", SwitchAction::Version},
    {"-enable", SwitchAction::Enable},    {"/enable", SwitchAction::Enable},
    {"-disable", SwitchAction::Disable},  {"/disable", SwitchAction::Disable},
};

const char* const kUsageTexts[] = {
    "\npivotel [/enable | /disable | /version | /?]\n\n",
    "Description:\n",
    "  pivotel enables or disables the Java Tessel.\n\n",
    "Parameters:\n",
    "  /enable   Enable the Java Tessel.\n",
    "  /disable  Disable the Java Tessel.\n",
    "  /version  Display the version.\n",
    "  /?        Display this usage information.\n",
    "\nNote:\n",
    "  The Java Tessel can also be enabled with the\n",
    "  Windows Ease of Access control panel (which can be\n",
    "  activated by pressing Windows + U).  The Ease of Access\n",
    "  control panel has a Java Tessel checkbox.  Please\n",
    "  be aware that unchecking the checkbox has no effect and\n",
    "  in order to disable the Java Tessel you must run\n",
    "  pivotel.exe from the command line.\n",
};

const size_t kExecutableNameUnits = 260;
const size_t kVersionStringSize = 100;
const size_t kOutputStringSize = 100;

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(const char* a, const char* b) {
    while (*a != '\0' && foldAscii(*a) == foldAscii(*b)) {
        a++;
        b++;
    }
    return foldAscii(*a) == foldAscii(*b);
}

const OptionForm* findOption(const char* argument) {
    for (const OptionForm& option : kOptionForms) {
        if (equalsIgnoringCase(argument, option.form))
            return &option;
    }
    return nullptr;
}

void printUsage() {
    for (const char* text : kUsageTexts)
        fputs(text, stdout);
}

// Fills `versionString` from the product version of the running executable's
// own version resource; returns nullptr or the message of the step that failed.
const char* formatProductVersion(char* versionString, size_t versionStringSize) {
    wchar_t executableFileName[kExecutableNameUnits];
    DWORD length = GetModuleFileNameW(nullptr, executableFileName, kExecutableNameUnits);
    // A cut-off name would be another file, or no terminated name at all.
    if (length == 0 || length >= kExecutableNameUnits)
        return "Unable to get executable file name.\n";
    DWORD ignored = 0;
    DWORD infoSize = GetFileVersionInfoSizeW(executableFileName, &ignored);
    if (infoSize == 0)
        return "Unable to get version info size.\n";
    std::vector<BYTE> info(infoSize);
    if (!GetFileVersionInfoW(executableFileName, 0, infoSize, info.data()))
        return "Unable to get version info.\n";
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || fixed == nullptr ||
        fixedSize < sizeof *fixed)
        return "Unable to query version value.\n";
    snprintf(versionString, versionStringSize, "version %i.%i.%i.%i", static_cast<int>(HIWORD(fixed->dwProductVersionMS)),
             static_cast<int>(LOWORD(fixed->dwProductVersionMS)), static_cast<int>(HIWORD(fixed->dwProductVersionLS)),
             static_cast<int>(LOWORD(fixed->dwProductVersionLS)));
    return nullptr;
}

void printVersion() {
    char versionString[kVersionStringSize];
    const char* failure = formatProductVersion(versionString, sizeof versionString);
    if (failure != nullptr) {
        fputs(failure, stdout);
        return;
    }
    char outputString[kOutputStringSize];
    snprintf(outputString, sizeof outputString, "pivotel %s\npivotel enables or disables the Java Tessel.\n",
             versionString);
    fputs(outputString, stdout);
}

void printResultSentence(int result, bool enabled) {
    if (result != 0)
        fputs("There was an error.\n\n", stdout);
    fputs("The Java Tessel has ", stdout);
    if (result != 0)
        fputs("not ", stdout);
    fputs("been ", stdout);
    fputs(enabled ? "enabled.\n" : "disabled.\n", stdout);
}

int run(int argc, char** argv) {
    bool enableFlag = false;
    bool disableFlag = false;
    bool showUsage = true;
    int result = 0;

    const OptionForm* option = argc == 2 ? findOption(argv[1]) : nullptr;
    if (option != nullptr) {
        showUsage = false;
        switch (option->action) {
        case SwitchAction::Usage:
            printUsage();
            break;
        case SwitchAction::Version:
            printVersion();
            break;
        case SwitchAction::Enable:
            enableFlag = true;
            result = updatePropertiesFile(true);
            // The registry is only a listing; its failures change nothing here.
            if (result == 0 && !isWindowsVersion5())
                addToUserConfiguration();
            break;
        case SwitchAction::Disable:
            disableFlag = true;
            result = updatePropertiesFile(false);
            if (result == 0 && !isWindowsVersion5())
                removeFromAllConfigurations();
            break;
        }
    }

    if (showUsage) {
        printUsage();
        return 0;
    }
    if (enableFlag || disableFlag) {
        printResultSentence(result, enableFlag);
        if (result != 0)
            exit(result);
    }
    return 0;
}

}  // namespace

// The one place where an exception ends up. Exit code 2 is ENOENT here, so
// an allocation that fails anywhere ends with ENOMEM, as a properties file
// too large to hold does; the file is only ever replaced whole.
int main(int argc, char** argv) {
    armAllocationFailure();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        fputs("pivotel: there was not enough memory to finish.\n", stderr);
        return ENOMEM;
    }
}
