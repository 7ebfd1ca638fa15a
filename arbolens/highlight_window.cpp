#include "highlight_window.h"

#include <algorithm>
#include <new>
#include <vector>

#include "bridge_binding.h"
#include "failure.h"
#include "inspector_state.h"

const char kHighlightClassName[] = "ArbolensHighlight";

namespace {

// Layered and transparent: clicks and the pointer go to what lies beneath;
// no activation and a tool window: never focused, never in the task bar.
const DWORD kHighlightExStyle = WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
const COLORREF kOutlineColor = RGB(255, 0, 0);

// The outline's own state.
struct Highlight {
    HWND window;       // made on first use, hidden when nothing is outlined
    ContextInfo info;  // the bounds being read (6 KB, off the GUI thread's small stack)
};

Highlight gHighlight = {};

// The monitors' rectangles; `failed` when one could not be kept (the
// enumeration is the platform's: nothing may be thrown through it).
struct MonitorList {
    std::vector<RECT> rects;
    bool failed;
};

BOOL CALLBACK addMonitorRect(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MonitorList* list = reinterpret_cast<MonitorList*>(data);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    try {
        if (GetMonitorInfoA(monitor, &info))
            list->rects.push_back(info.rcMonitor);
    } catch (const std::bad_alloc&) {
        list->failed = true;
        return FALSE;
    }
    return TRUE;
}

// The frame alone: the window's rectangle less its inside, so the component
// stays visible and clickable through the hole.
void shapeAsFrame(HWND window, int width, int height) {
    HRGN outer = CreateRectRgn(0, 0, width, height);
    if (width > 2 * kOutlineThickness && height > 2 * kOutlineThickness) {
        HRGN inner = CreateRectRgn(kOutlineThickness, kOutlineThickness, width - kOutlineThickness,
                                   height - kOutlineThickness);
        CombineRgn(outer, outer, inner, RGN_DIFF);
        DeleteObject(inner);
    }
    // The window owns the region from here on.
    if (SetWindowRgn(window, outer, TRUE) == 0)
        DeleteObject(outer);
}

LRESULT CALLBACK highlightWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_ERASEBKGND: {
        RECT client = {};
        GetClientRect(window, &client);
        HBRUSH brush = CreateSolidBrush(kOutlineColor);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        DeleteObject(brush);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

bool outlineRect(int x, int y, int width, int height, const RECT* monitors, int monitorCount, RECT* outline) {
    if (width <= 0 || height <= 0)
        return false;
    long long left = x;
    long long top = y;
    long long right = left + width;
    long long bottom = top + height;
    // The outline stays within the monitors that show the component, so a
    // component as large as the screen still gets a visible frame.
    long long minLeft = 0, minTop = 0, maxRight = 0, maxBottom = 0;
    bool onScreen = false;
    for (int i = 0; i < monitorCount; ++i) {
        const RECT& m = monitors[i];
        if (left >= m.right || right <= m.left || top >= m.bottom || bottom <= m.top)
            continue;
        minLeft = onScreen ? std::min<long long>(minLeft, m.left) : m.left;
        minTop = onScreen ? std::min<long long>(minTop, m.top) : m.top;
        maxRight = onScreen ? std::max<long long>(maxRight, m.right) : m.right;
        maxBottom = onScreen ? std::max<long long>(maxBottom, m.bottom) : m.bottom;
        onScreen = true;
    }
    if (!onScreen)
        return false;
    outline->left = static_cast<LONG>(std::max(left - kOutlineThickness, minLeft));
    outline->top = static_cast<LONG>(std::max(top - kOutlineThickness, minTop));
    outline->right = static_cast<LONG>(std::min(right + kOutlineThickness, maxRight));
    outline->bottom = static_cast<LONG>(std::min(bottom + kOutlineThickness, maxBottom));
    return true;
}

int registerHighlightWindowClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = guardedWindowProc<highlightWindowProc>;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kHighlightClassName;
    if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return -1;
    return 0;
}

HWND highlightWindow() {
    if (gHighlight.window != nullptr && IsWindow(gHighlight.window))
        return gHighlight.window;
    if (registerHighlightWindowClass(gInspector.instance) != 0)
        return nullptr;
    gHighlight.window = CreateWindowExA(kHighlightExStyle, kHighlightClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr,
                                        nullptr, gInspector.instance, nullptr);
    if (gHighlight.window != nullptr)
        SetLayeredWindowAttributes(gHighlight.window, 0, 255, LWA_ALPHA);
    return gHighlight.window;
}

void highlightComponent(VmId vm, ObjectRef context) {
    if (context == 0 || getAccessibleContextInfo(vm, context, &gHighlight.info) == 0) {
        hideHighlight();
        return;
    }
    MonitorList list = {};
    EnumDisplayMonitors(nullptr, nullptr, addMonitorRect, reinterpret_cast<LPARAM>(&list));
    if (list.failed)
        throw std::bad_alloc();
    const std::vector<RECT>& monitors = list.rects;
    RECT outline = {};
    const ContextInfo& info = gHighlight.info;
    if (!outlineRect(info.x, info.y, info.width, info.height, monitors.data(), static_cast<int>(monitors.size()),
                     &outline)) {
        hideHighlight();
        return;
    }
    HWND window = highlightWindow();
    if (window == nullptr)
        return;
    int width = outline.right - outline.left;
    int height = outline.bottom - outline.top;
    shapeAsFrame(window, width, height);
    SetWindowPos(window, HWND_TOPMOST, outline.left, outline.top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(window, nullptr, TRUE);
}

void hideHighlight() {
    if (gHighlight.window != nullptr && IsWindowVisible(gHighlight.window))
        ShowWindow(gHighlight.window, SW_HIDE);
}

void destroyHighlight() {
    HWND window = gHighlight.window;
    gHighlight.window = nullptr;
    if (window != nullptr)
        DestroyWindow(window);
}
