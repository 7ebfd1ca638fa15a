#include "inspector_tree.h"

#include <vector>

#include "inspector_state.h"
#include "tree_items.h"
#include "tree_memory.h"

namespace {

// Deletion cuts: an item at a depth that is a multiple of kCutStride, from
// 2 * kCutStride down, makes its ancestor kCutStride levels up a cut. Each
// cut has a chain of kCutStride items below it that belongs to no other cut
// at its level or above, so there are at most items / kCutStride cuts;
// deleted deepest first, none has more than 2 * kCutStride levels left
// below it, and the root ends with fewer than that.
const int kCutStride = 256;

// The tree view side of one tree. Items arrive in depth-first pre-order, so
// the items on the path to the newest one are its ancestors.
struct TreeViewSink {
    HWND treeView;                 // the tree view being filled
    bool stop;                     // set by stopRefresh
    std::vector<HTREEITEM> path;   // path[d]: the newest item at depth d
    std::vector<HTREEITEM> cutAt;  // cutAt[d]: the newest item at depth d made a cut
    std::vector<HTREEITEM> cuts;   // in the order found: ancestors before their descendants
    TreeItems items;               // every item added, in display order
    std::vector<RootDepth> roots;  // every window's root item and the deepest level below it
};

TreeViewSink gSink = {};
TreeWalk gWalk;

void noteCut(TreeViewSink* sink, int depth) {
    int at = depth - kCutStride;
    if (sink->cutAt[at] == sink->path[at])
        return;
    sink->cutAt[at] = sink->path[at];
    sink->cuts.push_back(sink->path[at]);
}

HTREEITEM addTreeItem(void* context, HTREEITEM parent, int depth, const char* label, NodeRecord* record,
                      const ContextInfo*) {
    TreeViewSink* sink = static_cast<TreeViewSink*>(context);
    // Listed first, so that the list never lacks an item the tree view shows.
    if (!appendTreeItem(&sink->items, nullptr, record, depth - 1, label))
        return nullptr;
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<char*>(label);
    insert.item.lParam = reinterpret_cast<LPARAM>(record);
    HTREEITEM item = reinterpret_cast<HTREEITEM>(
        SendMessageA(sink->treeView, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    if (item == nullptr) {
        dropLastTreeItem(&sink->items);
        return nullptr;
    }
    sink->items.items.back().item = item;
    if (static_cast<size_t>(depth) >= sink->path.size()) {
        sink->path.resize(static_cast<size_t>(depth) + 1, nullptr);
        sink->cutAt.resize(static_cast<size_t>(depth) + 1, nullptr);
    }
    sink->path[depth] = item;
    if (depth == 1)
        sink->roots.push_back({item, 1});
    else if (!sink->roots.empty() && sink->roots.back().deepest < depth)
        sink->roots.back().deepest = depth;
    matchTreeItem(item, depth, record);
    if (depth % kCutStride == 0 && depth >= 2 * kCutStride)
        noteCut(sink, depth);
    return item;
}

// The tree view is gone when the main window has been destroyed meanwhile.
int treeViewStopped(void* context) {
    const TreeViewSink* sink = static_cast<const TreeViewSink*>(context);
    return sink->stop || gInspector.treeView != sink->treeView;
}

// Counts the trees shown: a new one with every emptying of the list.
unsigned gTreeGeneration = 0;

void forgetItems(TreeViewSink* sink) {
    ++gTreeGeneration;
    sink->path.clear();
    sink->path.shrink_to_fit();
    sink->cutAt.clear();
    sink->cutAt.shrink_to_fit();
    sink->cuts.clear();
    sink->cuts.shrink_to_fit();
    sink->roots.clear();
    sink->roots.shrink_to_fit();
    clearTreeItemList(&sink->items);
}

}  // namespace

void clearTreeItems(HWND treeView) {
    // Later cuts lie below earlier ones or beside them: in reverse order
    // every cut below one is gone by the time it is deleted.
    std::vector<HTREEITEM> cuts;
    cuts.swap(gSink.cuts);
    forgetItems(&gSink);
    for (size_t i = cuts.size(); i-- > 0;)
        SendMessageA(treeView, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(cuts[i]));
    SendMessageA(treeView, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

void clearTree(HWND treeView) {
    SendMessageA(treeView, WM_SETREDRAW, FALSE, 0);
    clearTreeItems(treeView);
    freeAllRecords();
    SendMessageA(treeView, WM_SETREDRAW, TRUE, 0);
}

void stopRefresh() {
    gSink.stop = true;
}

void refreshTree() {
    HWND treeView = gInspector.treeView;
    if (treeView == nullptr)
        return;
    // Busy from the first release on: every bridge call may let messages in.
    beginBusy();
    gSink.stop = false;
    gSink.treeView = treeView;
    SendMessageA(treeView, WM_SETREDRAW, FALSE, 0);
    rememberTree(treeRecords(), gInspector.selectedNode);
    clearTreeItems(treeView);
    freeAllRecords();

    const WalkSink sink = {&gSink, addTreeItem, treeViewStopped};
    beginWalk(&gWalk, &sink, treeRecords());
    try {
        walkDesktop(&gWalk);
    } catch (...) {
        // Abandoned: the records made so far hold every reference and show
        // as the tree so far; the tree view draws again.
        endWalk(&gWalk);
        if (gInspector.treeView == treeView) {
            SendMessageA(treeView, WM_SETREDRAW, TRUE, 0);
            InvalidateRect(treeView, nullptr, TRUE);
        }
        endBusy();
        throw;
    }
    endWalk(&gWalk);
    trimRecords(treeRecords());

    if (gInspector.treeView == treeView) {
        expandRememberedItems(treeView);
        SendMessageA(treeView, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(treeView, nullptr, TRUE);
    }
    endBusy();
}

int deepestLevelBelow(HTREEITEM root) {
    for (const RootDepth& known : gSink.roots) {
        if (known.root == root)
            return known.deepest;
    }
    return 0;
}

const TreeItems* shownTreeItems() {
    return &gSink.items;
}

unsigned treeGeneration() {
    return gTreeGeneration;
}
