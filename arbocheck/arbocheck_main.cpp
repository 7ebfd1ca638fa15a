// arbocheck: checks the Java windows on the desktop against the
// accessibility rules, without any window of its own, for build pipelines.
// It binds the bridge as arbolens does, walks every Java window with the
// inspector's walk, runs the inspector's rules and writes text, JSON or
// SARIF. Exit codes: 0 no error-level finding, 1 at least one, 2 the check
// could not run, 87 bad arguments.
#include <windows.h>
#include <shellapi.h>

#include <stdio.h>

#include <new>
#include <string>
#include <vector>

#include "allocation_hook.h"
#include "ansi_text.h"
#include "bridge_binding.h"
#include "check_baseline.h"
#include "check_options.h"
#include "check_output.h"
#include "headless_check.h"
#include "launched_app.h"
#include "message_pump.h"
#include "report_json.h"
#include "report_text.h"

namespace {

enum : int {
    kExitClean = 0,
    kExitErrors = 1,
    kExitCouldNotRun = 2,
    kExitBadArguments = 87,  // ERROR_INVALID_PARAMETER
};

const char kNoBridge[] =
    "arbocheck: the Java accessibility bridge (WINDOWSTESSEL-64.dll) could not be loaded; nothing was checked.\r\n";
const char kNoWindow[] = "arbocheck: no Java window was found; nothing was checked.\r\n";
const char kNoWindowTitled[] = "arbocheck: no Java window has a title that contains \"%s\"; nothing was checked.\r\n";
const char kNoMemory[] = "arbocheck: not enough memory for the check.\r\n";

std::vector<std::wstring> commandLineArguments() {
    std::vector<std::wstring> arguments;
    int count = 0;
    wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (list == nullptr)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(list[i]);
    LocalFree(list);
    return arguments;
}

// Writes the result where /out says; 0 on success.
int deliver(const CheckOptions* options, const std::string& bytes) {
    if (!options->toFile)
        return writeStandardOutput(bytes) == 0 ? 0 : -1;
    std::string error;
    if (replaceFile(options->outPath, bytes, &error) == 0)
        return 0;
    writeStandardError("arbocheck: " + error + "\r\n");
    return -1;
}

std::string formatted(const CheckOptions* options, const CheckReport* report) {
    switch (options->format) {
    case kFormatJson:
        return jsonReport(report, options->tree);
    case kFormatSarif: {
        SarifOptions sarif = {options->artifactUri};
        return sarifReport(report, &sarif);
    }
    default:
        return textReport(report, options->tree);
    }
}

// Errors that count for the exit code: not suppressed and, with a baseline,
// new.
long long countedErrors(const CheckReport* report) {
    long long errors = 0;
    for (size_t i = 0; i < report->findings.size(); ++i) {
        if (kCheckRules[report->findings[i].rule].level != kCheckError)
            continue;
        if (!report->suppressedBy.empty() && report->suppressedBy[i] >= 0)
            continue;
        if (report->withBaseline && report->baselineStates[i] != kBaselineNew)
            continue;
        ++errors;
    }
    return errors;
}

// How long the bridge may take, without /wait, to learn of the running
// virtual machines after binding (its start-up messages).
const DWORD kStartupMs = 1000;
// Between the two walks that must agree for a window to have settled.
const DWORD kSettleMs = 250;
// After WM_CLOSE, how long the launched application may take to end.
const DWORD kCloseGraceMs = 5000;

struct WindowWanted {
    const CheckOptions* options;
    std::wstring wanted;          // upper case
    const LaunchedApp* app;       // may end while we wait
    bool found;
};

std::wstring upperCase(const std::wstring& text) {
    std::wstring result = text;
    if (!result.empty())
        CharUpperBuffW(&result[0], static_cast<DWORD>(result.size()));
    return result;
}

BOOL CALLBACK findJavaChild(HWND window, LPARAM extra) {
    if (isJavaWindow(window)) {
        *reinterpret_cast<bool*>(extra) = true;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK findJavaWindow(HWND window, LPARAM extra) {
    WindowWanted* wanted = reinterpret_cast<WindowWanted*>(extra);
    if (wanted->options->filterTitle) {
        // Nothing may be thrown through the platform's enumeration: a title
        // that cannot be had is not the one wanted.
        try {
            int length = GetWindowTextLengthW(window);
            std::wstring title(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
            int copied = GetWindowTextW(window, &title[0], length + 1);
            title.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
            if (upperCase(title).find(wanted->wanted) == std::wstring::npos)
                return TRUE;
        } catch (const std::bad_alloc&) {
            return TRUE;
        }
    }
    bool java = isJavaWindow(window) != 0;
    if (!java)
        EnumChildWindows(window, findJavaChild, reinterpret_cast<LPARAM>(&java));
    wanted->found = java;
    return java ? FALSE : TRUE;
}

// Stops the wait when a wanted Java window shows, or the launched
// application has ended.
bool windowShownOrAppGone(void* context) {
    WindowWanted* wanted = static_cast<WindowWanted*>(context);
    wanted->found = false;
    EnumWindows(findJavaWindow, reinterpret_cast<LPARAM>(wanted));
    return wanted->found || (wanted->app->job != nullptr && !applicationRunning(wanted->app));
}

void sayNoWindow(const CheckOptions* options, int withinSeconds) {
    std::string title = wideToUtf8(options->title);
    std::vector<char> message(256 + title.size());
    if (withinSeconds < 0 && options->filterTitle)
        snprintf(message.data(), message.size(), kNoWindowTitled, title.c_str());
    else if (withinSeconds < 0)
        snprintf(message.data(), message.size(), "%s", kNoWindow);
    else if (options->filterTitle)
        snprintf(message.data(), message.size(),
                 "arbocheck: no Java window with a title that contains \"%s\" appeared within %d second%s; "
                 "nothing was checked.\r\n",
                 title.c_str(), withinSeconds, withinSeconds == 1 ? "" : "s");
    else
        snprintf(message.data(), message.size(),
                 "arbocheck: no Java window appeared within %d second%s; nothing was checked.\r\n", withinSeconds,
                 withinSeconds == 1 ? "" : "s");
    writeStandardError(message.data());
}

// Everything between binding and unbinding: the wait, the walks, the
// output. `app` is the launched application, if any (job null otherwise).
int checkBound(const CheckOptions* options, const LaunchedApp* app, const std::vector<SuppressLine>& suppressions,
               const std::vector<AbsentFinding>& baseline, CheckReport* report) {
    bool waiting = options->waitGiven || !options->launchCommand.empty();
    int waitSeconds = options->waitGiven ? options->waitSeconds : kLaunchWaitSeconds;
    DWORD limit = waiting ? static_cast<DWORD>(waitSeconds) * 1000 : kStartupMs;
    DWORD start = GetTickCount();
    WindowWanted wanted = {options, upperCase(options->title), app, false};
    pumpUntil(limit, 50, windowShownOrAppGone, &wanted);
    if (!wanted.found && app->job != nullptr && !applicationRunning(app)) {
        writeStandardError("arbocheck: the application ended before a Java window appeared; nothing was checked.\r\n");
        return kExitCouldNotRun;
    }
    if (!wanted.found && waiting) {
        sayNoWindow(options, waitSeconds);
        return kExitCouldNotRun;
    }
    HeadlessOptions walk = {options->filterTitle, options->title, options->tree, options->choice};
    if (runHeadlessCheck(&walk, report) != 0) {
        writeStandardError(kNoMemory);
        return kExitCouldNotRun;
    }
    // Settled: two walks kSettleMs apart that count the same components
    // (with /wait 0 the first walk is taken as it is).
    while (waiting && limit > 0) {
        long long before = report->components;
        DWORD passed = GetTickCount() - start;
        if (passed >= limit) {
            char message[256];
            snprintf(message, sizeof message,
                     "arbocheck: the Java windows did not settle within %d second%s (%lld components, still "
                     "changing); nothing was checked.\r\n",
                     waitSeconds, waitSeconds == 1 ? "" : "s", before);
            writeStandardError(message);
            return kExitCouldNotRun;
        }
        pumpMessages(kSettleMs);
        *report = CheckReport();
        if (runHeadlessCheck(&walk, report) != 0) {
            writeStandardError(kNoMemory);
            return kExitCouldNotRun;
        }
        if (report->components == before)
            break;
    }
    if (report->windows.empty()) {
        sayNoWindow(options, -1);
        return kExitCouldNotRun;
    }
    assignFingerprints(report);
    if (!options->baselinePath.empty())
        applyBaseline(baseline, report);
    applySuppressions(suppressions, report);
    return 0;
}

// A window that exposed nothing is said on standard error; true when every
// window was such.
bool sayInconclusive(const CheckReport* report) {
    bool all = true;
    for (const ReportWindow& window : report->windows) {
        if (!windowInconclusive(&window)) {
            all = false;
            continue;
        }
        std::string line = window.readable == 0
                               ? "arbocheck: no component of the Java window \"" + window.title +
                                     "\" could be read; its check is inconclusive.\r\n"
                               : "arbocheck: the Java window \"" + window.title +
                                     "\" exposes no components below its root; its check is inconclusive.\r\n";
        writeStandardError(line);
    }
    return all;
}

int checkAndWrite(const CheckOptions* options, const LaunchedApp* app, const std::vector<SuppressLine>& suppressions,
                  const std::vector<AbsentFinding>& baseline) {
    if (options->delaySeconds > 0)
        pumpMessages(static_cast<DWORD>(options->delaySeconds) * 1000);
    if (bindBridge() == 0) {
        writeStandardError(kNoBridge);
        return kExitCouldNotRun;
    }
    CheckReport report;
    int failed = checkBound(options, app, suppressions, baseline, &report);
    unbindBridge();
    if (failed != 0)
        return failed;
    long long errors = countedErrors(&report);
    bool inconclusive = sayInconclusive(&report);
    std::string bytes = formatted(options, &report);
    // The report is text now; its table goes before the output is written.
    report = CheckReport();
    if (deliver(options, bytes) != 0)
        return kExitCouldNotRun;
    if (inconclusive)
        return kExitCouldNotRun;
    return errors > 0 ? kExitErrors : kExitClean;
}

int check(const CheckOptions* options) {
    // The files that say what to compare with are read first: a mistake in
    // them should not cost a whole walk.
    std::vector<SuppressLine> suppressions;
    std::vector<AbsentFinding> baseline;
    std::string fileError;
    if (!options->suppressPath.empty()) {
        int read = readSuppressions(options->suppressPath, &suppressions, &fileError);
        if (read != 0) {
            writeStandardError("arbocheck: " + fileError + "\r\n");
            return read == -2 ? kExitBadArguments : kExitCouldNotRun;
        }
    }
    if (!options->baselinePath.empty() && readBaseline(options->baselinePath, &baseline, &fileError) != 0) {
        writeStandardError("arbocheck: " + fileError + "\r\n");
        return kExitCouldNotRun;
    }
    LaunchedApp app = {};
    if (!options->launchCommand.empty() && launchApplication(options->launchCommand, &app, &fileError) != 0) {
        writeStandardError("arbocheck: " + fileError + "\r\n");
        return kExitCouldNotRun;
    }
    int code = kExitCouldNotRun;
    try {
        code = checkAndWrite(options, &app, suppressions, baseline);
    } catch (const std::bad_alloc&) {
        // The application goes too; the boundary in main says why.
        closeApplication(&app, 0);
        throw;
    }
    writeStandardError(closeApplication(&app, kCloseGraceMs));
    return code;
}

}  // namespace

int run() {
    CheckOptions options;
    std::string error;
    if (parseCheckOptions(commandLineArguments(), &options, &error) != 0) {
        writeStandardError("arbocheck: " + error + "\r\n\r\n" + kCheckUsage);
        return kExitBadArguments;
    }
    if (options.help) {
        writeStandardOutput(kCheckUsage);
        return kExitClean;
    }
    if (options.listRules)
        return deliver(&options, rulesText()) == 0 ? kExitClean : kExitCouldNotRun;
    return check(&options);
}

// The one place where an exception ends up: an allocation that fails
// anywhere ends the check with a message and exit code 2; /out is only
// replaced by a whole report, so it stays as it was.
int main() {
    armAllocationFailure();
    try {
        return run();
    } catch (const std::bad_alloc&) {
        writeStandardError(kNoMemory);
        return kExitCouldNotRun;
    }
}
