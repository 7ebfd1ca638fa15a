#include "inspector_main.h"

#include <commctrl.h>

#include "actions.h"
#include "bridge_binding.h"
#include "check_options_dialog.h"
#include "check_window.h"
#include "copy_locator.h"
#include "event_monitor.h"
#include "failure.h"
#include "info_window.h"
#include "inspector_tree.h"
#include "message_pump.h"
#include "resource.h"
#include "settings.h"
#include "status_bar.h"
#include "tracking.h"
#include "tree_find.h"
#include "tree_memory.h"
#include "tree_save.h"
#include "ui_font.h"
#include "window_keys.h"
#include "window_place.h"

namespace {

const char kMainClassName[] = "arbolens";
const char kMainTitle[] = "arbolens";
const char kMainMenuName[] = "ARBOLENSMENU";
const char kPopupMenuName[] = "PopupMenu";  // resource names match without regard to case
const char kKeysName[] = "ARBOLENSKEYS";

void onRefreshTree(HWND) {
    refreshTree();
    treeRebuilt();
    // Closed meanwhile: nothing to say.
    if (gInspector.treeView == nullptr)
        return;
    noteRefreshResult(gInspector.statusBar, gInspector.treeView, liveRecordCount());
    // Once the outline of the old tree has gone: the selection comes back
    // with its own.
    selectRememberedItem(gInspector.treeView);
}

void onExit(HWND) {
    PostQuitMessage(0);
    // A walk in progress ends at its next step; nothing put off or still
    // queued runs.
    stopRefresh();
    beginExit();
}

void onDisplaySelected(HWND) {
    if (gInspector.selectedNode != nullptr)
        showInformationWindow(gInspector.selectedNode);
}

void onDisplayPopup(HWND) {
    if (gInspector.popupNode != nullptr)
        showInformationWindow(gInspector.popupNode);
}

// The check of the selected item's subtree, or of every window when nothing
// is selected.
void onCheckSelected(HWND) {
    if (gInspector.selectedNode == nullptr) {
        showCheckWindow(nullptr);
        return;
    }
    HTREEITEM item = itemOfRecord(gInspector.treeView, gInspector.selectedNode);
    if (item != nullptr)
        showCheckWindow(item);
}

void onCheckPopup(HWND) {
    HTREEITEM item = itemOfRecord(gInspector.treeView, gInspector.popupNode);
    if (item != nullptr)
        showCheckWindow(item);
}

void onCheckOptions(HWND mainWindow) {
    showCheckOptions(mainWindow);
}

void onCopyLocatorPopup(HWND window) {
    copyLocatorOf(window, gInspector.popupNode);
}

void onCopyLocatorSelected(HWND window) {
    copyLocatorOf(window, gInspector.selectedNode);
}

// Menu commands; numbers not listed are ignored.
struct CommandEntry {
    int id;
    void (*run)(HWND mainWindow);
    bool waitsWhileBusy;   // starts a walk or a report: put off while one runs
};

const CommandEntry kCommands[] = {
    {IDM_REFRESH_TREE, onRefreshTree, true},
    {IDM_EXIT, onExit, false},
    {IDM_DISPLAY_SELECTED, onDisplaySelected, true},
    {IDM_DISPLAY_POPUP, onDisplayPopup, true},
    // Find, Find Next and Save read the tree: not while a walk builds it.
    {IDM_FIND, onFind, false},
    {IDM_FIND_NEXT, onFindNext, true},
    {IDM_FIND_FROM_DIALOG, onFindFromDialog, true},
    {IDM_SAVE_TREE, onSaveTreeAs, true},
    {IDM_HIGHLIGHT, onToggleHighlight, false},
    {IDM_CHECK_SELECTED, onCheckSelected, true},
    {IDM_CHECK_POPUP, onCheckPopup, true},
    {IDM_CHECK_OPTIONS, onCheckOptions, false},
    // Asks the bridge about the levels above the component.
    {IDM_COPY_LOCATOR, onCopyLocatorPopup, true},
    {IDM_COPY_LOCATOR_SELECTED, onCopyLocatorSelected, true},
    // A toggle gives back what a tick in progress still uses.
    {IDM_FOLLOW_FOCUS, onToggleFollowFocus, true},
    {IDM_FOLLOW_MOUSE, onToggleFollowMouse, true},
    {IDM_INSPECT_AT_MOUSE, onInspectUnderMouse, true},
    {IDM_EVENT_MONITOR, onEventMonitor, false},
    {IDM_REQUEST_FOCUS, onRequestFocus, true},
};

void onCommand(HWND window, int id) {
    if (inspectorExiting())
        return;
    // Do Action's items: one per action of the popup's component.
    if (id >= IDM_ACTION_FIRST && id <= IDM_ACTION_LAST) {
        if (inspectorBusy())
            deferCommand(id);
        else
            onDoAction(window, id - IDM_ACTION_FIRST);
        return;
    }
    for (const CommandEntry& command : kCommands) {
        if (command.id == id) {
            if (command.waitsWhileBusy && inspectorBusy()) {
                POINT pointer = {};
                if (id == IDM_INSPECT_AT_MOUSE && GetCursorPos(&pointer))
                    noteInspectPoint(pointer);
                deferCommand(id);
            } else
                command.run(window);
            return;
        }
    }
}

// The default processing destroys the window; while a walk or a report runs
// it waits for them (endBusy posts the close again), and the walk stops at
// its next step.
bool onClose() {
    if (!inspectorBusy()) {
        PostQuitMessage(0);
        return true;
    }
    stopRefresh();
    deferClose();
    return false;
}

// The one way out: Exit (once the loop has ended), WM_CLOSE (through the
// destruction it leads to) and WM_DESTROY all end here. Tracking stops
// (timer, hot key, outline and the references it holds), the tree's items
// go with redraw off, leaf by leaf before the tree view would delete a deep
// tree recursively, and every record gives its reference back; the caller
// unbinds afterwards. Asked inside a bridge call (a job is running), the
// records that job still uses go when it has finished (endBusy): the tree
// view is out of the shared state by then whenever the window is going.
void shutDown(HWND mainWindow, HWND treeView) {
    bool inJob = inspectorBusy();
    stopRefresh();
    dropDeferredWork();
    // Its releases are bridge calls: what arrives meanwhile waits, and is
    // dropped.
    beginBusy();
    stopTracking(mainWindow);
    // The Event Monitor's callbacks and references go before the tree does.
    closeEventMonitor();
    if (treeView != nullptr) {
        SendMessageA(treeView, WM_SETREDRAW, FALSE, 0);
        clearTreeItems(treeView);
    }
    if (!inJob)
        freeAllRecords();
    // Whatever a late message asked for, the inspector is ending.
    dropDeferredWork();
    endBusy();
    trimRecordStorage();
    endExit();
}

// Children are destroyed after this. A main window gone means the end,
// however it went.
void onDestroy(HWND window) {
    if (gInspector.mainWindow == window)
        saveWindowPlacement(window, kMainPlacementName);
    HWND treeView = gInspector.treeView;
    if (treeView != nullptr && GetParent(treeView) == window) {
        gInspector.treeView = nullptr;   // the walk stops before its next item
        if (gInspector.mainWindow == window)
            gInspector.mainWindow = nullptr;
        shutDown(window, treeView);
    }
    if (gInspector.mainWindow == window) {
        gInspector.mainWindow = nullptr;
        gInspector.statusBar = nullptr;
    }
    PostQuitMessage(0);
}

// The global hot key: the same as the menu item (put off while busy).
void onHotKey(HWND window, int id) {
    if (id != kInspectHotKey || !acceptHotKey(window, static_cast<DWORD>(GetMessageTime())))
        return;
    // The pointer when the key was pressed, not when the command gets to
    // run. Wine posts the hot key with (0, 0) as its point: then the
    // pointer now, which is the press's while a job pumps the queue.
    DWORD at = GetMessagePos();
    POINT pressed = {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    if ((pressed.x != 0 || pressed.y != 0) || GetCursorPos(&pressed))
        noteInspectPoint(pressed);
    onCommand(window, IDM_INSPECT_AT_MOUSE);
}

// -1 fails the window's creation: without its tree view the inspector has
// nothing to show.
int onCreate(HWND window) {
    gInspector.treeView = createTreeView(window);
    if (gInspector.treeView == nullptr)
        return -1;
    gInspector.statusBar = createStatusBar(window);
    HMENU menu = LoadMenuA(gInspector.instance, kPopupMenuName);
    gInspector.popupMenu = menu != nullptr ? GetSubMenu(menu, 0) : nullptr;
    startTracking(window);
    return 0;
}

// The status bar places itself along the bottom; the tree takes the rest.
void onSize(HWND, int width, int height) {
    if (gInspector.statusBar != nullptr)
        SendMessageA(gInspector.statusBar, WM_SIZE, 0, 0);
    int treeHeight = height - statusBarHeight(gInspector.statusBar);
    if (gInspector.treeView != nullptr)
        SetWindowPos(gInspector.treeView, nullptr, 0, 0, width, treeHeight > 0 ? treeHeight : 0, 0);
}

// The record of `item`, or null.
NodeRecord* recordOfItem(HWND treeView, HTREEITEM item) {
    if (item == nullptr)
        return nullptr;
    TVITEMA query = {};
    query.mask = TVIF_PARAM;
    query.hItem = item;
    if (SendMessageA(treeView, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&query)) != 1)
        return nullptr;
    return reinterpret_cast<NodeRecord*>(query.lParam);
}

// popupNode names the component the popup is about before it opens (null:
// none, and its commands are greyed). The command the popup yields arrives
// later as a queued WM_COMMAND, so it acts on that component: never on one
// the user did not point at.
void showTreePopup(HWND window, POINT screen, NodeRecord* node) {
    gInspector.popupNode = node;
    HMENU popup = gInspector.popupMenu;
    if (popup == nullptr)
        return;
    UINT state = MF_BYCOMMAND | (node != nullptr ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(popup, IDM_DISPLAY_POPUP, state);
    EnableMenuItem(popup, IDM_CHECK_POPUP, state);
    EnableMenuItem(popup, IDM_REQUEST_FOCUS, state);
    // Do Action lists the component's own actions.
    prepareActionMenu(popup, node);
    EnableMenuItem(popup, IDM_COPY_LOCATOR, state);
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, window, nullptr);
}

void onRightClick(HWND window) {
    POINT point = {};
    GetCursorPos(&point);
    TVHITTESTINFO hit = {};
    hit.pt = point;
    ScreenToClient(gInspector.treeView, &hit.pt);
    HTREEITEM item = reinterpret_cast<HTREEITEM>(
        SendMessageA(gInspector.treeView, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    NodeRecord* node = recordOfItem(gInspector.treeView, item);
    showTreePopup(window, point, node);
}

// "Display Accessibility Information" needs a selection, "Check
// Accessibility" a tree; both wait while a walk or a report runs only in
// the sense that their command is put off, so they stay enabled then.
void onInitMenuPopup(HMENU menu) {
    HMENU bar = gInspector.mainWindow != nullptr ? GetMenu(gInspector.mainWindow) : nullptr;
    if (bar == nullptr || menu == gInspector.popupMenu)
        return;
    bool selection = gInspector.selectedNode != nullptr;
    bool tree = gInspector.treeView != nullptr && TreeView_GetRoot(gInspector.treeView) != nullptr;
    EnableMenuItem(menu, IDM_DISPLAY_SELECTED, MF_BYCOMMAND | (selection ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, IDM_CHECK_SELECTED, MF_BYCOMMAND | (tree ? MF_ENABLED : MF_GRAYED));
}

// The result of WM_NOTIFY: nonzero for a right click, whose popup has been
// shown (the tree view then sends no WM_CONTEXTMENU).
LRESULT onNotify(HWND window, const NMHDR* header) {
    if (header == nullptr)
        return 0;
    switch (header->code) {
    case TVN_SELCHANGEDA:
        gInspector.selectedNode =
            reinterpret_cast<NodeRecord*>(reinterpret_cast<const NMTREEVIEWA*>(header)->itemNew.lParam);
        selectionChanged();
        break;
    case NM_RCLICK:
        onRightClick(window);
        return 1;
    case TVN_ITEMEXPANDEDA:
    case TVN_ITEMEXPANDEDW: {
        const NMTREEVIEWA* change = reinterpret_cast<const NMTREEVIEWA*>(header);
        noteItemExpanded(reinterpret_cast<const NodeRecord*>(change->itemNew.lParam),
                         (change->action & TVE_EXPAND) != 0);
        break;
    }
    case TVN_DELETEITEMA:
    case TVN_DELETEITEMW:
        noteTreeItemDeleted();  // rows of earlier checks stop naming items
        break;
    default:
        break;
    }
    return 0;
}

// The keys of the main window, for messages to it or to its tree view; the
// information windows keep their own keys.
bool translateMainWindowKey(HACCEL keys, MSG* message) {
    HWND main = gInspector.mainWindow;
    if (keys == nullptr || main == nullptr || (message->hwnd != main && !IsChild(main, message->hwnd)))
        return false;
    return TranslateAcceleratorA(main, keys, message) != 0;
}

void runMessageLoop() {
    HACCEL keys = LoadAcceleratorsA(gInspector.instance, kKeysName);
    MSG message;
    // GetMessageA gives -1 on a broken call; ending then beats spinning on it.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (isFindDialogMessage(&message) || handleWindowKey(&message) || translateMainWindowKey(keys, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

void openTreePopupAtSelection() {
    HWND treeView = gInspector.treeView;
    if (treeView == nullptr || gInspector.mainWindow == nullptr)
        return;
    HTREEITEM item = TreeView_GetSelection(treeView);
    RECT rect = {};
    POINT point = {0, 0};
    if (item != nullptr) {
        // Scrolled into view first, so the menu opens beside what it is about.
        TreeView_EnsureVisible(treeView, item);
        if (TreeView_GetItemRect(treeView, item, &rect, TRUE))
            point = {rect.left, rect.bottom};
    }
    ClientToScreen(treeView, &point);
    showTreePopup(gInspector.mainWindow, point, recordOfItem(treeView, item));
}

int registerMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = guardedWindowProc<mainWindowProc>;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = kMainMenuName;
    windowClass.lpszClassName = kMainClassName;
    if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return -1;
    return 0;
}

HWND createMainWindow(HINSTANCE instance) {
    endExit();
    gInspector.mainWindow = CreateWindowExA(0, kMainClassName, kMainTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                            instance, nullptr);
    return gInspector.mainWindow;
}

HWND createTreeView(HWND mainWindow) {
    RECT client = {};
    GetClientRect(mainWindow, &client);
    return CreateWindowExA(0, WC_TREEVIEWA, "",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                               TVS_SHOWSELALWAYS,
                           0, 0, client.right - client.left, client.bottom - client.top, mainWindow,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TREE_VIEW)), gInspector.instance,
                           nullptr);
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        if (onCreate(window) != 0)
            return -1;
        break;
    case WM_SIZE:
        onSize(window, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
    case WM_CLOSE:
        if (!onClose())
            return 0;
        break;  // the default processing destroys the window
    case WM_DESTROY:
        onDestroy(window);
        break;
    case WM_NOTIFY:
        return onNotify(window, reinterpret_cast<const NMHDR*>(lParam));
    case WM_SETFOCUS:
        // Activated by any means: the keys go to the tree.
        if (gInspector.treeView != nullptr)
            SetFocus(gInspector.treeView);
        return 0;
    case WM_INITMENUPOPUP:
        onInitMenuPopup(reinterpret_cast<HMENU>(wParam));
        return 0;
    case WM_COMMAND:
        onCommand(window, LOWORD(wParam));
        break;
    case WM_TIMER:
        if (wParam == kActionTimer)
            onActionTimer(window);
        else
            onPollTimer(window, wParam);
        return 0;
    case kActionFinished:
        onActionFinished(window);
        return 0;
    case WM_HOTKEY:
        onHotKey(window, static_cast<int>(wParam));
        return 0;
    default:
        if (message != 0 && message == findMessage()) {
            onFindDialogMessage(window, lParam);
            return 0;
        }
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void runInspector(int showCommand) {
    if (registerMainWindowClass(gInspector.instance) != 0)
        return;
    openSettings();
    loadTrackChecks();
    registerInfoWindowClass(gInspector.instance);
    registerCheckWindowClass(gInspector.instance);
    registerEventMonitorClass(gInspector.instance);
    // The main window's WM_CREATE makes the tree view: its class must be
    // ready before.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    HWND mainWindow = createMainWindow(gInspector.instance);
    if (mainWindow == nullptr)
        return;
    if (bindBridge() == 0)
        return;
    // The bridge learns of the running virtual machines through messages to
    // this thread: a Refresh Tree before they were dispatched would find no
    // Java window. Up to a second, before the window is shown and used.
    waitForJavaWindows(1000);
    ShowWindow(mainWindow, placeMainWindow(mainWindow, showCommand));
    UpdateWindow(mainWindow);

    try {
        runMessageLoop();
        // File > Exit ends the loop with the window still there.
        if (gInspector.mainWindow != nullptr)
            saveWindowPlacement(gInspector.mainWindow, kMainPlacementName);
    } catch (...) {
        // Outside every window procedure (the loop's own keys and dialog
        // messages): the loop is over, the way out is the same.
        tellFailure(isOutOfMemory(std::current_exception()));
    }
    shutDownInspector();
    unbindBridge();
    releaseMessageFont();
}

void shutDownInspector() {
    shutDown(gInspector.mainWindow, gInspector.treeView);
}
