// Driving a running arbolens.exe from outside, by window messages: shared by
// the end-to-end test and the demo's driver.
#pragma once

#include <windows.h>

#include <string>

// The main window ("arbolens" class and title) of process `processId` (0:
// of any process), waiting up to `timeoutMs`. Null when none appeared.
HWND findInspectorWindow(DWORD processId, DWORD timeoutMs);

// Chooses "Refresh Tree" and waits until the walk is done. False on timeout.
bool chooseRefresh(HWND mainWindow, DWORD timeoutMs);

// The tree view (control 1001) of the main window.
HWND inspectorTreeView(HWND mainWindow);
