/*
 * Finds the tree item that shows a given component. It climbs from the component to its root,
 * collecting a chain of steps, then passes that chain to findChainItem for each root item the
 * caller's search accepts, until one matches. The callbacks supply children, siblings and the
 * identity test, which reads the NodeRecord pointer kept in each item's lParam.
 */
#include "component_item.h"

#include "bridge_binding.h"

namespace {

void* firstChildItem(void* treeView, void* item) {
    return reinterpret_cast<void*>(SendMessageA(static_cast<HWND>(treeView), TVM_GETNEXTITEM, TVGN_CHILD,
                                                reinterpret_cast<LPARAM>(item)));
}

void* nextSiblingItem(void* treeView, void* item) {
    return reinterpret_cast<void*>(SendMessageA(static_cast<HWND>(treeView), TVM_GETNEXTITEM, TVGN_NEXT,
                                                reinterpret_cast<LPARAM>(item)));
}

// The cheap tests come first, so the bridge compares only nonzero references within one VM. It is
// asked because two different reference values can name the same Java object.
int isItemComponent(void* treeView, void* item, VmId vm, ObjectRef component) {
    const NodeRecord* record = itemRecord(static_cast<HWND>(treeView), static_cast<HTREEITEM>(item));
    return record != nullptr && record->context != 0 && record->vmId == vm &&
           isSameObject(vm, record->context, component) != 0;
}

}  // namespace

const NodeRecord* itemRecord(HWND treeView, HTREEITEM item) {
    TVITEMA query = {};
    query.mask = TVIF_PARAM;
    query.hItem = item;
    if (SendMessageA(treeView, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&query)) == 0)
        return nullptr;
    // Also null for an item that carries no record, so callers must test the result.
    return reinterpret_cast<const NodeRecord*>(query.lParam);
}

HTREEITEM findComponentItem(HWND treeView, VmId vm, ObjectRef component, int maxDepth, const ItemSearch* search,
                            ContextInfo* info, std::vector<ClimbStep>* chain) {
    if (climbToRoot(vm, component, maxDepth, info, chain) != 0)
        return nullptr;
    ItemTree tree = {treeView, firstChildItem, nextSiblingItem, isItemComponent};
    HTREEITEM found = nullptr;
    // The tree view is asked afresh at each root: a message let in by a
    // bridge call may have emptied it.
    for (HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageA(treeView, TVM_GETNEXTITEM, TVGN_ROOT, 0));
         root != nullptr && found == nullptr && (search->goesOn == nullptr || search->goesOn(search->context));
         root = static_cast<HTREEITEM>(nextSiblingItem(treeView, root))) {
        const NodeRecord* rootRecord = itemRecord(treeView, root);
        if (rootRecord != nullptr && search->takesRoot(search->context, rootRecord))
            found = static_cast<HTREEITEM>(findChainItem(&tree, root, vm, component, *chain));
    }
    // Released only after the last root is tried, since every findChainItem call reads the chain.
    releaseChain(vm, chain);
    return found;
}
