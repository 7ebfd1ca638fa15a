// Benchmark of "Refresh Tree" on simulated trees of 1,000, 10,000 and
// 100,000 components, wide (one root and its children) and deep (chains
// 1,000 levels deep under one root), against the floor measured in the same
// run: the same bridge calls and one tree insertion per component in a bare
// loop, with the previous tree deleted and its references released. Then
// the same refreshes with a round trip of 50 us per bridge call, and the
// closing and exiting of trees of 150,000 items against their refresh.
//
// Usage: refresh_bench.exe [ROUNDS]   (default 10, at least 2)
// Needs build/sim next to its own folder and a display. Prints per case the
// time per component (best round), its ratio to the floor, the same ratio
// for the walk alone (without deleting the previous tree), the bridge calls
// per component of one refresh, the memory held and the peak per component,
// and the memory after the last round against after the first; then
// time(100k) / time(10k) per shape. With the latency: per case the refresh
// (best of 2 rounds, 1 at 100,000), its calls, and its ratio to
// 1.1 x calls x latency + the floor. Last, per shape of 150,000 items (wide,
// chains of 1,000, all but a chain of 511 at depth 512): building the tree
// into an empty tree view, refreshing it, closing the main window and
// File > Exit, each once, and close / refresh (also less the close of an
// empty window), Exit / refresh. "refresh_bench.exe close" runs only that
// table. Exit code 0, or 1 when the simulator cannot be bound.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "bridge_binding.h"
#include "inspector_main.h"
#include "inspector_tree.h"

namespace {

typedef int (*LoadFixtureText)(const char* json);
typedef int (*CountFn)();
typedef int (*CallCountFn)(const char* entry);
typedef void (*ResetFn)();

CallCountFn gCallCount;
ResetFn gResetCounters;

long long allCalls() {
    long long total = 0;
    for (const char* name : kBridgeEntryNames)
        total += gCallCount(name);
    return total;
}

// The previous tree deleted and the walk, as the bench times a refresh.
double timedRefresh(HWND treeView) {
    double start = nowSeconds();
    SendMessageA(treeView, WM_SETREDRAW, FALSE, 0);
    clearTree(treeView);
    refreshTree();
    return nowSeconds() - start;
}

// Private bytes of the process: now, and the peak so far.
void memoryNow(double* bytes, double* peak) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    *bytes = static_cast<double>(counters.PagefileUsage);
    *peak = static_cast<double>(counters.PeakPagefileUsage);
}

// The floor: what any refresh must do. Release the previous tree's
// references, delete its items, ask each top-level window, then per
// component one child lookup, one context read and one insertion with the
// same label; no records, no limits, no conversion rules.
struct Floor {
    std::vector<ObjectRef> held;
    std::vector<ObjectRef> stackRefs;
    std::vector<HTREEITEM> stackItems;
    std::vector<int> stackCounts;
    std::vector<int> stackNext;
    ContextInfo* info;
};

// Every top-level window is asked whether it is a Java window, as the walk
// does; the bench's own window is the one that is.
BOOL CALLBACK askEveryWindow(HWND window, LPARAM) {
    isJavaWindow(window);
    return TRUE;
}

