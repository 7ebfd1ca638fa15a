/*
 * Keeps the labels end to end in one string, with each item holding the offset and length of its
 * own part. Items are added and removed only at the end, so the last label is always the tail of
 * the string.
 */
#include "tree_items.h"

#include <string.h>

#include <new>

bool appendTreeItem(TreeItems* items, HTREEITEM item, NodeRecord* record, int depth, const char* label) {
    size_t length = label != nullptr ? strlen(label) : 0;
    size_t start = items->labels.size();
    try {
        items->labels.append(label != nullptr ? label : "", length);
        items->items.push_back({item, record, depth, start, length});
    } catch (const std::bad_alloc&) {
        // The label may already be in when push_back throws; cutting back to `start` keeps string
        // and items in step.
        items->labels.resize(start);
        return false;
    }
    return true;
}

void dropLastTreeItem(TreeItems* items) {
    if (items->items.empty())
        return;
    items->labels.resize(items->items.back().labelStart);
    items->items.pop_back();
}

void clearTreeItemList(TreeItems* items) {
    // Swapping with an empty temporary frees the memory; clear() would keep the capacity.
    std::vector<TreeItem>().swap(items->items);
    std::string().swap(items->labels);
}

size_t treeItemCount(const TreeItems* items) {
    return items->items.size();
}

const char* treeItemLabel(const TreeItems* items, size_t index, size_t* length) {
    const TreeItem& entry = items->items[index];
    *length = entry.labelLength;
    return items->labels.data() + entry.labelStart;
}

int treeItemIndex(const TreeItems* items, HTREEITEM item) {
    if (item == nullptr)
        return -1;
    for (size_t i = 0; i < items->items.size(); ++i) {
        if (items->items[i].item == item)
            return static_cast<int>(i);
    }
    return -1;
}
