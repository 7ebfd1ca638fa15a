// The tree popup's "Do Action" (one item per action of the component,
// 10401 to 10432) and "Request Focus" (10207). An action runs on a worker
// thread: one that opens a modal dialog in the application holds the
// bridge call until the dialog closes, and arbolens must go on meanwhile.
// The main window's title says what is being done and how it ended; each
// action is logged.
#pragma once

#include <windows.h>

#include "tree_walk.h"

// Posted by the worker to the main window when the action has returned.
const UINT kActionFinished = WM_APP + 0x42;
// The main window's timer that says, after 5 s, that the action still waits.
const UINT_PTR kActionTimer = 0x7201;

// Fills the popup's "Do Action" submenu for the component of `node` (null:
// none) before the popup opens: its actions, "(no actions)" when it has
// none, every item greyed while an action runs.
void prepareActionMenu(HMENU popup, const NodeRecord* node);

// Command 10401 + index: that action of the popup's component.
void onDoAction(HWND mainWindow, int index);
// Command 10207.
void onRequestFocus(HWND mainWindow);
// kActionFinished and kActionTimer of the main window.
void onActionFinished(HWND mainWindow);
void onActionTimer(HWND mainWindow);

// An action's worker is running.
bool actionRunning();
