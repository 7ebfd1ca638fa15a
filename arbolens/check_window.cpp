#include "check_window.h"

#include <stdio.h>

#include <new>
#include <utility>
#include <string>

#include "check_list.h"
#include "check_options_dialog.h"
#include "failure.h"
#include "inspector_log.h"
#include "inspector_state.h"
#include "resource.h"
#include "status_bar.h"
#include "tree_walk.h"
#include "ui_font.h"
#include "window_keys.h"
#include "window_place.h"

const char kCheckWindowClassName[] = "ArbolensCheck";
const char kCheckWindowTitle[] = "Accessibility Check";

namespace {

// Per window, from WM_NCCREATE (GWLP_USERDATA) to WM_NCDESTROY.
struct CheckWindowState {
    TreeCheck check;
    CheckListView view;   // how the list shows `check`
    unsigned generation;  // treeItemGeneration() when the check began: rows name items while it holds
};

// The state of the window being created; taken over by its WM_NCCREATE, so
// that a creation that never got that far does not lose it.
CheckWindowState* pendingState = nullptr;

CheckWindowState* stateOf(HWND window) {
    return reinterpret_cast<CheckWindowState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

int onCreate(HWND window, const CREATESTRUCTA* create) {
    RECT client = {};
    GetClientRect(window, &client);
    int width = client.right - client.left;
    int height = client.bottom - client.top;
    HWND list = createCheckList(window, 0, 0, width, height - kCheckCountHeight, create->hInstance);
    if (list == nullptr)
        return -1;
    HWND count = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE, kTextMargin,
                                 height - kCheckCountHeight, width - kTextMargin, kCheckCountHeight, window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_CHECK_COUNT)), create->hInstance,
                                 nullptr);
    useMessageFont(count);
    return 0;
}

void onSize(HWND window, int width, int height) {
    HWND list = GetDlgItem(window, IDC_CHECK_LIST);
    int listHeight = height - kCheckCountHeight;
    if (list != nullptr) {
        SetWindowPos(list, nullptr, 0, 0, width, listHeight > 0 ? listHeight : 0, SWP_NOZORDER);
        const CheckWindowState* state = stateOf(window);
        if (state != nullptr)
            layoutCheckColumns(list, &state->view);
    }
    HWND count = GetDlgItem(window, IDC_CHECK_COUNT);
    if (count != nullptr) {
        SetWindowPos(count, nullptr, kTextMargin, height - kCheckCountHeight, width - kTextMargin, kCheckCountHeight,
                     SWP_NOZORDER);
        // A static control does not repaint on a move: the line would be
        // left blank.
        InvalidateRect(count, nullptr, TRUE);
    }
}

