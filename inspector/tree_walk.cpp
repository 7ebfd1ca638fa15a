#include "tree_walk.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "ansi_text.h"
#include "bridge_binding.h"
#include "inspector_main.h"

const char kDepthCutLabel[] = "(not shown: the hierarchy is deeper than 20000 levels here)";
const char kItemCutLabel[] = "(not shown: the tree has reached its limit of 200000 items)";
const char kMemoryCutLabel[] = "(not shown: out of memory)";

namespace {

const char* const kBrowserFrameClasses[] = {"IEFrame", "MozillaUIWindowClass"};
const int kClassNameSize = 260;

// Records live in fixed chunks, so a record's address (the item's lParam)
// never moves while the tree exists.
const int kRecordsPerChunk = 1024;

struct RecordStore {
    std::vector<NodeRecord*> chunks;
    int count;
    // The items inserted at every kDeleteStride-th level, in insertion order
    // (parents before their children).
    std::vector<HTREEITEM> strideItems;
};

// The tree view deletes an item's subtree recursively, a few hundred bytes
// of stack per level, so a deep tree deleted from its root would overflow
// the GUI thread's stack. Deleting the items of every 512th level first,
// deepest first, keeps each recursion within 512 levels; one item at a time
// would be far slower, since the tree view searches its item list on every
// call that names an item.
const int kDeleteStride = 512;

RecordStore records = {};

// One level of the walk that still has children to visit; kept on the heap.
struct WalkFrame {
    NodeRecord* record;
    HTREEITEM item;
    int childrenCount;
    int nextChild;
    int depth;
};

// State of the refresh in progress.
struct WalkState {
    HWND treeView;
    int items;                               // inserted so far, cut items included
    bool stopped;                            // the item limit was reached
    std::vector<WalkFrame> frames;
};

WalkState walk = {};

// Scratch records for one bridge read at a time; static, so that the walk
// and the shell test leave the GUI thread's stack alone.
ContextInfo walkInfo;
ContextInfo shellInfo;

NodeRecord* newRecord() {
    int slot = records.count % kRecordsPerChunk;
    size_t chunk = static_cast<size_t>(records.count / kRecordsPerChunk);
    if (slot == 0 && chunk == records.chunks.size()) {
        NodeRecord* block = static_cast<NodeRecord*>(malloc(sizeof(NodeRecord) * kRecordsPerChunk));
        if (block == nullptr)
            return nullptr;
        records.chunks.push_back(block);
    }
    ++records.count;
    return &records.chunks[chunk][slot];
}

HTREEITEM insertItem(HWND treeView, HTREEITEM parentItem, int depth, const char* label, NodeRecord* record) {
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parentItem;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<char*>(label);
    insert.item.lParam = reinterpret_cast<LPARAM>(record);
    ++walk.items;
    HTREEITEM item =
        reinterpret_cast<HTREEITEM>(SendMessageA(treeView, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    if (item != nullptr && depth % kDeleteStride == 0)
        records.strideItems.push_back(item);
    return item;
}

// True when one more component may be inserted. Otherwise the last item of
// the refresh says why the tree ends here, and the walk stops.
bool walkHasRoom(HWND treeView, HTREEITEM parentItem, int depth) {
    if (walk.stopped)
        return false;
    if (walk.items < kMaxWalkItems - 1)
        return true;
    insertItem(treeView, parentItem, depth, kItemCutLabel, nullptr);
    walk.stopped = true;
    return false;
}

// Inserts one component below `parentItem` and takes over its reference.
// Fills `frame` and returns true when the component has children to walk.
bool insertComponent(VmId vmId, ObjectRef context, NodeRecord* parent, HWND javaWindow, HTREEITEM parentItem,
                     HWND treeView, int depth, WalkFrame* frame) {
    NodeRecord* record = newRecord();
    if (record == nullptr) {
        releaseJavaObject(vmId, context);
        insertItem(treeView, parentItem, depth, kMemoryCutLabel, nullptr);
        walk.stopped = true;
        return false;
    }
    record->window = javaWindow;
    record->parentItem = parentItem;
    record->vmId = vmId;
    record->context = context;
    record->parent = parent;
    record->name[0] = '\0';
    record->role[0] = '\0';

    char label[1024];
    if (getAccessibleContextInfo(vmId, context, &walkInfo) == 0) {
        snprintf(label, sizeof label, "ERROR calling GetAccessibleContextInfo; vmID = %X, context = %016llX",
                 static_cast<unsigned>(vmId), static_cast<unsigned long long>(context));
        insertItem(treeView, parentItem, depth, label, record);
        return false;
    }

    wideToAnsi(walkInfo.name, 1024, record->name, sizeof record->name);
    // The label takes the whole role; the record keeps at most 255 bytes.
    char role[1024];
    size_t roleLength = wideToAnsi(walkInfo.role, 256, role, sizeof role);
    if (roleLength < sizeof record->role)
        memcpy(record->role, role, roleLength + 1);
    else
        wideToAnsi(walkInfo.role, 256, record->role, sizeof record->role);
    // The label "name [role]", cut at 1023 bytes at a whole character; built by
    // copying, so bridge text is never a format.
    size_t length = appendAnsiText(label, sizeof label, 0, record->name);
    length = appendAnsiText(label, sizeof label, length, " [");
    length = appendAnsiText(label, sizeof label, length, role);
    appendAnsiText(label, sizeof label, length, "]");

    HTREEITEM item = insertItem(treeView, parentItem, depth, label, record);
    int childrenCount = walkInfo.childrenCount;
    // Children of an item that could not be inserted would land at the root.
    if (item == nullptr || childrenCount <= 0)
        return false;
    if (depth >= kMaxWalkDepth) {
        if (walkHasRoom(treeView, item, depth + 1))
            insertItem(treeView, item, depth + 1, kDepthCutLabel, nullptr);
        return false;
    }
    *frame = {record, item, childrenCount, 0, depth};
    return true;
}

bool isBrowserFrame(HWND window) {
    char className[kClassNameSize] = {};
    GetClassNameA(window, className, kClassNameSize);
    for (const char* frameClass : kBrowserFrameClasses) {
        if (strcmp(className, frameClass) == 0)
            return true;
    }
    return false;
}

// Takes a Java window: its accessible root and everything below it.
void takeJavaWindow(HWND window) {
    if (!walkHasRoom(walk.treeView, TVI_ROOT, 1))
        return;
    VmId vmId = 0;
    ObjectRef root = 0;
    BridgeBool found = getAccessibleContextFromHWND(window, &vmId, &root);
    if (found == 1)
        addSubtree(vmId, root, nullptr, window, TVI_ROOT, walk.treeView);
    else if (root != 0)
        releaseJavaObject(vmId, root);
}

// The shapes of an empty shell, from the window's root down the chain of
// first children; every component blank (no name, no description).
struct ShellStep {
    const wchar_t* role;  // compared with the en_US role
    int childrenCount;
};

struct ShellShape {
    int length;
    ShellStep steps[4];
};

const ShellShape kShellShapes[] = {
    {1, {{L"frame", 0}}},
    {2, {{L"frame", 1}, {L"canvas", 0}}},
    {3, {{L"frame", 1}, {L"panel", 1}, {L"frame", 0}}},
    {4, {{L"frame", 1}, {L"panel", 1}, {L"panel", 1}, {L"frame", 0}}},
    {2, {{L"panel", 1}, {L"frame", 0}}},
    {3, {{L"panel", 1}, {L"panel", 1}, {L"frame", 0}}},
};

const int kMaxShellLength = 4;

bool stepMatches(const ShellStep* step, const ContextInfo* info) {
    return wcsncmp(info->role_en_US, step->role, 256) == 0 && info->childrenCount == step->childrenCount;
}

// 1: the chain read so far is a whole shape; 0: a longer shape may still
// match, so follow the chain; -1: no shape matches.
int matchShellChain(const ShellStep* chain, int length) {
    bool prefix = false;
    for (const ShellShape& shape : kShellShapes) {
        if (shape.length < length)
            continue;
        bool same = true;
        for (int i = 0; i < length && same; ++i)
            same = wcscmp(chain[i].role, shape.steps[i].role) == 0 &&
                   chain[i].childrenCount == shape.steps[i].childrenCount;
        if (!same)
            continue;
        if (shape.length == length)
            return 1;
        prefix = true;
    }
    return prefix ? 0 : -1;
}

// The step that a blank component stands for, or null when it fits none.
const ShellStep* blankStep(const ContextInfo* info, int position) {
    if (info->name[0] != L'\0' || info->description[0] != L'\0')
        return nullptr;
    for (const ShellShape& shape : kShellShapes) {
        if (position < shape.length && stepMatches(&shape.steps[position], info))
            return &shape.steps[position];
    }
    return nullptr;
}

int classifyShell(VmId vmId, ObjectRef root, ObjectRef* held, int* heldCount) {
    ShellStep chain[kMaxShellLength];
    ObjectRef current = root;
    for (int length = 0; length < kMaxShellLength; ++length) {
        memset(&shellInfo, 0, sizeof shellInfo);
        if (getAccessibleContextInfo(vmId, current, &shellInfo) == 0)
            return 0;
        const ShellStep* step = blankStep(&shellInfo, length);
        if (step == nullptr)
            return 0;
        chain[length] = *step;
        int match = matchShellChain(chain, length + 1);
        if (match != 0)
            return match == 1 ? 1 : 0;
        current = getAccessibleChildFromContext(vmId, current, 0);
        if (current == 0)
            return 0;
        held[(*heldCount)++] = current;
    }
    return 0;
}

}  // namespace

int isEmptyShell(HWND window) {
    VmId vmId = 0;
    ObjectRef root = 0;
    if (getAccessibleContextFromHWND(window, &vmId, &root) == 0)
        return 1;
    if (vmId == 0 || root == 0) {
        if (root != 0)
            releaseJavaObject(vmId, root);
        return 0;
    }
    // Every reference read here is given back before returning: the walk
    // takes the window afresh when it keeps it.
    ObjectRef held[kMaxShellLength + 1] = {root};
    int heldCount = 1;
    int result = classifyShell(vmId, root, held, &heldCount);
    for (int i = 0; i < heldCount; ++i)
        releaseJavaObject(vmId, held[i]);
    return result;
}

void addSubtree(VmId vmId, ObjectRef context, NodeRecord* parent, HWND javaWindow, HTREEITEM parentItem,
                HWND treeView) {
    int depth = 1;
    for (const NodeRecord* above = parent; above != nullptr; above = above->parent)
        ++depth;
    WalkFrame frame;
    size_t base = walk.frames.size();
    if (insertComponent(vmId, context, parent, javaWindow, parentItem, treeView, depth, &frame))
        walk.frames.push_back(frame);
    while (walk.frames.size() > base) {
        WalkFrame* top = &walk.frames.back();
        if (walk.stopped || top->nextChild >= top->childrenCount) {
            walk.frames.pop_back();
            continue;
        }
        if (!walkHasRoom(treeView, top->item, top->depth + 1))
            continue;
        int index = top->nextChild++;
        NodeRecord* record = top->record;
        HTREEITEM item = top->item;
        int childDepth = top->depth + 1;
        // A null child is walked too: it ends as an error item.
        ObjectRef child = getAccessibleChildFromContext(vmId, record->context, index);
        if (insertComponent(vmId, child, record, javaWindow, item, treeView, childDepth, &frame))
            walk.frames.push_back(frame);
    }
}

BOOL CALLBACK visitTopLevelWindow(HWND window, LPARAM) {
    if (walk.stopped)
        return TRUE;
    if (isJavaWindow(window) != 0) {
        takeJavaWindow(window);
        return TRUE;
    }
    if (isBrowserFrame(window))
        EnumChildWindows(window, visitChildWindow, 0);
    return TRUE;
}

BOOL CALLBACK visitChildWindow(HWND window, LPARAM) {
    if (walk.stopped)
        return TRUE;
    // A window that is not taken is looked into: the frame's enumeration
    // reports every descendant at every depth, in order, so the windows
    // inside this one come next anyway. Starting another enumeration here
    // would visit each of them again (2^k times at k such levels, each
    // taken window adding its root again) and nest as deep as the windows do.
    if (isJavaWindow(window) == 0 || isEmptyShell(window) == 1)
        return TRUE;
    takeJavaWindow(window);
    return TRUE;
}

int liveRecordCount() {
    return records.count;
}

void freeAllRecords() {
    for (int i = 0; i < records.count; ++i) {
        const NodeRecord* record = &records.chunks[i / kRecordsPerChunk][i % kRecordsPerChunk];
        if (record->context != 0)
            releaseJavaObject(record->vmId, record->context);
    }
    // The chunks stay for the next tree; trimRecordStorage gives back what
    // that tree does not use.
    records.count = 0;
    gInspector.selectedNode = nullptr;
    gInspector.popupNode = nullptr;
}

void trimRecordStorage() {
    size_t used = static_cast<size_t>((records.count + kRecordsPerChunk - 1) / kRecordsPerChunk);
    for (size_t i = used; i < records.chunks.size(); ++i)
        free(records.chunks[i]);
    records.chunks.resize(used);
    records.chunks.shrink_to_fit();
}

void clearTree(HWND treeView) {
    // In reverse insertion order the stride items below each one are gone
    // by the time it is deleted.
    for (size_t i = records.strideItems.size(); i-- > 0;)
        SendMessageA(treeView, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(records.strideItems[i]));
    records.strideItems.clear();
    records.strideItems.shrink_to_fit();
    SendMessageA(treeView, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    freeAllRecords();
}

void refreshTree() {
    HWND treeView = gInspector.treeView;
    if (treeView == nullptr)
        return;
    SendMessageA(treeView, WM_SETREDRAW, FALSE, 0);
    clearTree(treeView);

    walk.treeView = treeView;
    walk.items = 0;
    walk.stopped = false;
    EnumWindows(visitTopLevelWindow, 0);
    walk.frames.clear();
    walk.frames.shrink_to_fit();
    trimRecordStorage();

    SendMessageA(treeView, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(treeView, nullptr, TRUE);
}
