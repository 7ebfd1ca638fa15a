// The inspector's main window: class "arbolens", its tree view 1001 and its
// menus, the message loop. It uses every feature; none uses it.
#pragma once

#include <windows.h>

#include "inspector_state.h"

// Once the loop has ended, whichever way out ended it (Exit, a close, the
// window's destruction): tracking stops, every reference goes back while the
// bridge is still bound, the tree's items with redraw off (as fast as a
// clear). Nothing is left for unbinding to find.
void shutDownInspector();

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

// Shift+F10 or the Menu key in the tree: the tree's popup menu, under the
// selected item (scrolled into view), about its component; at the tree's
// corner, greyed, without a selection.
void openTreePopupAtSelection();
