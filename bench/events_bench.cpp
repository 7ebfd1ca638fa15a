// Benchmark of the Event Monitor under a flood: the simulator plays EVENTS
// name changes (default 100,000) as fast as arbolens takes them, while a
// second thread asks the main window SendMessageTimeout(WM_NULL) every
// 10 ms with a 100 ms limit.
//
// Usage: events_bench.exe [EVENTS]
// Needs build/sim next to its own folder and a display. Prints the time of
// the flood, events per second, the slowest answer to WM_NULL and how many
// missed 100 ms, fired = listed + dropped, the monitor's own storage and the
// process's memory growth, references outstanding before the monitor was
// opened and after it closed, and the cost per event (bridge calls and
// microseconds), without latency and with 50 us per bridge call (a tenth of
// the events). Exit code 0 when every check holds, 1 otherwise.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "bench_support.h"
#include "bridge_binding.h"
#include "event_capture.h"
#include "event_monitor.h"
#include "inspector_main.h"
#include "inspector_state.h"
#include "inspector_tree.h"

namespace {

typedef int (*TextFn)(const char* text);
typedef int (*CountFn)();
typedef int (*CounterFn)(int what);
typedef int (*CallCountFn)(const char* entry);

struct Sim {
    TextFn loadFixtureText;
    TextFn playEvents;
    CounterFn eventCounter;
    CountFn outstanding;
    CallCountFn callCount;
    CountFn dropReleased;
    CounterFn forgetReleased;
};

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

const char kFixture[] = R"({"windows": [{"title": "Flood", "root": {"name": "Orders", "role": "frame",
  "children": [{"id": "ok", "name": "OK", "role": "push button"}]}}],
  "events": [{"name": "flood", "play": [{"event": "nameChange", "source": "ok", "old": "before", "new": "after"}]}]})";

// The prober: SendMessageTimeout(WM_NULL) every 10 ms until told to stop.
struct Probe {
    HWND window;
    volatile LONG stop;
    DWORD slowestMs;
    int answered;
    int missed;
};

DWORD WINAPI probe(void* parameter) {
    Probe* p = static_cast<Probe*>(parameter);
    while (InterlockedCompareExchange(&p->stop, 0, 0) == 0) {
        DWORD start = GetTickCount();
        DWORD_PTR result = 0;
        BOOL ok = SendMessageTimeoutA(p->window, WM_NULL, 0, 0, SMTO_NORMAL, 100, &result) != 0;
        DWORD took = GetTickCount() - start;
        if (ok && took <= 100)
            ++p->answered;
        else
            ++p->missed;
        if (took > p->slowestMs)
            p->slowestMs = took;
        Sleep(10);
    }
    return 0;
}

void pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

struct FloodResult {
    double seconds;
    long long fired;
    long long listed;
    long long dropped;
    long long calls;
    DWORD slowestMs;
    int missed;
    int answered;
    double memoryGrowth;
    size_t storage;
    int outstandingBefore;
    int outstandingAfter;
    double longestDispatch;   // the longest single message of the loop
    UINT longestMessage;
};

bool flood(const Sim* sim, int events, FloodResult* r) {
    *r = FloodResult();
    r->outstandingBefore = sim->outstanding();
    double memoryBefore = memoryNow();
    onEventMonitor(gInspector.mainWindow);
    if (eventMonitorWindow() == nullptr)
        return false;
    pump();
    Probe p = {gInspector.mainWindow, 0, 0, 0, 0};
    HANDLE prober = CreateThread(nullptr, 0, probe, &p, 0, nullptr);
    long long callsBefore = totalCalls(sim);
    long long firedBefore = sim->eventCounter(3);
    std::string command = "{\"play\": \"flood\", \"repeat\": " + std::to_string(events) + "}";
    double start = nowSeconds();
    if (sim->playEvents(command.c_str()) != 0)
        return false;
    double peak = 0;
    int rounds = 0;
    // Until the simulator has played all and the monitor has listed what came.
    while (sim->eventCounter(5) > 0 || gCapture.incoming.count > 0 || gCapture.notifyPosted) {
        MSG message;
        if (GetMessageA(&message, nullptr, 0, 0) <= 0)
            break;
        TranslateMessage(&message);
        double before = nowSeconds();
        DispatchMessageA(&message);
        double took = nowSeconds() - before;
        if (took > r->longestDispatch) {
            r->longestDispatch = took;
            r->longestMessage = message.message;
        }
        // The simulator's own record of references given back goes now and
        // then, so that the process's memory shows the inspector's.
        if (++rounds % 50 == 0) {
            sim->dropReleased();
            double m = memoryNow() - memoryBefore;
            if (m > peak)
                peak = m;
        }
    }
    r->seconds = nowSeconds() - start;
    r->calls = totalCalls(sim) - callsBefore;
    sim->dropReleased();
    double m = memoryNow() - memoryBefore;
    r->memoryGrowth = m > peak ? m : peak;
    r->storage = captureBytes();
    InterlockedExchange(&p.stop, 1);
    WaitForSingleObject(prober, INFINITE);
    CloseHandle(prober);
    r->slowestMs = p.slowestMs;
    r->missed = p.missed;
    r->answered = p.answered;
    r->fired = sim->eventCounter(3) - firedBefore;
    r->listed = gCapture.list.count;
    r->dropped = gCapture.counters.dropped;
    closeEventMonitor();
    pump();
    r->outstandingAfter = sim->outstanding();
    return true;
}

