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
#include "bridge_binding.h"
#include "check_baseline.h"
#include "check_options.h"
#include "check_output.h"
#include "headless_check.h"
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
    if (options->delaySeconds > 0)
        Sleep(static_cast<DWORD>(options->delaySeconds) * 1000);
    if (bindBridge() == 0) {
        writeStandardError(kNoBridge);
        return kExitCouldNotRun;
    }
    HeadlessOptions walk = {options->filterTitle, options->title, options->tree, options->choice};
    CheckReport report;
    int checked = runHeadlessCheck(&walk, &report);
    unbindBridge();
    if (checked != 0) {
        writeStandardError(kNoMemory);
        return kExitCouldNotRun;
    }
    if (report.windows.empty()) {
        if (options->filterTitle) {
            std::string title = toUtf8(options->title.c_str(), options->title.size());
            std::vector<char> message(sizeof kNoWindowTitled + title.size());
            snprintf(message.data(), message.size(), kNoWindowTitled, title.c_str());
            writeStandardError(message.data());
        } else {
            writeStandardError(kNoWindow);
        }
        return kExitCouldNotRun;
    }
    assignFingerprints(&report);
    if (!options->baselinePath.empty())
        applyBaseline(baseline, &report);
    applySuppressions(suppressions, &report);
    long long errors = countedErrors(&report);
    std::string bytes = formatted(options, &report);
    // The report is text now; its table goes before the output is written.
    report = CheckReport();
    if (deliver(options, bytes) != 0)
        return kExitCouldNotRun;
    return errors > 0 ? kExitErrors : kExitClean;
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
