#include "tree_items.h"

namespace {

HTREEITEM nextItem(HWND treeView, HTREEITEM item, UINT relation) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(treeView, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

}  // namespace

void readTreeLines(HWND treeView, std::vector<TreeLine>* lines) {
    lines->clear();
    // Labels are at most 1023 bytes (the walk cuts them there).
    char text[1024];
    int depth = 0;
    HTREEITEM item = nextItem(treeView, nullptr, TVGN_ROOT);
    while (item != nullptr) {
        TVITEMA query = {};
        query.mask = TVIF_TEXT;
        query.hItem = item;
        query.pszText = text;
        query.cchTextMax = sizeof text;
        text[0] = '\0';
        SendMessageA(treeView, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&query));
        text[sizeof text - 1] = '\0';
        lines->push_back({item, depth, text});

        HTREEITEM next = nextItem(treeView, item, TVGN_CHILD);
        if (next != nullptr) {
            ++depth;
            item = next;
            continue;
        }
        // Up until an ancestor with a next sibling.
        for (;;) {
            next = nextItem(treeView, item, TVGN_NEXT);
            if (next != nullptr || depth == 0)
                break;
            item = nextItem(treeView, item, TVGN_PARENT);
            --depth;
        }
        item = next;
    }
}
