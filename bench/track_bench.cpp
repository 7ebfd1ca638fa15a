// Benchmark of Follow Focus: polling ticks on a Java window whose focus sits
// at a given depth, unchanged and moving at every tick between two
// components as deep as each other, against the floor of the same bridge
// calls in a bare loop.
//
// Usage: track_bench.exe [TICKS]   (default 10000)
// Needs build/sim next to its own folder and a display (the Java window
// must be the foreground window). Prints per depth the bridge calls of an
// unchanged tick and of a moving one, microseconds per moving tick, the
// references outstanding after the first 1,000 moving ticks and after the
// last, and process memory after the last against after the first 1,000
// (also the floor's), with the simulator told to forget the references
// given back every 100 ticks. Exit code 0, or 1 when the set-up fails.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "bridge_binding.h"
#include "inspector_main.h"
#include "tracking.h"
#include "inspector_tree.h"
#include "tree_walk.h"

namespace {

typedef int (*LoadFixtureText)(const char* json);
typedef int (*CountFn)();
typedef int (*CallCountFn)(const char* entry);

struct Sim {
    LoadFixtureText loadFixtureText;
    CountFn outstanding;
    CallCountFn callCount;
    CountFn dropReleased;
};

// The simulator remembers every reference it handed out; forgetting those
// given back every so often keeps its memory flat, so the process's memory
// shows the inspector's.
const int kDropEvery = 100;

template <typename F>
bool find(const char* name, F* slot) {
    *slot = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, name)));
    return *slot != nullptr;
}

long long totalCalls(const Sim* sim) {
    long long total = 0;
    for (const char* name : kBridgeEntryNames)
        total += sim->callCount(name);
    return total;
}

double memoryNow() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.PagefileUsage);
}

// A frame with two chains of `depth` levels below it (a sibling before each
// link, so that indexes are not all 0), ending in "a" and "b": the two
// components the focus moves between, `depth` + 1 levels below the root.
std::string fixture(int depth) {
    std::string chain[2];
    for (int side = 0; side < 2; ++side) {
        std::string id = side == 0 ? "a" : "b";
        std::string inner = "{\"id\":\"" + id + "\",\"name\":\"Focus " + id + "\",\"role\":\"text\"}";
        for (int level = depth - 1; level >= 0; --level)
            inner = "{\"name\":\"Level " + std::to_string(level) + "\",\"children\":[{\"name\":\"Sibling\"}," + inner +
                    "]}";
        chain[side] = inner;
    }
    return "{\"windows\":[{\"class\":\"SunAwtFrame\",\"title\":\"Track bench\",\"root\":{\"name\":\"Frame\","
           "\"role\":\"frame\",\"children\":[" +
           chain[0] + "," + chain[1] + "]},\"focus\":[\"a\",\"b\"]}]}";
}

void setFocus(HWND window, int entry) {
    SetPropA(window, "HalvaneSimFocus", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(entry)));
}

// The floor: the bridge calls that any follower must make at a moving tick.
// Is the foreground a Java window, what has the focus, is it the last one;
// then per level the parent and the context's index in it, and the check
// that the item found is the component; every reference given back.
struct Floor {
    ObjectRef last = 0;
    ContextInfo* info = nullptr;
};

void floorTick(Floor* floor, HWND window) {
    if (isJavaWindow(window) == 0)
        return;
    VmId vm = 0;
    ObjectRef focused = 0;
    if (getAccessibleContextWithFocus(window, &vm, &focused) == 0)
        return;
    if (floor->last != 0 && isSameObject(vm, focused, floor->last) != 0) {
        releaseJavaObject(vm, focused);
        return;
    }
    ObjectRef current = focused;
    for (;;) {
        ObjectRef parent = getAccessibleParentFromContext(vm, current);
        if (parent == 0)
            break;
        getAccessibleContextInfo(vm, current, floor->info);
        if (current != focused)
            releaseJavaObject(vm, current);
        current = parent;
    }
    if (current != focused)
        releaseJavaObject(vm, current);
    isSameObject(vm, focused, focused);
    if (floor->last != 0)
        releaseJavaObject(vm, floor->last);
    floor->last = focused;
}

}  // namespace

