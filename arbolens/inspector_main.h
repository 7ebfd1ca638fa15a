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

// The busy guard. A refresh or a report waits on the bridge many times, and
// a real bridge lets the thread's sent messages (and, in some builds, a
// message loop) run while it waits: a close, a command, a timer can reach
// the inspector in the middle of a walk. Whatever would start another walk
// or report, free the tree's records or give back their references must
// first ask inspectorBusy():
// - commands that start a walk, a report or another long bridge job are put
//   off with deferCommand and run, each once, after the last busy job ends;
// - timers and other repeated work skip their turn;
// - a close makes the walk stop at its next step, and the window goes once
//   nothing uses the tree any more.
int inspectorBusy();
// A walk or a report starts; every beginBusy has its endBusy.
void beginBusy();
// ...and ends. The last end frees the tree's records if the main window has
// gone meanwhile, then posts the close or the commands put off.
void endBusy();
// Puts command `id` off until the inspector is no longer busy (once, however
// often it comes). Dropped when the main window closes meanwhile.
void deferCommand(int id);

// Once the loop has ended: the tree's references go back while the bridge is
// bound, its items with redraw off (as fast as a clear).
void finishTree();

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
