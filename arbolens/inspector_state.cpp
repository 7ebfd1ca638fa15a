#include "inspector_state.h"

InspectorState gInspector = {};

namespace {

// The busy guard's state (inspectorBusy).
struct BusyState {
    int depth;            // refreshes and reports running, nested or not
    bool closePending;    // the main window was closed meanwhile
    int deferred[8];      // commands put off meanwhile, each once
    int deferredCount;
    bool exiting;         // File > Exit chosen, the shutdown not yet done
};

BusyState gBusy = {};

RecordStore gRecords = {};

}  // namespace

int inspectorBusy() {
    return gBusy.depth > 0;
}

void beginBusy() {
    ++gBusy.depth;
}

void endBusy() {
    if (gBusy.depth > 1) {
        --gBusy.depth;
        return;
    }
    // Still busy while the records go: their releases can let messages in.
    if (gInspector.treeView == nullptr)
        freeAllRecords();
    gBusy.depth = 0;
    HWND mainWindow = gInspector.mainWindow;
    int count = gBusy.deferredCount;
    gBusy.deferredCount = 0;
    if (gBusy.closePending) {
        gBusy.closePending = false;
        if (mainWindow != nullptr)
            PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        return;
    }
    // Posted, not run here: they start from the loop, each as if chosen now.
    for (int i = 0; i < count && mainWindow != nullptr; ++i)
        PostMessageA(mainWindow, WM_COMMAND, static_cast<WPARAM>(gBusy.deferred[i]), 0);
}

int busyDepth() {
    return gBusy.depth;
}

void abandonJobsAbove(int depth) {
    if (depth < 0)
        depth = 0;
    if (gBusy.depth <= depth)
        return;
    gBusy.depth = depth + 1;
    endBusy();
}

void deferCommand(int id) {
    for (int i = 0; i < gBusy.deferredCount; ++i) {
        if (gBusy.deferred[i] == id)
            return;
    }
    if (gBusy.deferredCount < static_cast<int>(sizeof gBusy.deferred / sizeof gBusy.deferred[0]))
        gBusy.deferred[gBusy.deferredCount++] = id;
}

void deferClose() {
    gBusy.closePending = true;
}

void dropDeferredCommands() {
    gBusy.deferredCount = 0;
}

void dropDeferredWork() {
    gBusy.closePending = false;
    gBusy.deferredCount = 0;
}

RecordStore* treeRecords() {
    return &gRecords;
}

void beginExit() {
    gBusy.exiting = true;
    dropDeferredCommands();
}

bool inspectorExiting() {
    return gBusy.exiting;
}

void endExit() {
    gBusy.exiting = false;
}

int liveRecordCount() {
    return gRecords.count;
}

void freeAllRecords() {
    gInspector.selectedNode = nullptr;
    gInspector.popupNode = nullptr;
    releaseRecords(&gRecords);
}

void trimRecordStorage() {
    // A job may still be walking the records' chunks.
    if (inspectorBusy())
        return;
    trimRecords(&gRecords);
}
