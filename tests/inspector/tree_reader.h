// Reads a tree view back: each item's label, parameter and nesting. Works on
// a tree view of this process or, through memory in the owning process, of
// another one (the real arbolens.exe).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

struct TreeItemInfo {
    HTREEITEM item;
    HTREEITEM parent;  // null for a root item
    int depth;         // 0 for a root item
    std::string label;
    LPARAM param;
};

// Every item in display order (depth-first, siblings in order). Walks
// without recursion, so deep trees are fine. Null on a process that cannot
// be opened.
bool readTree(HWND treeView, std::vector<TreeItemInfo>* items);

// The tree as one string: one line per item, two blanks of indent per level.
std::string treeText(const std::vector<TreeItemInfo>& items);
std::string treeText(HWND treeView);

// Deepest level (0 for roots; -1 for an empty tree).
int maxDepth(const std::vector<TreeItemInfo>& items);
