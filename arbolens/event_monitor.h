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

// Save As without its dialog: starts saving the list's rows to `path` (the
// messages of the loop do the work). 0 when it started; -1 when no monitor
// is open or a save or a copy runs already.
int saveEventsTo(const char* path);
// Whether a save is running.
bool eventMonitorSaving();
// Whether a copy is running: Copy of rows whose labels were not all read
// reads them in the loop's messages and puts the text on the clipboard at
// its end.
bool eventMonitorCopying();