void print(const char* title, int events, const FloodResult& r) {
    printf("%s\n", title);
    printf("  %d events in %.3f s: %.0f events/s, %.2f us and %.2f bridge calls per event\n", events, r.seconds,
           events / (r.seconds > 0 ? r.seconds : 1e-9), r.seconds * 1e6 / events, static_cast<double>(r.calls) / events);
    printf("  WM_NULL answered %d times, slowest %lu ms, %d over 100 ms; longest message of the loop %.1f ms (0x%x)\n",
           r.answered, static_cast<unsigned long>(r.slowestMs), r.missed, r.longestDispatch * 1000,
           r.longestMessage);
    printf("  fired %lld = shown %lld + dropped %lld: %s\n", r.fired, r.listed, r.dropped,
           r.fired == r.listed + r.dropped ? "yes" : "NO");
    printf("  monitor storage %.1f MB, process memory growth %.1f MB (limit 16 MB)\n", r.storage / 1048576.0,
           r.memoryGrowth / 1048576.0);
    printf("  references outstanding before the monitor %d, after it closed %d\n", r.outstandingBefore,
           r.outstandingAfter);
}

bool holds(const FloodResult& r) {
    return r.missed == 0 && r.fired == r.listed + r.dropped && r.memoryGrowth < 16.0 * 1048576 &&
           r.storage < 16u * 1048576 && r.outstandingBefore == r.outstandingAfter;
}

}  // namespace

int main(int argc, char** argv) {
    int events = argc > 1 ? atoi(argv[1]) : 100000;
    if (events < 1)
        events = 100000;
    putSimulatorOnPath();
    gInspector.instance = GetModuleHandleA(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    if (registerMainWindowClass(gInspector.instance) != 0 || registerEventMonitorClass(gInspector.instance) != 0 ||
        createMainWindow(gInspector.instance) == nullptr || bindBridge() != 1) {
        fprintf(stderr, "events_bench: no main window or no simulator\n");
        return 1;
    }
    ShowWindow(gInspector.mainWindow, SW_SHOWNORMAL);
    Sim sim = {};
    if (!find("simLoadFixtureText", &sim.loadFixtureText) || !find("simPlayEvents", &sim.playEvents) ||
        !find("simEventCounter", &sim.eventCounter) || !find("simOutstandingReferences", &sim.outstanding) ||
        !find("simCallCount", &sim.callCount) || !find("simDropReleased", &sim.dropReleased) ||
        !find("simForgetReleased", &sim.forgetReleased) ||
        sim.loadFixtureText(kFixture) != 0) {
        fprintf(stderr, "events_bench: the simulator lacks its control functions or refused the fixture\n");
        return 1;
    }
    refreshTree();
    pump();
    // The simulator forgets what is given back, so that the process's
    // memory shows the inspector's.
    sim.dropReleased();
    sim.forgetReleased(1);
    FloodResult fast;
    FloodResult slow;
    if (!flood(&sim, events, &fast))
        return 1;
    print("flood, 0 us per bridge call", events, fast);
    setBridgeLatency(kBenchLatencyMicroseconds);
    int fewer = events / 10 > 0 ? events / 10 : 1;
    if (!flood(&sim, fewer, &slow))
        return 1;
    char title[80];
    snprintf(title, sizeof title, "flood, %d us per bridge call", kBenchLatencyMicroseconds);
    print(title, fewer, slow);
    setBridgeLatency(0);
    bool ok = holds(fast) && holds(slow);
    printf("%s\n", ok ? "all checks hold" : "A CHECK FAILED");
    return ok ? 0 : 1;
}
