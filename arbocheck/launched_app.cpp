/*
 * Runs another program inside a job object and later brings it to an end. launchApplication fills
 * a LaunchedApp with a job handle and a process handle, which stay open until closeApplication
 * closes both and empties the struct. applicationRunning looks at the first process, then at the
 * whole job; closeApplication relies on it to decide whether to ask for a close, when to stop
 * waiting and which closing line to return.
 */
#include "launched_app.h"

#include <stdio.h>

#include <vector>

#include "ansi_text.h"
#include "check_report.h"
#include "message_pump.h"

namespace {

std::vector<DWORD> jobProcesses(HANDLE job, DWORD firstProcess) {
    // The first id goes in before the query, so a failed query still leaves one process whose
    // windows can be asked to close.
    std::vector<DWORD> ids = {firstProcess};
    // Room for the application's own children too.
    const DWORD kMaxListed = 256;
    std::vector<char> buffer(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + kMaxListed * sizeof(ULONG_PTR));
    JOBOBJECT_BASIC_PROCESS_ID_LIST* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
    list->NumberOfAssignedProcesses = kMaxListed;
    if (QueryInformationJobObject(job, JobObjectBasicProcessIdList, list, static_cast<DWORD>(buffer.size()),
                                  nullptr)) {
        for (DWORD i = 0; i < list->NumberOfProcessIdsInList && i < kMaxListed; ++i) {
            DWORD id = static_cast<DWORD>(list->ProcessIdList[i]);
            // The job lists the first process too while it runs. A second entry would make
            // askToClose post WM_CLOSE twice to the same window.
            if (id != firstProcess)
                ids.push_back(id);
        }
    }
    return ids;
}

struct CloseRequest {
    const std::vector<DWORD>* processes;
    int asked;
};

BOOL CALLBACK askToClose(HWND window, LPARAM extra) {
    CloseRequest* request = reinterpret_cast<CloseRequest*>(extra);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    for (DWORD id : *request->processes) {
        if (id == owner && IsWindowVisible(window)) {
            // Posting returns at once, so an application that no longer handles messages cannot
            // hold up the enumeration. The waiting is left to closeApplication.
            PostMessageW(window, WM_CLOSE, 0, 0);
            ++request->asked;
        }
    }
    // TRUE keeps the enumeration going, since the processes may own several windows.
    return TRUE;
}

bool applicationEnded(void* context) {
    return !applicationRunning(static_cast<const LaunchedApp*>(context));
}

}  // namespace

// Each failure path closes the handles opened so far and leaves `app` as the empty struct set on
// entry, so a later closeApplication returns at its first test.
int launchApplication(const std::wstring& commandLine, LaunchedApp* app, std::string* reason) {
    *app = LaunchedApp();
    std::string shown = wideToUtf8(commandLine);
    // With null security attributes the handle is not inheritable. The child is started with
    // handle inheritance on, and a job handle of its own would keep the job open after arbocheck
    // ends.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job == nullptr ||
        !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        if (job != nullptr)
            CloseHandle(job);
        *reason = "cannot start \"" + shown + "\": no job object to hold it";
        return -1;
    }
    // CreateProcessW may write into its command line buffer, so it gets a copy that can be
    // changed.
    std::wstring line = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // What the application prints goes to arbocheck's standard error, never
    // into the report on standard output; it reads nothing.
    HANDLE output = nullptr;
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    // Without a usable standard error, `output` stays null and the child gets no output handle.
    // The duplicate is inheritable, while arbocheck's own handle keeps its setting.
    if (error != nullptr && error != INVALID_HANDLE_VALUE)
        DuplicateHandle(GetCurrentProcess(), error, GetCurrentProcess(), &output, 0, TRUE, DUPLICATE_SAME_ACCESS);
    if (input != INVALID_HANDLE_VALUE)
        SetHandleInformation(input, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input != INVALID_HANDLE_VALUE ? input : nullptr;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process = {};
    // Suspended until it is in the job, so that nothing it starts escapes.
    BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                                  &startup, &process);
    // Read before the CloseHandle calls below, which could replace the last error.
    DWORD startFailure = started ? 0 : GetLastError();
    if (output != nullptr)
        CloseHandle(output);
    if (input != INVALID_HANDLE_VALUE)
        CloseHandle(input);
    if (!started) {
        DWORD code = startFailure;
        CloseHandle(job);
        char number[64];
        snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(code));
        *reason = "cannot start \"" + shown + "\": " +
                 (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? std::string("no such program")
                                                                                : std::string(number));
        return -1;
    }
    if (!AssignProcessToJobObject(job, process.hProcess)) {
        // The process is not in the job, so closing the job would not end it; it would stay
        // behind, suspended.
        TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        CloseHandle(job);
        *reason = "cannot start \"" + shown + "\": it could not be put in a job object";
        return -1;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    app->job = job;
    app->process = process.hProcess;
    app->processId = process.dwProcessId;
    return 0;
}

bool applicationRunning(const LaunchedApp* app) {
    if (app->process == nullptr)
        return false;
    // A timeout of 0 only polls: WAIT_TIMEOUT means that the first process has not ended yet.
    if (WaitForSingleObject(app->process, 0) == WAIT_TIMEOUT)
        return true;
    // A launcher (a script, a native stub) may start the Java program and
    // end at once: the application runs as long as any process of the job.
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    return QueryInformationJobObject(app->job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                     nullptr) &&
           accounting.ActiveProcesses > 0;
}

std::string closeApplication(LaunchedApp* app, DWORD graceMs) {
    if (app->job == nullptr)
        return "";
    std::string said;
    if (applicationRunning(app)) {
        std::vector<DWORD> processes = jobProcesses(app->job, app->processId);
        CloseRequest request = {&processes, 0};
        EnumWindows(askToClose, reinterpret_cast<LPARAM>(&request));
        pumpUntil(graceMs, 50, applicationEnded, app);
    }
    DWORD code = 0;
    // The wait ends either because the application ended or because the time ran out, so the state
    // is read again here. The code is that of the first process, even when a program it started
    // ran longer.
    if (!applicationRunning(app) && GetExitCodeProcess(app->process, &code)) {
        char line[128];
        snprintf(line, sizeof line, "arbocheck: the application ended with exit code %lu.\r\n",
                 static_cast<unsigned long>(code));
        said = line;
    } else {
        char line[128];
        // Whole seconds, rounded down: a `graceMs` of 5500 is shown as 5.
        snprintf(line, sizeof line, "arbocheck: the application did not close within %lu seconds and was ended.\r\n",
                 static_cast<unsigned long>(graceMs / 1000));
        said = line;
    }
    // Whatever else the application started goes with the job.
    TerminateJobObject(app->job, 1);
    // The process handle stays open until here because the exit code is read through it. Emptying
    // the struct afterwards makes a second call return at the null job test.
    CloseHandle(app->process);
    CloseHandle(app->job);
    *app = LaunchedApp();
    return said;
}
