// The inspector's main window: class "arbolens", its tree view 1001 and its
// menus, the message loop, and the state that the window and the tree walk
// share.
#pragma once

#include <windows.h>

struct NodeRecord;

// One per process: the enumeration callbacks of the walk get no state of
// their own, and every handler runs on the one GUI thread.
struct InspectorState {
    HINSTANCE instance;        // for every class, window and resource
    HWND mainWindow;
    HWND treeView;
    HMENU popupMenu;           // first submenu of "POPUPMENU"; owned by the loaded menu
    NodeRecord* selectedNode;  // record of the tree's selection, or null
    NodeRecord* popupNode;     // record under the last right click; null when it hit no item
};

extern InspectorState gInspector;

// Start-up after the log: classes, main window, bridge, loop, unbinding.
// Returns early, quietly, when a class, the window or the binding fails.
void runInspector(int showCommand);

// Registers "arbolens". 0 on success (also when the class exists already).
int registerMainWindowClass(HINSTANCE instance);

// Creates the main window (its WM_CREATE makes the tree view and loads the
// popup menu). Null when creation failed.
HWND createMainWindow(HINSTANCE instance);

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

HWND createTreeView(HWND mainWindow);
