// The main window's status bar: what the last Refresh Tree found, so that an
// empty tree is never mistaken for a desktop without problems.
#pragma once

#include <windows.h>

#include <stddef.h>

extern const char kStatusBeforeRefresh[];
extern const char kStatusNoJavaWindow[];

// What the last refresh found; `done` is false before the first one.
struct RefreshSummary {
    bool done;
    int windows;            // root items: one per Java window
    long long components;   // items that carry a component's record
};

// `count` with a comma between groups of three digits ("1,204").
void formatCount(long long count, char* out, size_t size);

// The status text for `summary`: kStatusBeforeRefresh, kStatusNoJavaWindow,
// or "3 Java windows, 1,204 components" (singular for one).
void formatRefreshStatus(const RefreshSummary* summary, char* out, size_t size);

// Creates the bar (control 1002) along the bottom of `mainWindow`, saying
// kStatusBeforeRefresh. Null when it cannot be made: the window works on
// without it.
HWND createStatusBar(HWND mainWindow);

// The height the bar takes from the client area; 0 without a bar.
int statusBarHeight(HWND bar);

// Counts what the tree of `treeView` holds after a refresh, remembers it and
// shows it in `bar` (which may be null).
void noteRefreshResult(HWND bar, HWND treeView, long long components);

// The summary of the last refresh.
RefreshSummary lastRefreshSummary();
