#include "tree_walk.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <exception>
#include <new>
#include <vector>

#include "ansi_text.h"
#include "bridge_binding.h"

const char kDepthCutLabel[] = "(not shown: the hierarchy is deeper than 20000 levels here)";
const char kItemCutLabel[] = "(not shown: the tree has reached its limit of 200000 items)";
const char kMemoryCutLabel[] = "(not shown: out of memory)";

namespace {

const char* const kBrowserFrameClasses[] = {"IEFrame", "MozillaUIWindowClass"};
const int kClassNameSize = 260;
const int kRecordsPerChunk = 1024;

NodeRecord* newRecord(RecordStore* records) {
    int slot = records->count % kRecordsPerChunk;
    size_t chunk = static_cast<size_t>(records->count / kRecordsPerChunk);
    if (slot == 0 && chunk == records->chunks.size()) {
        NodeRecord* block = static_cast<NodeRecord*>(malloc(sizeof(NodeRecord) * kRecordsPerChunk));
        if (block == nullptr)
            return nullptr;
        // Nothing may be thrown from here: the walk runs inside the
        // platform's window enumeration.
        try {
            records->chunks.push_back(block);
        } catch (const std::bad_alloc&) {
            free(block);
            return nullptr;
        }
    }
    ++records->count;
    return &records->chunks[chunk][slot];
}

// True once the sink has asked to stop. Asked before every item, so that
// nothing reaches a sink that has gone away meanwhile.
bool walkStopped(TreeWalk* walk) {
    if (!walk->stopped && walk->sink.stopRequested != nullptr && walk->sink.stopRequested(walk->sink.context) != 0)
        walk->stopped = true;
    return walk->stopped;
}

HTREEITEM insertItem(TreeWalk* walk, HTREEITEM parentItem, int depth, const char* label, NodeRecord* record,
                     const ContextInfo* info) {
    if (walkStopped(walk))
        return nullptr;
    ++walk->items;
    return walk->sink.addItem(walk->sink.context, parentItem, depth, label, record, info);
}

// True when one more component may be added. Otherwise the last item of the
// walk says why the tree ends here, and the walk stops.
bool walkHasRoom(TreeWalk* walk, HTREEITEM parentItem, int depth) {
    if (walk->full || walkStopped(walk))
        return false;
    if (walk->items < kMaxWalkItems - 1)
        return true;
    insertItem(walk, parentItem, depth, kItemCutLabel, nullptr, nullptr);
    walk->full = true;
    return false;
}

// Gives back the newest record, made for an item that will not be added.
void dropLastRecord(RecordStore* records) {
    NodeRecord* record = &records->chunks[static_cast<size_t>((records->count - 1) / kRecordsPerChunk)]
                                         [(records->count - 1) % kRecordsPerChunk];
    --records->count;
    if (record->context != 0)
        releaseJavaObject(record->vmId, record->context);
}

// Adds one component below `parentItem` and takes over its reference (the
// record holds it, or it is given back here when no record can be made).
// Fills `frame` and returns true when the component has children to walk.
bool addComponent(TreeWalk* walk, VmId vmId, ObjectRef context, NodeRecord* parent, HWND javaWindow,
                     HTREEITEM parentItem, int depth, WalkFrame* frame) {
    NodeRecord* record = newRecord(walk->records);
    if (record == nullptr) {
        if (context != 0)
            releaseJavaObject(vmId, context);
        insertItem(walk, parentItem, depth, kMemoryCutLabel, nullptr, nullptr);
        walk->full = true;
        return false;
    }
    record->window = javaWindow;
    record->parentItem = parentItem;
    record->vmId = vmId;
    record->context = context;
    record->parent = parent;
    record->name[0] = '\0';
    record->role[0] = '\0';

    ContextInfo& walkInfo = walk->info;
    char label[1024];
    // A child the bridge could not give is never asked about: it ends as
    // the error item all the same.
    BridgeBool read = context != 0 ? getAccessibleContextInfo(vmId, context, &walkInfo) : 0;
    if (walkStopped(walk)) {
        dropLastRecord(walk->records);
        return false;
    }
    if (read == 0) {
        snprintf(label, sizeof label, "ERROR calling GetAccessibleContextInfo; vmID = %X, context = %016llX",
                 static_cast<unsigned>(vmId), static_cast<unsigned long long>(context));
        insertItem(walk, parentItem, depth, label, record, nullptr);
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

    HTREEITEM item = insertItem(walk, parentItem, depth, label, record, &walkInfo);
    int childrenCount = walkInfo.childrenCount;
    // Children of an item that could not be added would land at the root.
    if (item == nullptr || childrenCount <= 0)
        return false;
    if (depth >= kMaxWalkDepth) {
        if (walkHasRoom(walk, item, depth + 1))
            insertItem(walk, item, depth + 1, kDepthCutLabel, nullptr, nullptr);
        return false;
    }
    *frame = {record, item, childrenCount, 0, depth};
    return true;
}

// addComponent, and with dropFinished a component without children to walk
// is finished at once: its record goes back.
bool insertComponent(TreeWalk* walk, VmId vmId, ObjectRef context, NodeRecord* parent, HWND javaWindow,
                     HTREEITEM parentItem, int depth, WalkFrame* frame) {
    int before = walk->records->count;
    bool walkChildren = addComponent(walk, vmId, context, parent, javaWindow, parentItem, depth, frame);
    if (!walkChildren && walk->dropFinished && walk->records->count > before)
        dropLastRecord(walk->records);
    return walkChildren;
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
void takeJavaWindow(TreeWalk* walk, HWND window) {
    if (!walkHasRoom(walk, TVI_ROOT, 1))
        return;
    VmId vmId = 0;
    ObjectRef root = 0;
    BridgeBool found = getAccessibleContextFromHWND(window, &vmId, &root);
    if (walkStopped(walk))
        found = 0;
    if (found == 1)
        addSubtree(walk, vmId, root, nullptr, window, TVI_ROOT);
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

int classifyShell(VmId vmId, ObjectRef root, ContextInfo* shellInfo, ObjectRef* held, int* heldCount) {
    ShellStep chain[kMaxShellLength];
    ObjectRef current = root;
    for (int length = 0; length < kMaxShellLength; ++length) {
        memset(shellInfo, 0, sizeof *shellInfo);
        if (getAccessibleContextInfo(vmId, current, shellInfo) == 0)
            return 0;
        const ShellStep* step = blankStep(shellInfo, length);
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
    ContextInfo shellInfo;   // 6 KB; the test never nests, so the stack can take it
    int result = classifyShell(vmId, root, &shellInfo, held, &heldCount);
    for (int i = 0; i < heldCount; ++i)
        releaseJavaObject(vmId, held[i]);
    return result;
}

namespace {

// Adds a frame; when there is no memory for it, the walk ends there as it
// does when records run out (the frame's record stays with the store).
void pushFrame(TreeWalk* walk, const WalkFrame& frame) {
    try {
        walk->frames.push_back(frame);
    } catch (const std::bad_alloc&) {
        walk->full = true;
    }
}

}  // namespace

void addSubtree(TreeWalk* walk, VmId vmId, ObjectRef context, NodeRecord* parent, HWND javaWindow,
                HTREEITEM parentItem) {
    int depth = 1;
    for (const NodeRecord* above = parent; above != nullptr; above = above->parent)
        ++depth;
    std::vector<WalkFrame>& frames = walk->frames;
    WalkFrame frame;
    size_t base = frames.size();
    if (insertComponent(walk, vmId, context, parent, javaWindow, parentItem, depth, &frame))
        pushFrame(walk, frame);
    while (frames.size() > base) {
        WalkFrame* top = &frames.back();
        if (walk->full || walk->stopped || top->nextChild >= top->childrenCount) {
            frames.pop_back();
            // Its descendants' records went back before it: it is the newest.
            if (walk->dropFinished)
                dropLastRecord(walk->records);
            continue;
        }
        if (!walkHasRoom(walk, top->item, top->depth + 1))
            continue;
        int index = top->nextChild++;
        NodeRecord* record = top->record;
        HTREEITEM item = top->item;
        int childDepth = top->depth + 1;
        // A null child is walked too: it ends as an error item.
        ObjectRef child = getAccessibleChildFromContext(vmId, record->context, index);
        if (walkStopped(walk)) {
            if (child != 0)
                releaseJavaObject(vmId, child);
            continue;
        }
        if (insertComponent(walk, vmId, child, record, javaWindow, item, childDepth, &frame))
            pushFrame(walk, frame);
    }
}

void visitChild(TreeWalk* walk, HWND window);

// Keeps what a visit threw for after the enumeration and stops the walk.
void keepFailure(TreeWalk* walk) {
    if (!walk->failure)
        walk->failure = std::current_exception();
    walk->stopped = true;
}

void visitTopLevel(TreeWalk* walk, HWND window) {
    if (isJavaWindow(window) != 0) {
        takeJavaWindow(walk, window);
        return;
    }
    if (isBrowserFrame(window))
        EnumChildWindows(window, visitChildWindow, reinterpret_cast<LPARAM>(walk));
}

BOOL CALLBACK visitTopLevelWindow(HWND window, LPARAM extra) {
    TreeWalk* walk = reinterpret_cast<TreeWalk*>(extra);
    if (walk->full || walkStopped(walk))
        return TRUE;
    try {
        visitTopLevel(walk, window);
    } catch (...) {
        keepFailure(walk);
    }
    return TRUE;
}

BOOL CALLBACK visitChildWindow(HWND window, LPARAM extra) {
    TreeWalk* walk = reinterpret_cast<TreeWalk*>(extra);
    if (walk->full || walkStopped(walk))
        return TRUE;
    try {
        visitChild(walk, window);
    } catch (...) {
        keepFailure(walk);
    }
    return TRUE;
}

void visitChild(TreeWalk* walk, HWND window) {
    // A window that is not taken is looked into: the frame's enumeration
    // reports every descendant at every depth, in order, so the windows
    // inside this one come next anyway. Starting another enumeration here
    // would visit each of them again (2^k times at k such levels, each
    // taken window adding its root again) and nest as deep as the windows do.
    if (isJavaWindow(window) == 0 || isEmptyShell(window) == 1)
        return;
    takeJavaWindow(walk, window);
}

void beginWalk(TreeWalk* walk, const WalkSink* sink, RecordStore* records) {
    walk->sink = *sink;
    walk->records = records;
    walk->items = 0;
    walk->full = false;
    walk->stopped = false;
    walk->dropFinished = false;
    walk->frames.clear();
    walk->failure = nullptr;
}

// Throws what a visit kept, now that no platform frame is in the way.
void throwKeptFailure(TreeWalk* walk) {
    std::exception_ptr failure = walk->failure;
    walk->failure = nullptr;
    if (failure)
        std::rethrow_exception(failure);
}

void walkDesktop(TreeWalk* walk) {
    EnumWindows(visitTopLevelWindow, reinterpret_cast<LPARAM>(walk));
    throwKeptFailure(walk);
}

void walkTopLevelWindow(TreeWalk* walk, HWND window) {
    visitTopLevelWindow(window, reinterpret_cast<LPARAM>(walk));
    throwKeptFailure(walk);
}

void endWalk(TreeWalk* walk) {
    walk->frames.clear();
    walk->frames.shrink_to_fit();
}

NodeRecord* recordAt(const RecordStore* store, int index) {
    return &store->chunks[static_cast<size_t>(index / kRecordsPerChunk)][index % kRecordsPerChunk];
}

void releaseRecords(RecordStore* store) {
    // Emptied first: code that runs while a release waits (a message) sees
    // no records rather than some already given back. Nothing may add
    // records meanwhile; the inspector holds off walks while it is busy.
    int count = store->count;
    store->count = 0;
    for (int i = 0; i < count; ++i) {
        const NodeRecord* record = recordAt(store, i);
        if (record->context != 0)
            releaseJavaObject(record->vmId, record->context);
    }
}

void trimRecords(RecordStore* store) {
    size_t used = static_cast<size_t>((store->count + kRecordsPerChunk - 1) / kRecordsPerChunk);
    for (size_t i = used; i < store->chunks.size(); ++i)
        free(store->chunks[i]);
    store->chunks.resize(used);
    store->chunks.shrink_to_fit();
}