// Selects the component of the row at display position `position` in the
// main tree, if its tree is still the one the check read.
void onActivateRow(HWND window, int position) {
    const CheckWindowState* state = stateOf(window);
    if (state == nullptr || position < 0 || static_cast<size_t>(position) >= state->view.order.size())
        return;
    int row = state->view.order[position];
    if (state->generation != treeItemGeneration() || gInspector.treeView == nullptr)
        return;
    HTREEITEM item = state->check.rows[row].item;
    SendMessageA(gInspector.treeView, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    SendMessageA(gInspector.treeView, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    // The user goes where the component is: the main window comes forward
    // with the selection in its tree.
    HWND main = gInspector.mainWindow;
    if (main != nullptr) {
        if (IsIconic(main))
            ShowWindow(main, SW_RESTORE);
        SetForegroundWindow(main);
    }
}

// The row with the keyboard's caret, or -1.
int focusedRow(HWND list) {
    return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

void onListKey(HWND window, HWND list, WORD key) {
    if (key == VK_RETURN)
        onActivateRow(window, focusedRow(list));
}

// The list's popup at `screen`: its command runs before the menu's call
// returns, on the rows it was opened for.
void showListPopup(HWND window, HWND list, POINT screen) {
    CheckWindowState* state = stateOf(window);
    HMENU menu = LoadMenuA(gInspector.instance, "CHECKMENU");
    HMENU popup = menu != nullptr ? GetSubMenu(menu, 0) : nullptr;
    if (state == nullptr || popup == nullptr) {
        if (menu != nullptr)
            DestroyMenu(menu);
        return;
    }
    bool rows = !selectedPositions(list).empty();
    EnableMenuItem(popup, IDM_CHECK_GO, MF_BYCOMMAND | (focusedRow(list) >= 0 ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(popup, IDM_CHECK_COPY, MF_BYCOMMAND | (rows ? MF_ENABLED : MF_GRAYED));
    int id = static_cast<int>(
        TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, screen.x, screen.y, 0, window, nullptr));
    DestroyMenu(menu);
    // The window may have gone while the menu was open.
    if (!IsWindow(window) || stateOf(window) != state)
        return;
    if (id == IDM_CHECK_GO)
        onActivateRow(window, focusedRow(list));
    else if (id == IDM_CHECK_COPY)
        copySelectedRows(list, &state->view);
    else if (id == IDM_CHECK_SELECT_ALL)
        selectAllRows(list);
    else if (id >= IDM_CHECK_SORT_FIRST && id < IDM_CHECK_SORT_FIRST + kCheckColumnCount)
        sortCheckListBy(list, &state->view, id - IDM_CHECK_SORT_FIRST);
}

LRESULT onNotify(HWND window, const NMHDR* header) {
    if (header == nullptr || header->idFrom != IDC_CHECK_LIST)
        return 0;
    CheckWindowState* state = stateOf(window);
    LRESULT result = 0;
    if (state != nullptr && onCheckListNotify(header->hwndFrom, &state->view, header, &result))
        return result;
    switch (header->code) {
    case NM_DBLCLK:
        onActivateRow(window, reinterpret_cast<const NMITEMACTIVATE*>(header)->iItem);
        break;
    case LVN_KEYDOWN:
        onListKey(window, header->hwndFrom, reinterpret_cast<const NMLVKEYDOWN*>(header)->wVKey);
        break;
    case NM_RCLICK: {
        POINT point = {};
        GetCursorPos(&point);
        showListPopup(window, header->hwndFrom, point);
        return 1;
    }
    default:
        break;
    }
    return 0;
}

// With nothing checked the count line says why, instead of counting zeros
// that read like a pass.
void nothingCheckedText(HTREEITEM start, char* out, size_t size) {
    bool treeEmpty = gInspector.treeView == nullptr || TreeView_GetRoot(gInspector.treeView) == nullptr;
    if (start == nullptr && treeEmpty && !lastRefreshSummary().done)
        snprintf(out, size, "%s", kNothingCheckedBeforeRefresh);
    else if (start == nullptr && treeEmpty)
        snprintf(out, size, "%s", kNothingCheckedNoJavaWindow);
    else
        snprintf(out, size, "%s", kNothingCheckedUnreadable);
}

}  // namespace

const char kNothingCheckedBeforeRefresh[] =
    "Nothing was checked: the tree is empty. Choose Refresh Tree in the main window first.";
const char kNothingCheckedNoJavaWindow[] =
    "Nothing was checked: no Java window was found. Start a Java application with the Tessel enabled "
    "(pivotel /enable), then choose Refresh Tree.";
const char kNothingCheckedUnreadable[] =
    "Nothing was checked: the component could not be read. Choose Refresh Tree and check again.";

int registerCheckWindowClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = guardedWindowProc<checkWindowProc>;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kCheckWindowClassName;
    if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return -1;
    return 0;
}

int showCheckWindow(HTREEITEM start) {
    if (gInspector.treeView == nullptr)
        return 0;
    CheckWindowState* state = new (std::nothrow) CheckWindowState;
    if (state == nullptr)
        return 0;
    state->generation = treeItemGeneration();
    // The list view's class, made ready when it is first needed, so that
    // start-up stays as it was.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    pendingState = state;
    HWND window = CreateWindowExA(0, kCheckWindowClassName, kCheckWindowTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                  CW_USEDEFAULT,
                                  CW_USEDEFAULT, kCheckWindowWidth, kCheckWindowHeight, nullptr, nullptr,
                                  gInspector.instance, nullptr);
    if (pendingState != nullptr) {
        // Never reached WM_NCCREATE: the state is still ours.
        delete pendingState;
        pendingState = nullptr;
        return 0;
    }
    if (window == nullptr)
        return 0;  // WM_NCDESTROY has freed the state
    // The check's bridge calls may let messages in: the tree's records must
    // outlive it, so nothing may free them meanwhile. The result goes into
    // the window's state only afterwards, as the window may be gone by then.
    TreeCheck check;
    beginBusy();
    int checked = checkTreeItemsWith(gInspector.treeView, start, currentCheckChoice(), &check);
    endBusy();
    // Closed meanwhile, or the tree changed under the check: nothing to show,
    // nothing logged.
    if (!IsWindow(window) || stateOf(window) != state)
        return 0;
    if (checked != 0) {
        DestroyWindow(window);
        return 0;
    }
    placeCheckWindow(window);
    state->check = std::move(check);
    resetCheckOrder(&state->view, &state->check);
    showCheckRows(GetDlgItem(window, IDC_CHECK_LIST), &state->view);
    char summary[256];
    if (state->check.components == 0)
        nothingCheckedText(start, summary, sizeof summary);
    else
        checkSummaryText(state->check.components, state->check.findings, summary, sizeof summary);
    SetDlgItemTextA(window, IDC_CHECK_COUNT, summary);
    logTreeCheck(inspectorLog, &state->check);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return 1;
}

void openCheckListPopup(HWND list) {
    HWND window = GetParent(list);
    POINT point = {0, 0};
    int row = focusedRow(list);
    RECT rect = {};
    rect.left = LVIR_LABEL;
    if (row >= 0) {
        SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
        if (SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect)) != 0)
            point = {rect.left, rect.bottom};
    }
    ClientToScreen(list, &point);
    showListPopup(window, list, point);
}

