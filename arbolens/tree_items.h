// The inspector's own list of its tree's items in display order (depth
// first, siblings in order): the handle, record, level and label of each, as
// the walk added them. Find and Save Tree As read this list instead of the
// tree view, which looks every item up by a linear search.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <stddef.h>

#include <string>
#include <vector>

struct NodeRecord;

struct TreeItem {
    HTREEITEM item;       // the tree view's handle
    NodeRecord* record;   // the item's record; null for a cut marker
    int depth;            // 0 for a window's root item
    size_t labelStart;    // into TreeItems::labels
    size_t labelLength;   // bytes, ANSI, as shown
};

// Owned by the tree (inspector_tree.h), filled as the walk adds items and
// emptied with the tree view. The labels follow one another in one string,
// so a large tree costs one allocation per doubling, not one per item.
struct TreeItems {
    std::vector<TreeItem> items;
    std::string labels;
};

// Appends an item after the last one. False when memory ran out: nothing
// was added.
bool appendTreeItem(TreeItems* items, HTREEITEM item, NodeRecord* record, int depth, const char* label);

// Takes the last item off again (the tree view refused it).
void dropLastTreeItem(TreeItems* items);

// Empties the list and gives its storage back.
void clearTreeItemList(TreeItems* items);

size_t treeItemCount(const TreeItems* items);

// The label of item `index` (< treeItemCount), not terminated.
const char* treeItemLabel(const TreeItems* items, size_t index, size_t* length);

// Position of `item` in the list, or -1 (null, or not an item of this tree).
int treeItemIndex(const TreeItems* items, HTREEITEM item);
