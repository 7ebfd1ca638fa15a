#include "tree_path.h"

#include <algorithm>

#include "bridge_binding.h"

void* descendPath(const ItemTree* tree, void* root, const int* path, int length) {
    void* item = root;
    for (int level = 0; level < length && item != nullptr; ++level) {
        if (path[level] < 0)
            return nullptr;
        item = tree->firstChild(tree->context, item);
        for (int i = 0; i < path[level] && item != nullptr; ++i)
            item = tree->nextSibling(tree->context, item);
    }
    return item;
}

int climbToRoot(VmId vm, ObjectRef component, int maxDepth, ContextInfo* info, std::vector<int>* path) {
    path->clear();
    ObjectRef current = component;
    int result = -1;
    for (int depth = 0; depth <= maxDepth; ++depth) {
        ObjectRef parent = getAccessibleParentFromContext(vm, current);
        if (parent == 0) {
            result = 0;
            break;
        }
        bool read = getAccessibleContextInfo(vm, current, info) != 0 && info->indexInParent >= 0;
        if (current != component)
            releaseJavaObject(vm, current);
        current = parent;
        if (!read)
            break;
        path->push_back(info->indexInParent);
    }
    if (current != component)
        releaseJavaObject(vm, current);
    if (result != 0)
        path->clear();
    std::reverse(path->begin(), path->end());
    return result;
}
