/*
 * Connects a component known to the bridge with its item in a tree. The climb follows parents
 * upward, noting each component and its index, and turns the list round to run downward; the
 * search then descends by those indexes through the tree's callbacks. The chain's references must
 * stay held during the search, since its slower pass compares components, and be given back
 * afterwards with the same vm.
 */
#include "tree_path.h"

#include <algorithm>

#include "bridge_binding.h"

namespace {

// Walks sibling by sibling, so an index past the last child ends as null, as a negative one does.
void* childAt(const ItemTree* tree, void* item, int index) {
    if (index < 0)
        return nullptr;
    void* child = tree->firstChild(tree->context, item);
    for (int i = 0; i < index && child != nullptr; ++i)
        child = tree->nextSibling(tree->context, child);
    return child;
}

// The child of `item` that is `component`: the one at `index` when it is,
// else the first of all its children that is.
void* childThatIs(const ItemTree* tree, void* item, VmId vm, const ClimbStep& step) {
    void* atIndex = childAt(tree, item, step.indexInParent);
    if (atIndex != nullptr && tree->isComponent(tree->context, atIndex, vm, step.component) != 0)
        return atIndex;
    for (void* child = tree->firstChild(tree->context, item); child != nullptr;
         child = tree->nextSibling(tree->context, child)) {
        // The child at the index has already been asked about and is not asked again.
        if (child != atIndex && tree->isComponent(tree->context, child, vm, step.component) != 0)
            return child;
    }
    return nullptr;
}

}  // namespace

int climbToRoot(VmId vm, ObjectRef component, int maxDepth, ContextInfo* info, std::vector<ClimbStep>* chain) {
    chain->clear();
    ObjectRef current = component;
    int result = -1;
    try {
        // One round more than the steps allowed: with maxDepth 2, the third parent call only tests
        // whether the climb has ended, and a parent it still returns is given back and fails the
        // climb.
        for (int depth = 0; depth <= maxDepth; ++depth) {
            ObjectRef parent = getAccessibleParentFromContext(vm, current);
            if (parent == 0) {
                result = 0;
                break;
            }
            if (depth == maxDepth) {
                releaseJavaObject(vm, parent);
                break;
            }
            // A failed read costs only speed: -1 makes the search compare the children at that
            // level.
            int index = getAccessibleContextInfo(vm, current, info) != 0 ? info->indexInParent : -1;
            try {
                // From here the chain owns the reference to `current`. If the push throws,
                // `parent` belongs to nobody yet and is released here, while `current` is left to
                // the outer handler.
                chain->push_back({current, index < 0 ? -1 : index});
            } catch (...) {
                releaseJavaObject(vm, parent);
                throw;
            }
            current = parent;
        }
    } catch (...) {
        // Only the chain's storage can fail: what it and `current` hold goes back.
        if (current != component)
            releaseJavaObject(vm, current);
        // Must come before releaseChain, which spares the last step: the caller's component was
        // pushed first and has to be last by then.
        std::reverse(chain->begin(), chain->end());
        releaseChain(vm, chain);
        throw;
    }
    // `current` is the root now (not kept: the tree's root item stands for
    // it), or the last component reached on a failed climb.
    if (current != component)
        releaseJavaObject(vm, current);
    // For component A under B under root R, the steps A, B become B, A, and R has just been
    // released. A component that is itself the root leaves the chain empty.
    std::reverse(chain->begin(), chain->end());
    if (result != 0)
        releaseChain(vm, chain);
    return result;
}

void releaseChain(VmId vm, std::vector<ClimbStep>* chain) {
    std::vector<ClimbStep> gone;
    gone.swap(*chain);
    // Written as i + 1 because size() - 1 would wrap round on an empty chain.
    for (size_t i = 0; i + 1 < gone.size(); ++i)
        releaseJavaObject(vm, gone[i].component);
}

void* findChainItem(const ItemTree* tree, void* root, VmId vm, ObjectRef component,
                    const std::vector<ClimbStep>& chain) {
    if (chain.empty())
        return tree->isComponent(tree->context, root, vm, component) != 0 ? root : nullptr;
    void* item = root;
    // Indexes 2 then 0 lead to the root's third child and then to that one's first child, with no
    // bridge comparison on the way.
    for (size_t level = 0; level < chain.size() && item != nullptr; ++level)
        item = childAt(tree, item, chain[level].indexInParent);
    if (item != nullptr && tree->isComponent(tree->context, item, vm, component) != 0)
        return item;
    item = root;
    // Starts again from the root, since a wrong turn at a higher level would make everything below
    // it wrong too.
    for (size_t level = 0; level < chain.size() && item != nullptr; ++level)
        item = childThatIs(tree, item, vm, chain[level]);
    return item;
}
