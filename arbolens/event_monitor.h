// The Event Monitor: a window of class "ArbolensEvents" that lists what the
// Java applications announce (event_capture.h), newest last, with filters by
// kind and by scope, Pause, Clear, Save As (JSON Lines), Copy, and Enter or
// a double click selecting the event's component in the tree.
#pragma once

#include <windows.h>

extern const char kEventMonitorClass[];   // "ArbolensEvents"
extern const char kEventMonitorTitle[];   // "Event Monitor"

enum EventScope : int {
    kScopeAll,        // every Java window
    kScopeWindow,     // the window of the tree's selected component
    kScopeSubtree,    // the selected component and its descendants
};

// 0 on success (also when the class exists already).
int registerEventMonitorClass(HINSTANCE instance);

// Panels > Event Monitor: opens the monitor, or brings it forward.
void onEventMonitor(HWND mainWindow);

// Closes the monitor, if one is open: every callback removed, every
// reference given back, the window destroyed. Every way out calls it (the
// main window's end, Exit), also from inside a callback or a bridge call.
void closeEventMonitor();

// The monitor's window, or null.
HWND eventMonitorWindow();
