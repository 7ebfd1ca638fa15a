// Finding a component's item in the tree from its path of child indexes,
// and getting that path from the bridge, so that the cost follows the
// component's depth, never the tree's size.
#pragma once

#include <vector>

#include "bridge_types.h"

// A tree seen through two questions, so that the descent needs no window:
// the first child of an item, and the item after it among its siblings
// (null when there is none).
struct ItemTree {
    void* context;
    void* (*firstChild)(void* context, void* item);
    void* (*nextSibling)(void* context, void* item);
};

// The item reached from `root` by taking, level by level, the child at each
// index of `path` (path[0] is an index among the root's children). `root`
// itself for an empty path; null when an index is negative or past the
// children that the tree has.
void* descendPath(const ItemTree* tree, void* root, const int* path, int length);

// Climbs from `component` to its window's root with getAccessibleParentFromContext
// and fills `path` (root first) with the index in parent of every component
// below the root, from getAccessibleContextInfo. Every reference obtained on
// the way is given back; `component` stays the caller's. 0 on success; -1
// when a call fails, an index is negative, or the chain is longer than
// `maxDepth` (a cycle). `info` is the caller's scratch for the reads.
int climbToRoot(VmId vm, ObjectRef component, int maxDepth, ContextInfo* info, std::vector<int>* path);