void floorClear(Floor* floor, HWND treeView) {
    for (ObjectRef ref : floor->held)
        releaseJavaObject(1, ref);
    floor->held.clear();
    SendMessageA(treeView, WM_SETREDRAW, FALSE, 0);
    SendMessageA(treeView, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

void floorWalk(Floor* floor, HWND treeView, HWND javaWindow) {
    SendMessageA(treeView, WM_SETREDRAW, FALSE, 0);
    EnumWindows(askEveryWindow, 0);
    VmId vm = 0;
    ObjectRef root = 0;
    if (isJavaWindow(javaWindow) && getAccessibleContextFromHWND(javaWindow, &vm, &root) == 1) {
        auto visit = [&](ObjectRef ref, HTREEITEM parent) {
            floor->held.push_back(ref);
            if (!getAccessibleContextInfo(vm, ref, floor->info))
                return;
            // The same label as the walk's, "name [role]", in the plainest way.
            char label[1024];
            int length = WideCharToMultiByte(CP_ACP, 0, floor->info->name, -1, label, 900, "?", nullptr);
            length = length > 0 ? length - 1 : 0;
            label[length++] = ' ';
            label[length++] = '[';
            int role = WideCharToMultiByte(CP_ACP, 0, floor->info->role, -1, label + length, 100, "?", nullptr);
            length += role > 0 ? role - 1 : 0;
            label[length++] = ']';
            label[length] = '\0';
            TVINSERTSTRUCTA insert = {};
            insert.hParent = parent;
            insert.hInsertAfter = TVI_LAST;
            insert.item.mask = TVIF_TEXT | TVIF_PARAM;
            insert.item.pszText = label;
            HTREEITEM item = reinterpret_cast<HTREEITEM>(
                SendMessageA(treeView, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
            if (floor->info->childrenCount > 0) {
                floor->stackRefs.push_back(ref);
                floor->stackItems.push_back(item);
                floor->stackCounts.push_back(floor->info->childrenCount);
                floor->stackNext.push_back(0);
            }
        };
        visit(root, TVI_ROOT);
        while (!floor->stackRefs.empty()) {
            if (floor->stackNext.back() >= floor->stackCounts.back()) {
                floor->stackRefs.pop_back();
                floor->stackItems.pop_back();
                floor->stackCounts.pop_back();
                floor->stackNext.pop_back();
                continue;
            }
            int index = floor->stackNext.back()++;
            ObjectRef child = getAccessibleChildFromContext(vm, floor->stackRefs.back(), index);
            visit(child, floor->stackItems.back());
        }
    }
    SendMessageA(treeView, WM_SETREDRAW, TRUE, 0);
}

struct Case {
    const char* shape;
    int components;
};

std::string fixtureFor(const Case& c) {
    char json[512];
    if (strcmp(c.shape, "wide") == 0) {
        snprintf(json, sizeof json, R"({"windows":[{"root":{"generate":{"shape":"wide","width":%d}}}]})",
                 c.components - 1);
        return json;
    }
    // Deep: one root over chains of 1,000 levels.
    int chains = c.components / 1000;
    std::string children;
    for (int i = 0; i < chains; ++i)
        children += std::string(i > 0 ? "," : "") + R"({"generate":{"shape":"chain","depth":1000}})";
    return R"({"windows":[{"root":{"name":"Deep","children":[)" + children + "]}}]}";
}

int componentsOf(const Case& c) {
    return strcmp(c.shape, "wide") == 0 ? c.components : 1 + (c.components / 1000) * 1000;
}

// `levels` components nested one in the other, the first with `id` if any,
// the innermost holding `inner`.
std::string nested(int levels, const std::string& inner, const char* id) {
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += std::string("{") + (i == 0 && id ? std::string("\"id\":\"") + id + "\"," : "") +
                "\"name\":\"Level\",\"children\":[";
    text += inner;
    for (int i = 0; i < levels; ++i)
        text += "]}";
    return text;
}

// A chain of 510 levels whose last component holds one with `components` -
// 511 children, at depth 512. Fixtures nest at most 256 levels, so the chain
// is two halves joined by a reference; the second half is defined under a
// window that is not a Java window.
std::string manyAt512Fixture(int components) {
    char wide[128];
    snprintf(wide, sizeof wide, "{\"generate\":{\"shape\":\"wide\",\"width\":%d}}", components - 511);
    return "{\"windows\":[{\"root\":" + nested(255, "{\"ref\":\"second\"}", nullptr) +
           "},{\"java\":false,\"root\":" + nested(255, wide, "second") + "}]}";
}

// Drops what the main window's end left queued (its quit message).
void drainMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message != WM_QUIT)
            DispatchMessageA(&message);
    }
}

void showMainWindow() {
    ShowWindow(gInspector.mainWindow, SW_SHOWNOACTIVATE);
    SetWindowPos(gInspector.mainWindow, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateWindow(gInspector.mainWindow);
}

}  // namespace

int main(int argc, char** argv) {
    // "close" alone runs only the last table.
    bool closeOnly = argc > 1 && strcmp(argv[1], "close") == 0;
    int rounds = argc > 1 && !closeOnly ? atoi(argv[1]) : 10;
    if (rounds < 2)
        rounds = 2;
    putSimulatorOnPath();
    gInspector.instance = GetModuleHandleA(nullptr);
    if (registerMainWindowClass(gInspector.instance) != 0 || createMainWindow(gInspector.instance) == nullptr) {
        fprintf(stderr, "refresh_bench: no main window\n");
        return 1;
    }
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    if (bindBridge() != 1 || waitForBridgeStart(10000) != 0) {
        fprintf(stderr, "refresh_bench: the bridge simulator could not be bound (build/sim missing?)\n");
        return 1;
    }
    LoadFixtureText loadFixture = reinterpret_cast<LoadFixtureText>(
        reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simLoadFixtureText")));
    CountFn outstanding = reinterpret_cast<CountFn>(
        reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simOutstandingReferences")));
    gCallCount = reinterpret_cast<CallCountFn>(
        reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simCallCount")));
    gResetCounters = reinterpret_cast<ResetFn>(
        reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simResetCounters")));
    if (loadFixture == nullptr || outstanding == nullptr || gCallCount == nullptr || gResetCounters == nullptr ||
        setBridgeLatency(0) < 0) {
        fprintf(stderr, "refresh_bench: the bridge is not the simulator\n");
        return 1;
    }
    HWND javaWindow = CreateWindowExA(0, "STATIC", "bench", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      gInspector.instance, nullptr);
    SetPropA(javaWindow, "HalvaneSimWindow", reinterpret_cast<HANDLE>(1));
    HWND treeView = gInspector.treeView;
    Floor floor = {};
    floor.info = static_cast<ContextInfo*>(calloc(1, sizeof(ContextInfo)));

    const Case cases[] = {{"wide", 1000}, {"wide", 10000}, {"wide", 100000},
                          {"deep", 1000}, {"deep", 10000}, {"deep", 100000}};
    double perComponent[6] = {};
    double floorSeconds[6] = {};
    printf("No latency:\n");
    printf("%-5s %7s  %8s %8s %6s %6s %7s  %8s %8s  %8s %8s %8s\n", "shape", "comps", "us/comp", "floor", "ratio",
           "walk", "calls/c", "held B/c", "peak B/c", "mem n/1", "floor's", "own n/1");
    for (int k = 0; k < 6 && !closeOnly; ++k) {
        const Case& c = cases[k];
        int n = componentsOf(c);
        if (loadFixture(fixtureFor(c).c_str()) != 0) {
            fprintf(stderr, "refresh_bench: fixture rejected\n");
            return 1;
        }

        double floorBest = 1e30, floorWalkBest = 1e30, floorFirst = 0, floorLast = 0, ignored = 0;
        for (int r = 0; r < rounds; ++r) {
            double start = nowSeconds();
            floorClear(&floor, treeView);
            double cleared = nowSeconds();
            floorWalk(&floor, treeView, javaWindow);
            double end = nowSeconds();
            floorBest = end - start < floorBest ? end - start : floorBest;
            floorWalkBest = end - cleared < floorWalkBest ? end - cleared : floorWalkBest;
            memoryNow(r == 0 ? &floorFirst : &floorLast, &ignored);
        }
        floorClear(&floor, treeView);
        floor.held.shrink_to_fit();

        double before, peakBefore;
        memoryNow(&before, &peakBefore);
        double best = 1e30, walkBest = 1e30, afterFirst = 0, afterLast = 0, peak = 0;
        long long calls = 0;
        for (int r = 0; r < rounds; ++r) {
            if (r == rounds - 1)
                gResetCounters();
            // A refresh is the deletion of the previous tree and the walk;
            // they are timed apart, since deleting items costs the same in
            // both and, under Wine, most of the time for large trees.
            double start = nowSeconds();
            SendMessageA(treeView, WM_SETREDRAW, FALSE, 0);
            clearTree(treeView);
            double cleared = nowSeconds();
            refreshTree();
            double end = nowSeconds();
            best = end - start < best ? end - start : best;
            walkBest = end - cleared < walkBest ? end - cleared : walkBest;
            double now;
            memoryNow(&now, &peak);
            if (r == 0)
                afterFirst = now;
            afterLast = now;
        }
        calls = allCalls();
        floorSeconds[k] = floorBest;
        int items = static_cast<int>(SendMessageA(treeView, TVM_GETCOUNT, 0, 0));
        int refs = outstanding();
        clearTree(treeView);
        trimRecordStorage();
        double empty, ignoredPeak;
        memoryNow(&empty, &ignoredPeak);
        perComponent[k] = best / n;
        // Held: what the tree took, against the same process with it gone.
        // Peak: only known when this case set the process's peak.
        char peakText[32] = "-";
        if (peak > peakBefore)
            snprintf(peakText, sizeof peakText, "%.0f", (peak - empty) / n);
        // The simulator keeps every reference it ever handed out, so process
        // memory grows by its bookkeeping alone; the floor makes the same
        // calls, and its growth is taken off to give the inspector's own.
        double own = (afterLast - (floorLast - floorFirst)) / afterFirst;
        printf("%-5s %7d  %8.2f %8.2f %6.2f %6.2f %7.2f  %8.0f %8s  %8.4f %8.4f %8.4f%s\n", c.shape, n,
               best / n * 1e6, floorBest / n * 1e6, best / floorBest, walkBest / floorWalkBest,
               static_cast<double>(calls) / n, (afterLast - empty) / n,
               peakText, afterLast / afterFirst,
               floorLast / floorFirst, own,
               items == n && refs == n ? "" : "  (tree or references differ from the component count!)");
    }
    if (!closeOnly)
        printf("time(100k) / time(10k): wide %.2f, deep %.2f\n",
               perComponent[2] * 100000 / (perComponent[1] * 10000), perComponent[5] * 100001 / (perComponent[4] * 10001));

    // The same refreshes when every bridge call is a round trip: the wait
    // should be all they add.
    const double latency = kBenchLatencyMicroseconds * 1e-6;
    if (!closeOnly)
        printf("\nLatency %d us per bridge call:\n", kBenchLatencyMicroseconds);
    if (!closeOnly)
        printf("%-5s %7s  %9s %9s %9s %9s %6s\n", "shape", "comps", "refresh s", "calls", "calls*lat", "limit s",
           "ratio");
    setBridgeLatency(kBenchLatencyMicroseconds);
    for (int k = 0; k < 6 && !closeOnly; ++k) {
        const Case& c = cases[k];
        int n = componentsOf(c);
        loadFixture(fixtureFor(c).c_str());
        refreshTree();
        int latencyRounds = c.components >= 100000 ? 1 : 2;
        double best = 1e30;
        long long calls = 0;
        for (int r = 0; r < latencyRounds; ++r) {
            gResetCounters();
            double seconds = timedRefresh(treeView);
            best = seconds < best ? seconds : best;
            calls = allCalls();
        }
        clearTree(treeView);
        // The limit: 1.1 x calls x latency, plus the floor without latency.
        double limit = 1.1 * static_cast<double>(calls) * latency + floorSeconds[k];
        printf("%-5s %7d  %9.3f %9lld %9.3f %9.3f %6.3f\n", c.shape, n, best, calls,
               static_cast<double>(calls) * latency, limit, best / limit);
    }
    setBridgeLatency(0);
    trimRecordStorage();

    // Closing and exiting against refreshing, on trees of 150,000 items.
    struct BigCase {
        const char* shape;
        std::string fixture;
    } big[] = {
        // First: what closing a shown window costs whatever its tree (under
        // Wine without a window manager, a wait of about two seconds).
        {"empty", R"({"windows":[]})"},
        {"wide", R"({"windows":[{"root":{"generate":{"shape":"wide","width":149999}}}]})"},
        {"chains", fixtureFor({"deep", 150000})},
        {"at 512", manyAt512Fixture(150000)},
    };
    double emptyClose = 0;
    printf("\nClose and Exit, 150,000 items, window shown:\n");
    printf("%-7s %7s  %8s %9s %8s %8s  %8s %8s %8s\n", "shape", "items", "build s", "refresh s", "close s",
           "exit s", "close/r", "net/r", "exit/r");
    for (const BigCase& b : big) {
        showMainWindow();
        if (loadFixture(b.fixture.c_str()) != 0) {
            fprintf(stderr, "refresh_bench: fixture rejected\n");
            return 1;
        }
        treeView = gInspector.treeView;
        double start = nowSeconds();
        refreshTree();
        double build = nowSeconds() - start;
        int items = static_cast<int>(SendMessageA(treeView, TVM_GETCOUNT, 0, 0));
        double refresh = timedRefresh(treeView);

        // Closing: the default processing destroys the window and its tree.
        start = nowSeconds();
        SendMessageA(gInspector.mainWindow, WM_CLOSE, 0, 0);
        double close = nowSeconds() - start;
        drainMessages();
        if (createMainWindow(gInspector.instance) == nullptr) {
            fprintf(stderr, "refresh_bench: no main window\n");
            return 1;
        }
        showMainWindow();
        treeView = gInspector.treeView;
        refreshTree();

        // File > Exit, then what the inspector does once its loop has ended.
        start = nowSeconds();
        SendMessageA(gInspector.mainWindow, WM_COMMAND, 10103, 0);
        shutDownInspector();
        double exit = nowSeconds() - start;
        drainMessages();
        if (items == 0) {
            emptyClose = close;
            printf("%-7s %7d  %8.3f %9.3f %8.3f %8.3f\n", b.shape, items, build, refresh, close, exit);
            continue;
        }
        // net: the close less what closing the empty window cost.
        printf("%-7s %7d  %8.3f %9.3f %8.3f %8.3f  %8.2f %8.2f %8.2f%s\n", b.shape, items, build, refresh, close,
               exit, close / refresh, (close - emptyClose) / refresh, exit / refresh,
               outstanding() == 0 ? "" : "  (references left!)");
    }
    return 0;
}
