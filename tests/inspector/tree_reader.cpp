/*
 * Walks a tree view with window messages and flattens it into a list that the text and depth
 * helpers work on. readTree decides once whether the control belongs to this process; if not, it
 * opens the owner and allocates one block there, which getItem reuses for each item. nextItem
 * supplies the links between items, and the block and process handle are released after the walk.
 */
#include "tree_reader.h"

namespace {

const int kLabelSize = 1100;  // above the inspector's 1023-byte labels, so a cut shows

// Label and parameter of one item, from the tree view's own process.
struct ItemSource {
    HWND treeView;
    HANDLE process;       // null: the tree view is ours
    char* remoteBlock;    // TVITEMA then the label buffer, in the other process
};

bool getItem(ItemSource* source, HTREEITEM item, std::string* label, LPARAM* param) {
    TVITEMA query = {};
    query.mask = TVIF_TEXT | TVIF_PARAM;
    query.hItem = item;
    query.cchTextMax = kLabelSize;
    if (source->process == nullptr) {
        char text[kLabelSize] = {};
        query.pszText = text;
        if (!SendMessageA(source->treeView, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&query)))
            return false;
        *label = text;
        *param = query.lParam;
        return true;
    }
    // The control can only follow addresses in its own process, so pszText points into the remote
    // block, just past the structure. The structure is copied byte for byte, so both processes
    // need the same TVITEMA layout.
    char* remoteText = source->remoteBlock + sizeof(TVITEMA);
    query.pszText = remoteText;
    SIZE_T done = 0;
    char zero[kLabelSize] = {};
    if (!WriteProcessMemory(source->process, source->remoteBlock, &query, sizeof query, &done) ||
        !WriteProcessMemory(source->process, remoteText, zero, sizeof zero, &done))
        return false;
    DWORD_PTR result = 0;
    // The call's return value tells whether the message was answered within 10 seconds, and result
    // holds the control's own answer; both must be nonzero.
    if (!SendMessageTimeoutA(source->treeView, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(source->remoteBlock),
                             SMTO_NORMAL, 10000, &result) ||
        result == 0)
        return false;
    char text[kLabelSize] = {};
    // The structure is read back because the control writes lParam into the remote copy. Reading
    // one byte less than the buffer keeps the last zero of text as terminator.
    if (!ReadProcessMemory(source->process, source->remoteBlock, &query, sizeof query, &done) ||
        !ReadProcessMemory(source->process, remoteText, text, sizeof text - 1, &done))
        return false;
    *label = text;
    *param = query.lParam;
    return true;
}

HTREEITEM nextItem(HWND treeView, HTREEITEM item, UINT relation) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(treeView, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item), SMTO_NORMAL,
                             10000, &result))
        return nullptr;
    return reinterpret_cast<HTREEITEM>(result);
}

}  // namespace

bool readTree(HWND treeView, std::vector<TreeItemInfo>* items) {
    items->clear();
    ItemSource source = {treeView, nullptr, nullptr};
    DWORD processId = 0;
    GetWindowThreadProcessId(treeView, &processId);
    if (processId != GetCurrentProcessId()) {
        source.process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
        if (source.process == nullptr)
            return false;
        source.remoteBlock = static_cast<char*>(VirtualAllocEx(
            source.process, nullptr, sizeof(TVITEMA) + kLabelSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (source.remoteBlock == nullptr) {
            CloseHandle(source.process);
            return false;
        }
    }
    bool ok = true;
    // Pre-order walk with an explicit path of open ancestors.
    std::vector<HTREEITEM> path;
    HTREEITEM item = nextItem(treeView, nullptr, TVGN_ROOT);
    while (item != nullptr && ok) {
        // The path holds the open ancestors, so its last entry is the parent and its size the
        // depth: with A and B open, a child of B gets depth 2.
        TreeItemInfo info = {item, path.empty() ? nullptr : path.back(), static_cast<int>(path.size()), "", 0};
        // A failed read still adds the item, with an empty label, and then ends the loop, so on
        // false the list may be partly filled.
        ok = getItem(&source, item, &info.label, &info.param);
        items->push_back(info);
        HTREEITEM child = nextItem(treeView, item, TVGN_CHILD);
        if (child != nullptr) {
            path.push_back(item);
            item = child;
            continue;
        }
        // Climbs until an ancestor has a next sibling. With roots A and D, and C under B under A,
        // the walk after C pops B, then A, and goes on at D with an empty path.
        for (;;) {
            HTREEITEM sibling = nextItem(treeView, item, TVGN_NEXT);
            if (sibling != nullptr) {
                item = sibling;
                break;
            }
            // A root without a next sibling is the end of the tree.
            if (path.empty()) {
                item = nullptr;
                break;
            }
            item = path.back();
            path.pop_back();
        }
    }
    // The loop ends through ok and not by returning, so a failed read also gets here. MEM_RELEASE
    // requires the size 0.
    if (source.process != nullptr) {
        VirtualFreeEx(source.process, source.remoteBlock, 0, MEM_RELEASE);
        CloseHandle(source.process);
    }
    return ok;
}

std::string treeText(const std::vector<TreeItemInfo>& items) {
    std::string text;
    for (const TreeItemInfo& info : items) {
        text.append(static_cast<size_t>(info.depth) * 2, ' ');
        text += info.label;
        text += '\n';
    }
    return text;
}

std::string treeText(HWND treeView) {
    std::vector<TreeItemInfo> items;
    if (!readTree(treeView, &items))
        return "<tree could not be read>";
    return treeText(items);
}

int maxDepth(const std::vector<TreeItemInfo>& items) {
    // Starting below the root depth 0 makes an empty list distinct from one that holds only roots.
    int depth = -1;
    for (const TreeItemInfo& info : items)
        depth = info.depth > depth ? info.depth : depth;
    return depth;
}
