#include "info_window.h"

#include <commctrl.h>

#include "bridge_binding.h"
#include "failure.h"
#include "info_report.h"
#include "inspector_log.h"
#include "inspector_state.h"
#include "resource.h"
#include "tree_walk.h"
#include "ui_font.h"
#include "window_keys.h"
#include "window_place.h"

const char kInfoWindowClassName[] = "AccessInfoWin";
const char kInfoWindowTitle[] = "Java Accessibility API view";

namespace {

const DWORD kTextStyle =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE;

// Ctrl+A, which the message loop turns into the character 1, selects the
// whole report; the edit control's own context menu already copies.
const UINT_PTR kSelectAllSubclass = 1;
const WPARAM kCtrlA = 1;

LRESULT CALLBACK reportTextProc(HWND text, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_CHAR && wParam == kCtrlA) {
        SendMessageA(text, EM_SETSEL, 0, -1);
        return 0;
    }
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(text, reportTextProc, kSelectAllSubclass);
    return DefSubclassProc(text, message, wParam, lParam);
}

int onCreate(HWND window, const CREATESTRUCTA* create) {
    RECT client = {};
    GetClientRect(window, &client);
    // Without its control the window still opens; the report then reaches
    // only the log.
    HWND text = CreateWindowExA(0, "Edit", "", kTextStyle, 0, 0, client.right - client.left,
                                client.bottom - client.top, window,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_INFO_TEXT)), create->hInstance,
                                nullptr);
    if (text != nullptr) {
        SetWindowSubclass(text, reportTextProc, kSelectAllSubclass, 0);
        useMessageFont(text);
        SendMessageA(text, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(kTextMargin, kTextMargin));
    }
    return 0;
}

void onSize(HWND window, int width, int height) {
    HWND text = GetDlgItem(window, IDC_INFO_TEXT);
    if (text != nullptr)
        SetWindowPos(text, nullptr, 0, 0, width, height, 0);
}

// Scratch record for the one read of the component's bounds, off the stack.
ContextInfo boundsInfo;

// The component's bounds on the screen; false when they cannot be read or
// it has no size.
bool componentBounds(VmId vm, ObjectRef context, RECT* out) {
    if (context == 0 || getAccessibleContextInfo(vm, context, &boundsInfo) == 0)
        return false;
    if (boundsInfo.width <= 0 || boundsInfo.height <= 0)
        return false;
    *out = {boundsInfo.x, boundsInfo.y, boundsInfo.x + boundsInfo.width, boundsInfo.y + boundsInfo.height};
    return true;
}

}  // namespace

int registerInfoWindowClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = 0;
    windowClass.lpfnWndProc = guardedWindowProc<infoWindowProc>;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = "";
    windowClass.lpszClassName = kInfoWindowClassName;
    if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return -1;
    return 0;
}

int showInformationWindow(const NodeRecord* node) {
    if (node == nullptr)
        return 0;
    // The report's own default point, as reportContext gives it.
    return showInformationWindowAt(node->vmId, node->context, 0, 0);
}

int showInformationWindowAt(VmId vm, ObjectRef context, int x, int y) {
    HWND window = CreateWindowExA(0, kInfoWindowClassName, kInfoWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, kInfoWindowWidth, kInfoWindowHeight, nullptr, nullptr,
                                  gInspector.instance, nullptr);
    if (window == nullptr)
        return 0;
    char report[kInfoReportCapacity];
    report[0] = '\0';
    // The report's bridge calls may let messages in: the record must outlive
    // it, so nothing may free the tree meanwhile.
    beginBusy();
    reportContextAt(vm, context, x, y, report, sizeof report);
    RECT bounds = {};
    bool located = componentBounds(vm, context, &bounds);
    endBusy();
    // Closed while its report was being built: nothing to show, nothing shown.
    if (!IsWindow(window))
        return 0;
    placeInfoWindow(window, located ? &bounds : nullptr);
    // The report carries Java names and values: an argument, never the format.
    showAndLog(window, IDC_INFO_TEXT, inspectorLog, "%s", report);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return 1;
}

LRESULT CALLBACK infoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return onCreate(window, reinterpret_cast<const CREATESTRUCTA*>(lParam));
    case WM_SIZE:
        onSize(window, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
    case WM_CLOSE:
        // This window alone: the inspector and its other windows go on.
        closeOwnWindow(window);
        return 0;
    case WM_DESTROY:
        saveWindowPlacement(window, kInfoPlacementName);
        return 0;
    case WM_SETFOCUS: {
        // However it was activated, Ctrl+A and the arrows reach the text.
        HWND text = GetDlgItem(window, IDC_INFO_TEXT);
        if (text != nullptr)
            SetFocus(text);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
