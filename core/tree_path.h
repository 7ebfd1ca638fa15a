// Finding a component's item in the tree from the chain of components above
// it, and getting that chain from the bridge, so that the cost follows the
// component's depth, never the tree's size.
#pragma once

#include <vector>

#include "bridge_types.h"

// A tree seen through three questions, so that the descent needs no window:
// the first child of an item, the item after it among its siblings (null
// when there is none), and whether an item stands for a component.
struct ItemTree {
    void* context;
    void* (*firstChild)(void* context, void* item);
    void* (*nextSibling)(void* context, void* item);
    // Nonzero when `item` is `component` (one isSameObject); 0 for an item
    // without a component.
    int (*isComponent)(void* context, void* item, VmId vm, ObjectRef component);
};

// One component on the way down from a window's root (not included) to the
// component looked for (the last step), with its index in parent as the
// bridge gave it (-1 when it gave none).
struct ClimbStep {
    ObjectRef component;
    int indexInParent;
};

// Climbs from `component` to its window's root with
// getAccessibleParentFromContext, at most `maxDepth` parent steps (the
// deepest level of the tree it is looked for in: a deeper chain, such as a
// component among its own ancestors, cannot be in it), and fills `chain`,
// the root's child first, `component` last. The chain holds a reference to
// every component on it but the last, which stays the caller's: give them
// back with releaseChain. 0 on success; -1 when a parent call fails or the
// root is not reached within `maxDepth` steps (then the chain is empty and
// every reference obtained is back). `info` is the caller's scratch.
int climbToRoot(VmId vm, ObjectRef component, int maxDepth, ContextInfo* info, std::vector<ClimbStep>* chain);

// Gives back the references of a chain from climbToRoot (all but its last
// step's) and empties it; the chain is emptied before the first release.
void releaseChain(VmId vm, std::vector<ClimbStep>* chain);

// The item of the chain's last component (`component`) below `root`, or null. The child
// at each step's index is taken level by level and the last one confirmed
// with one isComponent; when that fails (an index of -1, one past the
// children, or one that leads elsewhere), the descent is made again
// confirming each level, and a level whose index does not lead to its
// component is searched child by child, bounded by the children the tree
// holds there.
// `root` itself when the chain is empty and `root` is `component` (the
// window's root is the one looked for).
void* findChainItem(const ItemTree* tree, void* root, VmId vm, ObjectRef component,
                    const std::vector<ClimbStep>& chain);
