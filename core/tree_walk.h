// The walk that turns every Java window on the desktop into items, one per
// accessible component, each carrying a NodeRecord: which windows are taken
// (top-level Java windows, Java windows inside browser frames, empty shells
// looked into), the depth and item limits with their cut markers, and who
// holds which reference. Where the items go is the caller's: a WalkSink. The
// inspector's tree view is one sink (inspector_tree.h); a program without any
// window of its own (a console checker) is another.
//
// A headless caller:
//
//     RecordStore records = {};
//     static TreeWalk walk;                  // ~6 KB: keep it off small stacks
//     WalkSink sink = {&myNodes, addMyNode, nullptr};
//     beginWalk(&walk, &sink, &records);
//     walkDesktop(&walk);                    // or walkTopLevelWindow(&walk, hwnd)
//     endWalk(&walk);
//     ... use the nodes; each record stays valid until releaseRecords ...
//     releaseRecords(&records);              // every reference back, once
//     trimRecords(&records);                 // the storage too
//
// addMyNode receives every item in depth-first pre-order (a parent before its
// children, siblings in child-index order, windows in enumeration order),
// with its depth, label, record and context information, and returns a
// non-null handle of its own choosing that comes back as the `parent` of the
// item's children; TVI_ROOT is the parent of a window's root component.
//
// Everything runs on the calling thread, and bridge calls may let window
// messages run while they wait. The walk itself keeps no global state; its
// records stay valid until releaseRecords, whatever runs meanwhile, so a
// sink that must end early (its window is closing) asks through
// stopRequested and the walk stops before its next item.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <stdint.h>

#include <exception>
#include <vector>

#include "bridge_types.h"

// One per item, attached to it (the tree view's lParam). Owned by the
// RecordStore that the walk filled: a record lives, and holds its context,
// until releaseRecords.
struct NodeRecord {
    HWND window;            // the Java window whose walk produced the record
    HTREEITEM parentItem;   // the sink's handle of the parent item; TVI_ROOT for a window's root component
    VmId vmId;
    ObjectRef context;      // held until the record is released
    NodeRecord* parent;     // null for a window's root component
    char name[1024];        // ANSI; empty for an error item
    char role[256];         // localized role, ANSI; empty for an error item
};

// Limits of one walk, far above any real window; they bound the work that a
// component among its own descendants can cause. Each cut shows as one item
// without a record that says why.
enum : int {
    kMaxWalkDepth = 20000,     // levels below a window, its root at level 1
    kMaxWalkItems = 200000,    // items of one walk, cut items included
};

// Labels of the items that mark a cut (not from the bridge: fixed texts).
extern const char kDepthCutLabel[];
extern const char kItemCutLabel[];
extern const char kMemoryCutLabel[];

// The records of one tree, in fixed chunks, so that a record's address never
// moves while the tree exists.
struct RecordStore {
    std::vector<NodeRecord*> chunks;
    int count;                 // records in use, in creation order
};

// Record `index` (0 <= index < count), in the order the walk made them.
NodeRecord* recordAt(const RecordStore* store, int index);

// Gives every record's context back with releaseJavaObject, exactly once, and
// empties the store; the chunks stay for the next tree. Nothing may use the
// records afterwards.
void releaseRecords(RecordStore* store);

// Frees the chunks that the current records do not use.
void trimRecords(RecordStore* store);

// Where the walk's items go. Called only between bridge calls, on the
// walk's thread.
struct WalkSink {
    void* context;
    // Adds one item below `parent` (TVI_ROOT for a window's root component)
    // at `depth` (a window's root at 1). `record` is the component's record,
    // null for a cut marker; `info` the component's context information while
    // the call lasts, null for an error item or a cut marker. Returns the
    // item's handle, or null when it could not be added: the walk then skips
    // the item's children.
    HTREEITEM (*addItem)(void* context, HTREEITEM parent, int depth, const char* label, NodeRecord* record,
                         const ContextInfo* info);
    // Nonzero stops the walk for good: no item is added after it. Asked
    // before every item; may be null.
    int (*stopRequested)(void* context);
};

// One level of the walk that still has children to visit; kept on the heap.
struct WalkFrame {
    NodeRecord* record;
    HTREEITEM item;
    int childrenCount;
    int nextChild;
    int depth;
};

// State of one walk. Large (a ContextInfo record): static or on the heap.
struct TreeWalk {
    WalkSink sink;
    RecordStore* records;
    int items;                 // added so far, cut items included
    bool full;                 // the item limit or lack of memory ended the walk
    bool stopped;              // the sink asked to stop
    // Set after beginWalk by a sink that uses each item only while addItem
    // runs (a headless checker): each record goes back, reference and slot,
    // as soon as its item and subtree have been added, so the store holds
    // only the open path of the walk, however large the tree.
    bool dropFinished;
    std::vector<WalkFrame> frames;
    ContextInfo info;          // scratch for one read at a time
    // What a window's visit threw (an allocation failure in a sink): kept
    // across the platform's enumeration, which must not be unwound, and
    // thrown again once it has returned. Every reference is in a record by
    // then.
    std::exception_ptr failure;
};

// Prepares `walk` to add items to `sink`, records into `records`.
void beginWalk(TreeWalk* walk, const WalkSink* sink, RecordStore* records);
// Every top-level window, in the platform's order (EnumWindows).
void walkDesktop(TreeWalk* walk);
// One top-level window: a Java window, or the Java windows inside a browser
// frame; any other window adds nothing.
void walkTopLevelWindow(TreeWalk* walk, HWND window);
// Gives back the walk's frame storage; the records stay with their store.
void endWalk(TreeWalk* walk);

// Enumeration callbacks; `extra` is the TreeWalk.
BOOL CALLBACK visitTopLevelWindow(HWND window, LPARAM extra);
BOOL CALLBACK visitChildWindow(HWND window, LPARAM extra);

// 1 when a Java window carries no accessible content of its own (one of six
// blank frame/panel/canvas chains), so the walk looks inside it instead.
// Every reference it obtains is given back before it returns.
int isEmptyShell(HWND window);

// Adds the component and its whole subtree below `parentItem`. Takes over
// `context` (the new record holds it). Iterative: the depth of a hierarchy
// costs heap, not stack.
void addSubtree(TreeWalk* walk, VmId vmId, ObjectRef context, NodeRecord* parent, HWND javaWindow,
                HTREEITEM parentItem);
