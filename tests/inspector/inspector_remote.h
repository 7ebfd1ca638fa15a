// Driving a running arbolens.exe from outside, by window messages: shared by
// the end-to-end test and the demo's drivers.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tree_reader.h"

// The main window ("arbolens" class and title) of process `processId` (0:
// of any process), waiting up to `timeoutMs`. Null when none appeared.
HWND findInspectorWindow(DWORD processId, DWORD timeoutMs);

// Chooses "Refresh Tree" and waits until the walk is done. False on timeout.
bool chooseRefresh(HWND mainWindow, DWORD timeoutMs);

// The tree view (control 1001) of the main window.
HWND inspectorTreeView(HWND mainWindow);

// A demo driver's start: the main window of any arbolens (waiting up to a
// minute), then Refresh Tree until the tree has items, since a refresh that
// comes while arbolens still binds the bridge finds no Java window. Null,
// with "`program`: no arbolens window" on standard error, when none came;
// `items` may still be empty after the last try.
HWND refreshedInspector(const char* program, std::vector<TreeItemInfo>* items);
