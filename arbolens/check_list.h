// The check window's list: one row per finding in a virtual list view
// (LVS_OWNERDATA), so that the texts stay in the check's own data and are
// read only for the rows drawn; sorting by any column, columns sized to
// their content with the last taking the rest, the path as a tooltip,
// Ctrl+A and Ctrl+C (the selected rows as tab-separated text).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "check_tree.h"

enum CheckColumn : int {
    kColumnLevel,
    kColumnComponent,
    kColumnProblem,
    kColumnRule,
    kColumnAdvice,
    kColumnPath,
    kCheckColumnCount
};

extern const char* const kCheckColumnTitles[kCheckColumnCount];

enum : int {
    kColumnPadding = 16,      // pixels beside a cell's text (the list view's own margins and some air)
    kMeasuredRows = 2000,     // rows measured for the widths: enough to see the widest texts of a real check
    kMinLastColumn = 120,     // the path keeps at least this when the others take the whole width
    kMinColumn = 60,          // no column is made narrower to fit
};

// How one window shows its check. The check is the window's; the view only
// points at it.
struct CheckListView {
    const TreeCheck* check = nullptr;
    std::vector<int> order;   // display position -> index into check->rows
    int sortColumn = -1;      // -1: tree order
    bool descending = false;
    std::string cell;         // the text last handed to the list view, kept until it asks again
    int natural[kCheckColumnCount] = {};  // pixels each column's widest text needs, padding included
};

// The widths of `count` columns in `width` pixels, each column's natural
// width given: every column but the last as wide as its text when they all
// fit, beside a last column of at least `minLast`; when they do not, the
// widest are narrowed to one common width (never below `minColumn`) until
// they do. The last takes what is left, at least `minLast`.
void fitColumnWidths(const int* natural, int count, int width, int minLast, int minColumn, int* out);

// The text of one cell (ANSI; tabs and line breaks from Java kept as they are).
void checkCellText(const TreeCheck* check, int row, int column, std::string* out);

// Tree order again, for a view of `check`.
void resetCheckOrder(CheckListView* view, const TreeCheck* check);

// Orders the rows by `column` (levels by severity, other columns by text
// without regard to case), rows that compare equal in tree order; descending
// reverses the comparison only.
void sortCheckRows(CheckListView* view, int column, bool descending);

// The rows at `positions` (display positions, in the order given), one line
// each, cells in column order separated by tabs, lines ended by "\r\n"; a
// tab or line break inside a cell becomes a blank.
std::string checkRowsText(const CheckListView* view, const std::vector<int>& positions);

// --- The list view ---

HWND createCheckList(HWND parent, int x, int y, int width, int height, HINSTANCE instance);

// Shows the view's rows (tree order) and sizes the columns to them.
void showCheckRows(HWND list, CheckListView* view);

// Lays the columns out in the list's present width (fitColumnWidths): after
// every resize.
void layoutCheckColumns(HWND list, const CheckListView* view);

// The list's notifications that the view answers (texts, tooltip, column
// clicks, Ctrl+A, Ctrl+C). True when handled; `result` is then the
// notification's result.
bool onCheckListNotify(HWND list, CheckListView* view, const NMHDR* header, LRESULT* result);

// The display positions of the selected rows, in display order.
std::vector<int> selectedPositions(HWND list);

// What a click on column `column`'s header does: sorted by it, the other
// way round when it was already; the selection is dropped.
void sortCheckListBy(HWND list, CheckListView* view, int column);

// Ctrl+C: the selected rows on the clipboard as tab-separated text.
void copySelectedRows(HWND list, const CheckListView* view);

// Ctrl+A.
void selectAllRows(HWND list);