int main(int argc, char** argv) {
    int ticks = argc > 1 ? atoi(argv[1]) : 10000;
    if (ticks < 2000)
        ticks = 2000;
    putSimulatorOnPath();
    gInspector.instance = GetModuleHandleA(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    if (registerMainWindowClass(gInspector.instance) != 0 || createMainWindow(gInspector.instance) == nullptr ||
        (bindBridge() != 1 || waitForBridgeStart(10000) != 0)) {
        fprintf(stderr, "track_bench: cannot make the main window or bind the simulator\n");
        return 1;
    }
    Sim sim = {};
    if (!find("simLoadFixtureText", &sim.loadFixtureText) || !find("simOutstandingReferences", &sim.outstanding) ||
        !find("simCallCount", &sim.callCount) || !find("simDropReleased", &sim.dropReleased)) {
        fprintf(stderr, "track_bench: the bound bridge is not the simulator\n");
        return 1;
    }
    HWND javaWindow = CreateWindowExA(0, "STATIC", "Track bench", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                      nullptr, nullptr, nullptr);
    SetPropA(javaWindow, "HalvaneSimWindow", reinterpret_cast<HANDLE>(1));
    SetForegroundWindow(javaWindow);
    if (GetForegroundWindow() != javaWindow) {
        fprintf(stderr, "track_bench: the Java window could not be brought to the foreground\n");
        return 1;
    }
    ContextInfo* info = static_cast<ContextInfo*>(malloc(sizeof(ContextInfo)));
    gTrack.followFocus = true;

    printf("ticks %d; focus moves between two components DEPTH+1 levels below the window's root\n", ticks);
    printf("%6s %10s %10s %10s %10s %9s %9s %9s %9s\n", "depth", "unchanged", "moving", "us/tick", "floor us",
           "refs 1k", "refs end", "mem n/1k", "floor's");
    const int depths[] = {1, 10, 50, 200};
    for (int depth : depths) {
        if (sim.loadFixtureText(fixture(depth).c_str()) != 0) {
            fprintf(stderr, "track_bench: fixture for depth %d refused\n", depth);
            return 1;
        }
        refreshTree();
        treeRebuilt();

        // Unchanged: the focus stays on "a".
        setFocus(javaWindow, 1);
        pollOnce();
        long long before = totalCalls(&sim);
        const int unchangedTicks = 1000;
        for (int i = 0; i < unchangedTicks; ++i)
            pollOnce();
        double unchanged = static_cast<double>(totalCalls(&sim) - before) / unchangedTicks;

        // Moving at every tick.
        before = totalCalls(&sim);
        int refsFirst = 0;
        double memFirst = 0;
        double start = nowSeconds();
        for (int i = 0; i < ticks; ++i) {
            setFocus(javaWindow, 1 + (i + 1) % 2);
            pollOnce();
            if (i % kDropEvery == 0)
                sim.dropReleased();
            if (i == 999) {
                refsFirst = sim.outstanding();
                memFirst = memoryNow();
            }
        }
        double seconds = nowSeconds() - start;
        double moving = static_cast<double>(totalCalls(&sim) - before) / ticks;
        int refsLast = sim.outstanding();
        double memLast = memoryNow();

        // The floor, on the same fixture and window.
        Floor floor;
        floor.info = info;
        double floorFirst = 0;
        start = nowSeconds();
        for (int i = 0; i < ticks; ++i) {
            setFocus(javaWindow, 1 + (i + 1) % 2);
            floorTick(&floor, javaWindow);
            if (i % kDropEvery == 0)
                sim.dropReleased();
            if (i == 999)
                floorFirst = memoryNow();
        }
        double floorSeconds = nowSeconds() - start;
        double floorLast = memoryNow();
        if (floor.last != 0)
            releaseJavaObject(1, floor.last);

        printf("%6d %10.2f %10.2f %10.1f %10.1f %9d %9d %9.4f %9.4f\n", depth, unchanged, moving,
               seconds * 1e6 / ticks, floorSeconds * 1e6 / ticks, refsFirst, refsLast, memLast / memFirst,
               floorLast / floorFirst);
    }
    gTrack.followFocus = false;
    free(info);
    DestroyWindow(javaWindow);
    DestroyWindow(gInspector.mainWindow);
    unbindBridge();
    return 0;
}
