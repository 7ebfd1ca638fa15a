// The sample Java application: opens the windows a fixture names, marks
// each with its fixture number so that the bridge simulator (in any process)
// recognises it, draws their components and moves their keyboard focus as a
// Java program would (sample_window.h), and runs until one of its top-level
// windows is closed or its time is up.
//
//   sample_java_app.exe [--launcher] [FIXTURE] [--seconds N] [--after MS]
//
// --after MS: the windows open only MS milliseconds after the start, as a
// slow application's do.
// --launcher (first): starts another copy with the other arguments and ends
// at once, as a launcher that starts the Java program does.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "sample_window.h"
#include "sim_model.h"

namespace {

struct AppOptions {
    char fixturePath[MAX_PATH + 64];
    int seconds;    // 0: no limit
    int afterMs;    // before the windows open
};

// Status lines go straight to the standard output handle: the program is a
// GUI program, whose C runtime streams may not be connected.
void writeOut(const char* text) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(out, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
}

void writeErr(const char* text) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(err, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
}

void defaultFixturePath(char* out, size_t size) {
    const char* env = getenv("HALVANE_SIM_FIXTURE");
    if (env && env[0]) {
        snprintf(out, size, "%s", env);
        return;
    }
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    if (n == 0 || n >= sizeof exe)
        exe[0] = '\0';
    char* slash = strrchr(exe, '\\');
    if (slash)
        slash[1] = '\0';
    else
        exe[0] = '\0';
    snprintf(out, size, "%sWINDOWSTESSEL-64.json", exe);
}

// 0 when the arguments make sense; 1 (usage) otherwise.
int parseArguments(int argc, char** argv, AppOptions* options) {
    options->fixturePath[0] = '\0';
    options->seconds = 0;
    options->afterMs = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--after") == 0) {
            if (i + 1 >= argc)
                return 1;
            char* end = nullptr;
            long v = strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || v < 0 || v > 600000)
                return 1;
            options->afterMs = static_cast<int>(v);
        } else if (strcmp(argv[i], "--seconds") == 0) {
            if (i + 1 >= argc)
                return 1;
            char* end = nullptr;
            long v = strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || v < 0 || v > 86400)
                return 1;
            options->seconds = static_cast<int>(v);
        } else if (options->fixturePath[0] == '\0') {
            snprintf(options->fixturePath, sizeof options->fixturePath, "%s", argv[i]);
        } else {
            return 1;
        }
    }
    if (options->fixturePath[0] == '\0')
        defaultFixturePath(options->fixturePath, sizeof options->fixturePath);
    return 0;
}

// The command line without its first argument after the program, for the
// copy that --launcher starts.
int relaunch() {
    std::wstring line = GetCommandLineW();
    size_t at = line.find(L"--launcher");
    if (at == std::wstring::npos)
        return 1;
    line.erase(at, wcslen(L"--launcher"));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return 1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "--launcher") == 0)
        return relaunch();
    AppOptions options;
    if (parseArguments(argc, argv, &options) != 0) {
        writeErr("usage: sample_java_app [--launcher] [FIXTURE] [--seconds N] [--after MS]\n");
        return 1;
    }
    Fixture fixture;
    char error[512];
    if (loadFixtureFile(options.fixturePath, &fixture, error, sizeof error) != 0) {
        writeErr("sample_java_app: ");
        writeErr(error);
        writeErr("\n");
        return 2;
    }
    if (options.afterMs > 0)
        Sleep(static_cast<DWORD>(options.afterMs));
    HINSTANCE instance = GetModuleHandleW(nullptr);
    std::vector<HWND> windows;
    // Components the fixture adds later count from here, in this process
    // and, through the windows' property, in the simulator's.
    fixture.clockStart = GetTickCount() | 1u;
    int created = createSampleWindows(instance, &fixture, &windows);
    HWND timerOwner = nullptr;
    for (HWND w : windows) {
        if (w && !timerOwner)
            timerOwner = w;
    }
    if (options.seconds > 0) {
        if (timerOwner)
            SetTimer(timerOwner, kSampleQuitTimer, static_cast<UINT>(options.seconds) * 1000u, nullptr);
        else
            SetTimer(nullptr, 0, static_cast<UINT>(options.seconds) * 1000u, nullptr);
    }
    char line[64];
    snprintf(line, sizeof line, "ready %d\n", created);
    writeOut(line);
    if (created == 0 && options.seconds == 0)
        return 0;   // nothing to close, so nothing would ever end the loop

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // A thread timer (no window) has no procedure to end the loop.
        if (msg.message == WM_TIMER && msg.hwnd == nullptr)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    destroySampleWindows(&fixture, &windows);
    return 0;
}
