// The accessibility check over the inspector's tree: the items below one
// item (or every window's), in tree order, each component read afresh from
// the bridge through the reference its NodeRecord holds.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "check_rules.h"

// One component that a finding, or a finding below it, lies at: its label
// and its parent's entry. The check keeps only these, so that a row's path
// is built when it is shown and a deep tree costs memory in proportion to
// its components, not to depth times findings.
struct CheckComponent {
    int parent;         // index into TreeCheck::kept; -1 for the top of the path
    std::string label;  // as the tree shows it (ANSI)
};

// One finding, for the check window and the log.
struct CheckRow {
    CheckRuleId rule;
    HTREEITEM item;     // the component's item; valid only while the tree it came from is shown
    int component;      // index into TreeCheck::kept
    std::string detail; // what was found, "focused but not focusable" (ANSI)
};

struct TreeCheck {
    std::vector<CheckRow> rows;  // in tree order; one component's findings in rule order
    std::vector<CheckComponent> kept;
    long long components;
    long long findings[kCheckLevelCount];
};

// A row's component's own label.
const std::string& checkRowLabel(const TreeCheck* check, const CheckRow* row);

// A row's path: the labels from the window's root down to its component,
// joined by " / " (ANSI).
std::string checkRowPath(const TreeCheck* check, const CheckRow* row);

// Checks `start` and everything below it in `treeView`, or every root item
// and its subtree when `start` is null, reading the inspector's own list of
// the tree's items (tree_items.h) rather than the tree view, which looks
// every item up by a linear search. Items without a record (the marks where
// the walk was cut) are not components and are skipped. The tree's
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

// Appends a check to the log as an entry of its own: one line per finding
// ("LEVEL RULE  COMPONENT: DETAIL. ADVICE"), then the summary line, each line
// written as it is made (a deep tree's paths together would grow with the
// square of its depth). A null stream writes nothing.
void logTreeCheck(FILE* stream, const TreeCheck* check);

// Orders rows `a` and `b` by their paths, label by label from the window's
// root, without regard to case; a path before the longer ones it begins.
// Negative, 0 or positive. No path is built.
int compareRowPaths(const TreeCheck* check, const CheckRow* a, const CheckRow* b);
