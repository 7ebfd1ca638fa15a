// /launch: the application under test, started in a job object that ends
// it when the job's last handle closes, so that it never outlives arbocheck,
// however arbocheck ends (a crash or TerminateProcess included).
#pragma once

#include <windows.h>

#include <string>

struct LaunchedApp {
    HANDLE job;      // kills on close; null when nothing was started
    HANDLE process;
    DWORD processId;
};

// Starts `commandLine` (as CreateProcess reads it). 0 on success; -1 with a
// one-line reason in `error` (UTF-8), nothing left running.
int launchApplication(const std::wstring& commandLine, LaunchedApp* app, std::string* error);

// True while a process of the application runs: the first, or one that it
// started (the job holds them all).
bool applicationRunning(const LaunchedApp* app);

// Asks every top-level window of the job's processes to close (WM_CLOSE),
// waits up to `graceMs` for the application to end (dispatching messages),
// then ends whatever is left; closes the handles. The line that says how it
// ended (the first process's exit code), for standard error.
std::string closeApplication(LaunchedApp* app, DWORD graceMs);
