#include "tree_memory.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// One step of a remembered path; node 0 is above every window's root.
struct MemoryNode {
    std::string key;        // name and role
    int occurrence;         // among the siblings with the same key
    bool expand;
    bool select;
    std::vector<int> children;
    std::unordered_map<std::string, int> seen;  // keys of the new walk's children so far
};

struct TreeMemory {
    std::unordered_set<const NodeRecord*> expanded;  // items of the current tree the user expanded
    std::vector<MemoryNode> nodes;                   // empty: nothing to match
    std::vector<int> matchedAt;                      // per depth: node of the newest item, or -1
    std::vector<std::pair<HTREEITEM, const NodeRecord*>> toExpand;
    HTREEITEM toSelect;
};

TreeMemory gMemory;

std::string keyOf(const NodeRecord* record) {
    std::string key = record->name;
    key += '\n';
    key += record->role;
    return key;
}

int childNode(int parent, const std::string& key, int occurrence) {
    for (int child : gMemory.nodes[parent].children) {
        const MemoryNode& node = gMemory.nodes[child];
        if (node.occurrence == occurrence && node.key == key)
            return child;
    }
    return -1;
}

int addChildNode(int parent, const std::string& key, int occurrence) {
    int found = childNode(parent, key, occurrence);
    if (found >= 0)
        return found;
    gMemory.nodes.push_back({key, occurrence, false, false, {}, {}});
    int index = static_cast<int>(gMemory.nodes.size()) - 1;
    gMemory.nodes[parent].children.push_back(index);
    return index;
}

}  // namespace

void noteItemExpanded(const NodeRecord* record, bool expanded) {
    if (record == nullptr)
        return;
    if (expanded)
        gMemory.expanded.insert(record);
    else
        gMemory.expanded.erase(record);
}

void rememberTree(const RecordStore* store, const NodeRecord* selected) {
    gMemory.nodes.clear();
    gMemory.matchedAt.clear();
    gMemory.toExpand.clear();
    gMemory.toSelect = nullptr;
    // The set may still name records of a tree freed without a refresh (their
    // storage reused since): only the records of `store` count.
    std::vector<const NodeRecord*> wanted;
    for (int i = 0; i < store->count && !gMemory.expanded.empty(); ++i) {
        const NodeRecord* record = recordAt(store, i);
        if (gMemory.expanded.count(record) != 0)
            wanted.push_back(record);
    }
    std::unordered_set<const NodeRecord*> expanded(wanted.begin(), wanted.end());
    gMemory.expanded.clear();
    if (selected != nullptr && expanded.count(selected) == 0)
        wanted.push_back(selected);
    if (wanted.empty())
        return;
    // The wanted records and their ancestors: only their places are counted.
    std::unordered_set<const NodeRecord*> onPaths;
    for (const NodeRecord* record : wanted) {
        for (const NodeRecord* step = record; step != nullptr && onPaths.insert(step).second; step = step->parent) {
        }
    }
    // Children come after their parent in the store, siblings in order.
    std::unordered_map<const NodeRecord*, std::unordered_map<std::string, int>> counts;
    std::unordered_map<const NodeRecord*, int> occurrence;
    for (int i = 0; i < store->count; ++i) {
        const NodeRecord* record = recordAt(store, i);
        if (record->parent != nullptr && onPaths.count(record->parent) == 0)
            continue;
        int place = counts[record->parent][keyOf(record)]++;
        if (onPaths.count(record) != 0)
            occurrence[record] = place;
    }
    gMemory.nodes.push_back({"", 0, false, false, {}, {}});
    for (const NodeRecord* record : wanted) {
        std::vector<const NodeRecord*> path;
        for (const NodeRecord* step = record; step != nullptr; step = step->parent)
            path.push_back(step);
        int node = 0;
        for (size_t i = path.size(); i-- > 0;) {
            auto place = occurrence.find(path[i]);
            if (place == occurrence.end()) {
                node = -1;  // not in this store: nothing to find again
                break;
            }
            node = addChildNode(node, keyOf(path[i]), place->second);
        }
        if (node <= 0)
            continue;
        if (record == selected)
            gMemory.nodes[node].select = true;
        if (expanded.count(record) != 0)
            gMemory.nodes[node].expand = true;
    }
}

void matchTreeItem(HTREEITEM item, int depth, const NodeRecord* record) {
    if (gMemory.nodes.empty() || depth < 1)
        return;
    if (gMemory.matchedAt.size() <= static_cast<size_t>(depth))
        gMemory.matchedAt.resize(static_cast<size_t>(depth) + 1, -1);
    int parent = depth == 1 ? 0 : gMemory.matchedAt[depth - 1];
    int node = -1;
    if (parent >= 0 && record != nullptr) {
        std::string key = keyOf(record);
        int place = gMemory.nodes[parent].seen[key]++;
        node = childNode(parent, key, place);
    }
    gMemory.matchedAt[depth] = node;
    if (node < 0)
        return;
    if (gMemory.nodes[node].expand)
        gMemory.toExpand.push_back({item, record});
    if (gMemory.nodes[node].select)
        gMemory.toSelect = item;
}

void expandRememberedItems(HWND treeView) {
    for (const auto& entry : gMemory.toExpand) {
        SendMessageA(treeView, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(entry.first));
        // A program's expansion sends no notification.
        gMemory.expanded.insert(entry.second);
    }
    gMemory.toExpand.clear();
    gMemory.nodes.clear();
    gMemory.matchedAt.clear();
}

bool selectRememberedItem(HWND treeView) {
    HTREEITEM item = gMemory.toSelect;
    gMemory.toSelect = nullptr;
    if (item == nullptr || treeView == nullptr)
        return false;
    SendMessageA(treeView, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    SendMessageA(treeView, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    return true;
}
