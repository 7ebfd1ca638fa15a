// The inspector's one tree: its tree view as the walk's sink (tree_walk.h),
// the records of its items, and emptying it as fast as it was built.
#pragma once

#include <windows.h>

#include "inspector_state.h"
#include "tree_walk.h"

// Rebuilds the tree of the inspector's tree view from scratch: deletes the
// previous tree's items, gives back its records (clearing selectedNode and
// popupNode) and walks every top-level window. The items that were expanded
// are expanded again where they still exist; the one that was selected is
// found again for selectRememberedItem (tree_memory.h). The inspector is busy
// (inspectorBusy) meanwhile; stopRefresh, or the tree view going away, ends
// the walk before its next item.
void refreshTree();

// Asks the refresh in progress, if any, to stop before its next item (the
// inspector is closing or exiting). The next refresh starts afresh.
void stopRefresh();

// A window's root item and the deepest level of the items below it (the
// root at level 1), as the walk added them.
struct RootDepth {
    HTREEITEM root;
    int deepest;
};

// The deepest level of the tree below root item `root`; 0 when `root` is
// no root item of the current tree.
int deepestLevelBelow(HTREEITEM root);

// Deletes every item of `treeView` with redraw off, then gives back every
// record's reference. Takes about as long as the walk that built the tree,
// whatever its shape: see clearTreeItems.
void clearTree(HWND treeView);

// Deletes every item of `treeView` and keeps the records, for when a walk or
// a report may still be using them. The tree view deletes a subtree by
// recursion, a few hundred bytes of stack per level, and searches its whole
// item list for every item it is given. So a few items deep in the tree go
// first, deepest first, and the root last: none of these deletions recurses
// more than 512 levels, and there are at most (items / 256) of them, however
// many items a level holds.
void clearTreeItems(HWND treeView);

// The items of the inspector's tree view in display order, with their
// labels (tree_items.h). Valid until the next refresh or clear.
struct TreeItems;
const TreeItems* shownTreeItems();

// Changes whenever the shown tree's items are emptied (a refresh, a clear):
// what was learnt of its items and records holds while this stays the same.
unsigned treeGeneration();
