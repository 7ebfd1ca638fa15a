#include "inspector_main.h"

#include <commctrl.h>

#include "bridge_binding.h"
#include "info_window.h"
#include "resource.h"
#include "tracking.h"
#include "tree_walk.h"

InspectorState gInspector = {};

namespace {

const char kMainClassName[] = "arbolens";
const char kMainTitle[] = "arbolens";
const char kMainMenuName[] = "ARBOLENSMENU";
const char kPopupMenuName[] = "PopupMenu";  // resource names match without regard to case
const char kKeysName[] = "ARBOLENSKEYS";

void onRefreshTree(HWND) {
    refreshTree();
    // The rebuilt tree has no selection: the outline goes.
    selectionChanged();
}

void onExit(HWND) {
    PostQuitMessage(0);
}

void onDisplaySelected(HWND) {
    if (gInspector.selectedNode != nullptr)
        showInformationWindow(gInspector.selectedNode);
}

void onDisplayPopup(HWND) {
    if (gInspector.popupNode != nullptr)
        showInformationWindow(gInspector.popupNode);
}

// Menu commands; numbers not listed are ignored.
struct CommandEntry {
    int id;
    void (*run)(HWND mainWindow);
};

const CommandEntry kCommands[] = {
    {IDM_REFRESH_TREE, onRefreshTree},
    {IDM_EXIT, onExit},
    {IDM_DISPLAY_SELECTED, onDisplaySelected},
    {IDM_DISPLAY_POPUP, onDisplayPopup},
    {IDM_HIGHLIGHT, onToggleHighlight},
};

void onCommand(HWND window, int id) {
    for (const CommandEntry& command : kCommands) {
        if (command.id == id) {
            command.run(window);
            return;
        }
    }
}

// -1 fails the window's creation: without its tree view the inspector has
// nothing to show.
int onCreate(HWND window) {
    gInspector.treeView = createTreeView(window);
    if (gInspector.treeView == nullptr)
        return -1;
    HMENU menu = LoadMenuA(gInspector.instance, kPopupMenuName);
    gInspector.popupMenu = menu != nullptr ? GetSubMenu(menu, 0) : nullptr;
    startTracking(window);
    return 0;
}

void onSize(HWND, int width, int height) {
    if (gInspector.treeView != nullptr)
        SetWindowPos(gInspector.treeView, nullptr, 0, 0, width, height, 0);
}

// The popup runs first; the command it yields arrives later as a queued
// WM_COMMAND, so popupNode is set by then to the item under the click, or
// cleared when the click hit no item: the popup's command must never report
// a component the user did not click.
void onRightClick(HWND window) {
    POINT point = {};
    GetCursorPos(&point);
    if (gInspector.popupMenu != nullptr)
        TrackPopupMenu(gInspector.popupMenu, 0, point.x, point.y, 0, window, nullptr);

    TVHITTESTINFO hit = {};
    hit.pt = point;
    ScreenToClient(gInspector.treeView, &hit.pt);
    HTREEITEM item = reinterpret_cast<HTREEITEM>(
        SendMessageA(gInspector.treeView, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    gInspector.popupNode = nullptr;
    if (item == nullptr)
        return;
    TVITEMA query = {};
    query.mask = TVIF_PARAM;
    query.hItem = item;
    if (SendMessageA(gInspector.treeView, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&query)) == 1)
        gInspector.popupNode = reinterpret_cast<NodeRecord*>(query.lParam);
}

void onNotify(HWND window, const NMHDR* header) {
    if (header == nullptr)
        return;
    switch (header->code) {
    case TVN_SELCHANGEDA:
        gInspector.selectedNode =
            reinterpret_cast<NodeRecord*>(reinterpret_cast<const NMTREEVIEWA*>(header)->itemNew.lParam);
        selectionChanged();
        break;
    case NM_RCLICK:
        onRightClick(window);
        break;
    default:
        break;
    }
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
        if (translateMainWindowKey(keys, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

int registerMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = mainWindowProc;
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
    gInspector.mainWindow = CreateWindowExA(0, kMainClassName, kMainTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                            instance, nullptr);
    return gInspector.mainWindow;
}

HWND createTreeView(HWND mainWindow) {
    RECT client = {};
    GetClientRect(mainWindow, &client);
    return CreateWindowExA(0, WC_TREEVIEWA, "",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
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
        PostQuitMessage(0);
        break;  // the default processing destroys the window
    case WM_DESTROY:
        // Children are destroyed after this: take the tree down first, leaf by
        // leaf, before the tree view would delete a deep tree recursively.
        stopTracking(window);
        if (gInspector.treeView != nullptr)
            clearTree(gInspector.treeView);
        trimRecordStorage();
        gInspector.treeView = nullptr;
        break;
    case WM_NOTIFY:
        onNotify(window, reinterpret_cast<const NMHDR*>(lParam));
        break;
    case WM_COMMAND:
        onCommand(window, LOWORD(wParam));
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void runInspector(int showCommand) {
    if (registerMainWindowClass(gInspector.instance) != 0)
        return;
    registerInfoWindowClass(gInspector.instance);
    // The main window's WM_CREATE makes the tree view: its class must be
    // ready before.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    HWND mainWindow = createMainWindow(gInspector.instance);
    if (mainWindow == nullptr)
        return;
    ShowWindow(mainWindow, showCommand);
    UpdateWindow(mainWindow);

    if (bindBridge() == 0)
        return;
    runMessageLoop();
    // The tree's references go back while the bridge can still take them.
    if (gInspector.treeView != nullptr)
        clearTree(gInspector.treeView);
    else
        freeAllRecords();
    unbindBridge();
}
