// The walk that turns every Java window on the desktop into tree items, one
// per accessible component, each carrying a NodeRecord.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <stdint.h>

#include "bridge_types.h"

// One per tree item, attached as the item's lParam. Owned by the walk's
// record store: a record lives until the next refreshTree, which frees it and
// gives its context back to the bridge.
struct NodeRecord {
    HWND window;            // the Java window whose walk produced the record
    HTREEITEM parentItem;   // TVI_ROOT for a window's root component
    VmId vmId;
    ObjectRef context;      // held until the record is freed
    NodeRecord* parent;     // null for a window's root component
    char name[1024];        // ANSI; empty for an error item
    char role[256];         // localized role, ANSI; empty for an error item
};

// Limits of one refresh, far above any real window; they bound the work
// that a component among its own descendants can cause. Each cut shows as
// one item without a record that says why.
enum : int {
    kMaxWalkDepth = 20000,     // levels below a window, its root at level 1
    kMaxWalkItems = 200000,    // items of one refresh, cut items included
};

// Labels of the items that mark a cut (not from the bridge: fixed texts).
extern const char kDepthCutLabel[];
extern const char kItemCutLabel[];
extern const char kMemoryCutLabel[];

// Rebuilds the tree of the inspector's tree view from scratch: frees the
// previous tree's records (clearing selectedNode and popupNode) and walks
// every top-level window.
void refreshTree();

BOOL CALLBACK visitTopLevelWindow(HWND window, LPARAM extra);
BOOL CALLBACK visitChildWindow(HWND window, LPARAM extra);

// 1 when a Java window carries no accessible content of its own (one of six
// blank frame/panel/canvas chains), so the walk looks inside it instead.
int isEmptyShell(HWND window);

// Inserts the component and its whole subtree below `parentItem`. Takes over
// `context` (the new record holds it). Iterative: the depth of a hierarchy
// costs heap, not stack.
void addSubtree(VmId vmId, ObjectRef context, NodeRecord* parent, HWND javaWindow, HTREEITEM parentItem,
                HWND treeView);

// Deletes every item without letting the tree view recurse through a deep
// hierarchy, then frees the records.
void clearTree(HWND treeView);

// Records of the current tree, and the references they hold.
int liveRecordCount();

// Frees every record and gives its reference back with releaseJavaObject;
// selectedNode and popupNode are cleared. The tree's items must be gone
// first (or be deleted right after), since their lParams name these records.
// The storage is kept for the next tree.
void freeAllRecords();

// Gives back the record storage that the current records do not use.
void trimRecordStorage();
