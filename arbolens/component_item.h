// A component's item in the inspector's tree view: the component's parents
// climbed through the bridge, then the chain followed down from a root item
// (tree_path.h), so that the cost follows the component's depth, never the
// tree's size. Shared by tracking and the Event Monitor.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "inspector_state.h"
#include "tree_path.h"

// The record of a tree view item, or null.
const NodeRecord* itemRecord(HWND treeView, HTREEITEM item);

// Which root items a search looks below, and whether it goes on: each
// bridge call can let in a message that empties the tree or ends what asked,
// so `goesOn` is asked again before each root (null: until the roots run out).
struct ItemSearch {
    void* context;
    bool (*takesRoot)(void* context, const NodeRecord* root);
    bool (*goesOn)(void* context);
};

// The item of `component` (of `vm`) below a root item of `treeView` that
// `search` takes, or null. The climb goes at most `maxDepth` parent steps
// (a deeper component has no item in a tree that deep); every item met is
// confirmed with isSameObject, and a level whose index leads elsewhere is
// searched child by child. The chain's references are given back before it
// returns (its holder emptied first). `info` and `chain` are the caller's
// scratch, so that a search started by a message during another's bridge
// call uses its own.
HTREEITEM findComponentItem(HWND treeView, VmId vm, ObjectRef component, int maxDepth, const ItemSearch* search,
                            ContextInfo* info, std::vector<ClimbStep>* chain);
