#include "sample_window.h"

#include <windowsx.h>

#include <new>
#include <string>

#include "sample_focus.h"
#include "sample_paint.h"

const char kSampleFocusProperty[] = "HalvaneSimFocus";

namespace {

const char kWindowProperty[] = "HalvaneSimWindow";
const char kWindowTagProperty[] = "HalvaneSimFixture";
// Someone else (a test playing the Java program) may set the focus property:
// the window looks at it this often and repaints when it changed.
const UINT_PTR kFocusWatchTimer = 2;
const UINT kFocusWatchMs = 250;

// What a window is created with: its number in the fixture, the fixture and
// its tag. Passed as the creation parameter; lives only during CreateWindowEx.
struct WindowMark {
    INT_PTR number;
    UINT_PTR tag;
    const Fixture* fixture;
};

// One per window, from WM_NCCREATE to WM_NCDESTROY (GWLP_USERDATA).
struct SampleWindowState {
    const Fixture* fixture;
    const WindowFixture* windowFixture;
    int paintedEntry;   // the focus entry the last paint showed
    HFONT font;         // the GUI (message) font, owned
};

SampleWindowState* stateOf(HWND window) {
    return reinterpret_cast<SampleWindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

HFONT createMessageFont() {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

bool onCreate(HWND window, const CREATESTRUCTW* create) {
    const WindowMark* mark = static_cast<const WindowMark*>(create->lpCreateParams);
    if (mark == nullptr)
        return true;
    // Marked before CreateWindowEx returns, so that no one who finds the
    // window sees it unmarked.
    SetPropA(window, kWindowProperty, reinterpret_cast<HANDLE>(mark->number));
    SetPropA(window, kWindowTagProperty, reinterpret_cast<HANDLE>(mark->tag));
    SetPropA(window, kSimCreatedProperty, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(mark->fixture->clockStart)));
    SampleWindowState* state = new (std::nothrow) SampleWindowState{
        mark->fixture, &mark->fixture->windows[static_cast<size_t>(mark->number - 1)], 0, createMessageFont()};
    if (state == nullptr)
        return false;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    return true;
}

// True while components the fixture adds later are still to come (and a
// quarter of a second after, so the last one is drawn).
bool stillGrowing(const Fixture* fixture) {
    uint32_t passed = GetTickCount() - fixture->clockStart;
    for (const Component& c : fixture->components) {
        if (c.appearsAfterMs > 0 && passed < static_cast<uint32_t>(c.appearsAfterMs) + kFocusWatchMs)
            return true;
    }
    return false;
}

void paintInto(HWND window, SampleWindowState* state, HDC dc) {
    PaintTarget target = {};
    target.dc = dc;
    ClientToScreen(window, &target.clientOrigin);
    GetClientRect(window, &target.clip);
    target.font = state->font;
    state->paintedEntry = sampleFocusEntry(window);
    paintComponents(&target, state->fixture, state->windowFixture,
                    focusEntryNode(state->windowFixture, state->paintedEntry));
    // A window without components of its own (a browser's frame around a
    // Java window, say) shows its title, to tell it from its neighbours.
    wchar_t title[256];
    int n = GetWindowTextW(window, title, 256);
    if (isNullNode(state->windowFixture->root) && n > 0 && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) {
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, title, n, &target.clip, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

// Drawn into a bitmap first, so that a repaint after each Tab does not
// flicker through the background.
void onPaint(HWND window, SampleWindowState* state) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = memory != nullptr ? CreateCompatibleBitmap(dc, client.right, client.bottom) : nullptr;
    if (bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        paintInto(window, state, memory);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(bitmap);
    } else {
        paintInto(window, state, dc);
    }
    if (memory != nullptr)
        DeleteDC(memory);
    EndPaint(window, &ps);
}

void setFocusEntry(HWND window, int entry) {
    SetPropA(window, kSampleFocusProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(entry)));
    InvalidateRect(window, nullptr, FALSE);
}

void onKeyDown(HWND window, SampleWindowState* state, UINT key) {
    if (key != VK_TAB)
        return;
    bool backwards = GetKeyState(VK_SHIFT) < 0;
    setFocusEntry(window, nextFocusEntry(state->windowFixture, sampleFocusEntry(window), backwards));
}

void onLeftButtonDown(HWND window, SampleWindowState* state, int x, int y) {
    SetFocus(window);
    POINT at = {x, y};
    ClientToScreen(window, &at);
    int entry = focusEntryAtPoint(state->fixture, state->windowFixture, at.x, at.y);
    if (entry > 0)
        setFocusEntry(window, entry);
}

LRESULT CALLBACK sampleWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    SampleWindowState* state = stateOf(window);
    switch (message) {
    case WM_NCCREATE:
        if (!onCreate(window, reinterpret_cast<const CREATESTRUCTW*>(lParam)))
            return FALSE;
        break;
    case WM_CREATE:
        if (stateOf(window) != nullptr)
            SetTimer(window, kFocusWatchTimer, kFocusWatchMs, nullptr);
        return 0;
    case WM_ERASEBKGND:
        return state != nullptr ? 1 : DefWindowProcW(window, message, wParam, lParam);
    case WM_PAINT:
        if (state == nullptr)
            break;
        onPaint(window, state);
        return 0;
    case WM_PRINTCLIENT:
        if (state == nullptr)
            break;
        paintInto(window, state, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_KEYDOWN:
        if (state != nullptr)
            onKeyDown(window, state, static_cast<UINT>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        if (state != nullptr)
            onLeftButtonDown(window, state, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_CLOSE:
        // Closing any window ends the application, which destroys them all.
        PostQuitMessage(0);
        return 0;
    case WM_TIMER:
        if (wParam == kSampleQuitTimer)
            PostQuitMessage(0);
        else if (wParam == kFocusWatchTimer && state != nullptr &&
                 (sampleFocusEntry(window) != state->paintedEntry || stillGrowing(state->fixture)))
            InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_DESTROY:
        KillTimer(window, kFocusWatchTimer);
        RemovePropA(window, kWindowProperty);
        RemovePropA(window, kWindowTagProperty);
        RemovePropA(window, kSimCreatedProperty);
        RemovePropA(window, kSampleFocusProperty);
        return 0;
    case WM_NCDESTROY:
        if (state != nullptr) {
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            if (state->font != nullptr)
                DeleteObject(state->font);
            delete state;
        }
        break;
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
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name.c_str();
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return 1;
    registered->push_back(name);
    return 0;
}

// The outer rectangle of a top-level window: the fixture's bounds, or, for a
// frame whose insets are known, whatever puts the client area where the
// frame's content is (a frame recorded without decorations has insets of 0:
// its content starts at its bounds, under the frame Wine draws around it).
RECT outerRect(const WindowFixture* w, DWORD style) {
    RECT r = {w->bounds[0], w->bounds[1], w->bounds[0] + w->bounds[2], w->bounds[1] + w->bounds[3]};
    if (!w->hasInsets || w->parentWindow >= 0)
        return r;
    const int32_t kFar = 1 << 24;
    for (int i = 0; i < 4; ++i) {
        if (w->bounds[i] < -kFar || w->bounds[i] > kFar || w->insets[i] < 0 || w->insets[i] > kFar)
            return r;
    }
    RECT client = {r.left + w->insets[1], r.top + w->insets[0], r.right - w->insets[3], r.bottom - w->insets[2]};
    if (client.right <= client.left || client.bottom <= client.top || !AdjustWindowRectEx(&client, style, FALSE, 0))
        return r;
    return client;
}

}  // namespace

int sampleFocusEntry(HWND window) {
    INT_PTR entry = reinterpret_cast<INT_PTR>(GetPropA(window, kSampleFocusProperty));
    return entry <= 0 || entry > 0x7fffffff ? 1 : static_cast<int>(entry);
}

int createSampleWindows(HINSTANCE instance, const Fixture* fixture, std::vector<HWND>* windows, bool show) {
    std::vector<std::wstring> registered;
    int created = 0;
    for (size_t i = 0; i < fixture->windows.size(); ++i) {
        const WindowFixture& w = fixture->windows[i];
        std::wstring className = widenUtf8(w.className);
        HWND parent = w.parentWindow >= 0 ? (*windows)[static_cast<size_t>(w.parentWindow)] : nullptr;
        HWND window = nullptr;
        WindowMark mark = {static_cast<INT_PTR>(i + 1), fixture->tag, fixture};
        if (registerClass(instance, className, &registered) == 0 && (w.parentWindow < 0 || parent)) {
            DWORD style = parent ? WS_CHILD | WS_VISIBLE | WS_BORDER | WS_CLIPSIBLINGS
                                 : WS_OVERLAPPEDWINDOW | (show ? WS_VISIBLE : 0) | WS_CLIPCHILDREN;
            RECT outer = outerRect(&w, style);
            window = CreateWindowExW(0, className.c_str(), w.title.c_str(), style, outer.left, outer.top,
                                     outer.right - outer.left, outer.bottom - outer.top, parent, nullptr, instance,
                                     &mark);
        }
        if (window)
            ++created;
        windows->push_back(window);
    }
    for (size_t i = 0; i < windows->size(); ++i) {
        if (show && (*windows)[i] && fixture->windows[i].parentWindow < 0) {
            ShowWindow((*windows)[i], SW_SHOWNORMAL);
            UpdateWindow((*windows)[i]);
        }
    }
    return created;
}

void destroySampleWindows(const Fixture* fixture, std::vector<HWND>* windows) {
    for (size_t i = windows->size(); i-- > 0;) {
        if ((*windows)[i] && fixture->windows[i].parentWindow < 0 && IsWindow((*windows)[i]))
            DestroyWindow((*windows)[i]);
    }
    windows->clear();
}
