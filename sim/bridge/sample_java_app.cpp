// The sample Java application: opens the windows a fixture names, marks
// each with its fixture number so that the bridge simulator (in any process)
// recognises it, and runs until one of its top-level windows is closed or
// its time is up.
//
//   sample_java_app.exe [FIXTURE] [--seconds N]
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "sim_model.h"

namespace {

const char kWindowProperty[] = "HalvaneSimWindow";
const char kWindowTagProperty[] = "HalvaneSimFixture";
const UINT_PTR kQuitTimer = 1;

// What a window is marked with: its number in the fixture and the fixture's
// tag. Passed as the creation parameter; lives only during CreateWindowEx.
struct WindowMark {
    INT_PTR number;
    UINT_PTR tag;
};

void markWindow(HWND window, const WindowMark* mark) {
    SetPropA(window, kWindowProperty, reinterpret_cast<HANDLE>(mark->number));
    SetPropA(window, kWindowTagProperty, reinterpret_cast<HANDLE>(mark->tag));
}

struct AppOptions {
    char fixturePath[MAX_PATH + 64];
    int seconds;    // 0: no limit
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
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--seconds") == 0) {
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

void onPaint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    wchar_t title[256];
    int n = GetWindowTextW(window, title, 256);
    if (n > 0 && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) {
        RECT r;
        GetClientRect(window, &r);
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, title, n, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    EndPaint(window, &ps);
}

LRESULT CALLBACK sampleWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE: {
        // Marked before CreateWindowEx returns, so that no one who finds the
        // window sees it unmarked.
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (create->lpCreateParams)
            markWindow(window, static_cast<const WindowMark*>(create->lpCreateParams));
        break;
    }
    case WM_PAINT:
        onPaint(window);
        return 0;
    case WM_CLOSE:
        // Closing any window ends the application, which destroys them all.
        PostQuitMessage(0);
        return 0;
    case WM_TIMER:
        if (wParam == kQuitTimer)
            PostQuitMessage(0);
        return 0;
    case WM_DESTROY:
        RemovePropA(window, kWindowProperty);
        RemovePropA(window, kWindowTagProperty);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring widenUtf8(const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// Each window class of the fixture is registered once, with the one window
// procedure; a class of this program takes precedence over a system class
// of the same name (a fixture's "Edit", say).
int registerClass(HINSTANCE instance, const std::wstring& name, std::vector<std::wstring>* registered) {
    for (const std::wstring& r : *registered) {
        if (r == name)
            return 0;
    }
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = sampleWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = name.c_str();
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return 1;
    registered->push_back(name);
    return 0;
}

// Creates the fixture's windows in their numbering order, so that a
// window's parent always exists before it. Returns the number created.
int createWindows(HINSTANCE instance, const Fixture* fixture, std::vector<HWND>* windows) {
    std::vector<std::wstring> registered;
    int created = 0;
    for (size_t i = 0; i < fixture->windows.size(); ++i) {
        const WindowSpec& w = fixture->windows[i];
        std::wstring className = widenUtf8(w.className);
        HWND parent = w.parentWindow >= 0 ? (*windows)[w.parentWindow] : nullptr;
        HWND window = nullptr;
        WindowMark mark = {static_cast<INT_PTR>(i + 1), fixture->tag};
        if (registerClass(instance, className, &registered) == 0 && (w.parentWindow < 0 || parent)) {
            DWORD style = parent ? WS_CHILD | WS_VISIBLE | WS_BORDER | WS_CLIPSIBLINGS
                                 : WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN;
            window = CreateWindowExW(0, className.c_str(), w.title.c_str(), style, w.bounds[0], w.bounds[1],
                                     w.bounds[2], w.bounds[3], parent, nullptr, instance, &mark);
        }
        if (window)
            ++created;
        windows->push_back(window);
    }
    for (size_t i = 0; i < windows->size(); ++i) {
        if ((*windows)[i] && fixture->windows[i].parentWindow < 0) {
            ShowWindow((*windows)[i], SW_SHOWNORMAL);
            UpdateWindow((*windows)[i]);
        }
    }
    return created;
}

}  // namespace

int main(int argc, char** argv) {
    AppOptions options;
    if (parseArguments(argc, argv, &options) != 0) {
        writeErr("usage: sample_java_app [FIXTURE] [--seconds N]\n");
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
    HINSTANCE instance = GetModuleHandleW(nullptr);
    std::vector<HWND> windows;
    int created = createWindows(instance, &fixture, &windows);
    HWND timerOwner = nullptr;
    for (HWND w : windows) {
        if (w && !timerOwner)
            timerOwner = w;
    }
    if (options.seconds > 0) {
        if (timerOwner)
            SetTimer(timerOwner, kQuitTimer, static_cast<UINT>(options.seconds) * 1000u, nullptr);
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
    for (size_t i = windows.size(); i-- > 0;) {
        if (windows[i] && fixture.windows[i].parentWindow < 0 && IsWindow(windows[i]))
            DestroyWindow(windows[i]);
    }
    return 0;
}
