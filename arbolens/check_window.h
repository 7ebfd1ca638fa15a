// The check window: class "ArbolensCheck", titled "Accessibility Check",
// with the findings of one accessibility check in a report-style list view
// (check_list.h: Level, Component, Problem, Rule, Advice, Path) and a count
// line under it. Double-clicking a row, or Enter on it, selects its
// component in the main tree and brings the main window forward; Escape
// closes the window. Every check is appended to the log like a report.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "check_tree.h"

struct NodeRecord;

extern const char kCheckWindowClassName[];
extern const char kCheckWindowTitle[];

// The count line when nothing was checked: before the first refresh, after
// one that found no Java window, and when the component could not be read.
extern const char kNothingCheckedBeforeRefresh[];
extern const char kNothingCheckedNoJavaWindow[];
extern const char kNothingCheckedUnreadable[];

enum : int {
    kCheckWindowWidth = 860,
    kCheckWindowHeight = 480,
    kCheckCountHeight = 22,  // the count line under the list
};

// Registers "ArbolensCheck". 0 on success (also when it exists already).
int registerCheckWindowClass(HINSTANCE instance);

// Checks `start` and its subtree in the main tree (every window when null),
// logs the result and shows it in a new check window. 1 when the window was
// shown; 0 when the check or the window could not be made (nothing logged).
int showCheckWindow(HTREEITEM start);

// Shift+F10 or the Menu key in a check window's list (control 3001): its
// popup menu under the focused row.
void openCheckListPopup(HWND list);

// The item of the main tree that carries `record`, or null.
HTREEITEM itemOfRecord(HWND treeView, const NodeRecord* record);

LRESULT CALLBACK checkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
