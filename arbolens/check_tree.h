// The accessibility check over the inspector's tree: the items below one
// item (or every window's), in tree order, each component read afresh from
// the bridge through the reference its NodeRecord holds.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "check_rules.h"

// One finding, for the check window and the log.
struct CheckRow {
    CheckRuleId rule;
    HTREEITEM item;         // the component's item; valid only while the tree it came from is shown
    std::string component;  // the labels from the window's root down to it, joined by " / " (ANSI)
    std::string label;      // its own label, as the tree shows it
    std::string detail;     // what was found, "focused but not focusable" (ANSI)
};

struct TreeCheck {
    std::vector<CheckRow> rows;  // in tree order; one component's findings in rule order
    long long components;
    long long findings[kCheckLevelCount];
};

// Checks `start` and everything below it in `treeView`, or every root item
// and its subtree when `start` is null. Items without a record (the marks
// where the walk was cut) are not components and are skipped. The tree's
// references stay as they are; what the check obtains it gives back.
// The bridge calls may let messages in: the caller keeps the records alive
// (beginBusy), and the check stops at once when any item of the tree is
// deleted meanwhile (its handles are then never used again).
// 0 on success, -1 when the check's storage could not be allocated, -2 when
// items were deleted during the check.
int checkTreeItems(HWND treeView, HTREEITEM start, TreeCheck* result);

// The same with a choice of rules (checkTreeItems takes the default one).
int checkTreeItemsWith(HWND treeView, HTREEITEM start, const CheckChoice* choice, TreeCheck* result);

// The count of item deletions in the main tree: the main window reports
// each one (TVN_DELETEITEM), so that an item handle taken at count N is
// known to be valid while the count is still N.
unsigned treeItemGeneration();
void noteTreeItemDeleted();

// The log's text of a check: one line per finding
// ("LEVEL RULE  COMPONENT: DETAIL. ADVICE"), then the summary line; lines end in
// "\r\n" like a report's.
std::string treeCheckText(const TreeCheck* check);
