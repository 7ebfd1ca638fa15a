// The tree view's items in display order (depth first, siblings in order),
// with their labels and levels: what Find searches and Save Tree As writes.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

struct TreeLine {
    HTREEITEM item;
    int depth;           // 0 for a window's root item
    std::string label;   // ANSI, as shown
};

// Every item, collapsed branches included; iterative, so deep trees are fine.
void readTreeLines(HWND treeView, std::vector<TreeLine>* lines);