HTREEITEM itemOfRecord(HWND treeView, const NodeRecord* record) {
    if (treeView == nullptr || record == nullptr)
        return nullptr;
    // Only the record's siblings need looking at.
    HTREEITEM item = record->parentItem == TVI_ROOT
                         ? TreeView_GetRoot(treeView)
                         : TreeView_GetChild(treeView, record->parentItem);
    for (; item != nullptr; item = TreeView_GetNextSibling(treeView, item)) {
        TVITEMA query = {};
        query.mask = TVIF_PARAM;
        query.hItem = item;
        if (SendMessageA(treeView, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&query)) != 0 &&
            reinterpret_cast<const NodeRecord*>(query.lParam) == record)
            return item;
    }
    return nullptr;
}

LRESULT CALLBACK checkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE:
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pendingState));
        pendingState = nullptr;
        break;
    case WM_CREATE:
        return onCreate(window, reinterpret_cast<const CREATESTRUCTA*>(lParam));
    case WM_SIZE:
        onSize(window, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
    case WM_NOTIFY:
        return onNotify(window, reinterpret_cast<const NMHDR*>(lParam));
    case WM_SETFOCUS: {
        HWND list = GetDlgItem(window, IDC_CHECK_LIST);
        if (list != nullptr)
            SetFocus(list);
        return 0;
    }
    case WM_CLOSE:
        closeOwnWindow(window);
        return 0;
    case WM_DESTROY:
        saveWindowPlacement(window, kCheckPlacementName);
        return 0;
    case WM_NCDESTROY:
        delete stateOf(window);
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
