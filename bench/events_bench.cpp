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
// the events); after that flood, Save As of the list (each row's label and
// locator read through the bridge) while the prober asks again, and in one
// more flood of that size Select All and Copy of the whole list (each row's
// label read) while the prober asks. Exit code 0 when every check holds, 1
// otherwise.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "bench_support.h"
#include "bridge_binding.h"
#include "event_capture.h"
#include "event_monitor.h"
#include "inspector_main.h"
#include "inspector_state.h"
#include "inspector_tree.h"
#include "resource.h"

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

// A window whose components sit one to three levels deep. "flood" names one
// source; "spread" takes twelve in turn, more than a save remembers, so
// that each of its events costs the save a climb.
const char kFixture[] = R"({"windows": [{"title": "Flood", "root": {"name": "Orders", "role": "frame",
  "children": [{"id": "ok", "name": "OK", "role": "push button"},
    {"name": "Form", "role": "panel", "children": [
      {"id": "f1", "name": "One", "role": "text"}, {"id": "f2", "name": "Two", "role": "text"},
      {"id": "f3", "name": "Three", "role": "text"}, {"id": "f4", "name": "Four", "role": "text"},
      {"name": "Box", "role": "panel", "children": [
        {"id": "b1", "name": "Line", "role": "text"}, {"id": "b2", "name": "Line", "role": "text"},
        {"id": "b3", "name": "Line", "role": "text"}, {"id": "b4", "name": "Line", "role": "text"},
        {"id": "b5", "name": "Five", "role": "text"}, {"id": "b6", "name": "Six", "role": "text"},
        {"id": "b7", "name": "Seven", "role": "text"}]}]}]}}],
  "events": [{"name": "flood", "play": [{"event": "nameChange", "source": "ok", "old": "before", "new": "after"}]},
    {"name": "spread", "play": [
      {"event": "nameChange", "source": "ok", "old": "a", "new": "b"}, {"event": "nameChange", "source": "f1", "old": "a", "new": "b"},
      {"event": "nameChange", "source": "f2", "old": "a", "new": "b"}, {"event": "nameChange", "source": "f3", "old": "a", "new": "b"},
      {"event": "nameChange", "source": "f4", "old": "a", "new": "b"}, {"event": "nameChange", "source": "b1", "old": "a", "new": "b"},
      {"event": "nameChange", "source": "b2", "old": "a", "new": "b"}, {"event": "nameChange", "source": "b3", "old": "a", "new": "b"},
      {"event": "nameChange", "source": "b4", "old": "a", "new": "b"}, {"event": "nameChange", "source": "b5", "old": "a", "new": "b"},
      {"event": "nameChange", "source": "b6", "old": "a", "new": "b"}, {"event": "nameChange", "source": "b7", "old": "a", "new": "b"}]}]})";
const int kSpreadSources = 12;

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

// Stops the prober, answering the message it may be sending meanwhile: a
// thread that only waited would make that one miss.
void stopProbe(Probe* p, HANDLE prober) {
    InterlockedExchange(&p->stop, 1);
    while (MsgWaitForMultipleObjects(1, &prober, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(prober);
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
    // Save As of the list after the flood, when asked for.
    bool saved;
    double saveSeconds;
    long long saveCalls;
    long long saveBytes;
    DWORD saveSlowestMs;
    int saveMissed;
    int saveAnswered;
    double saveLongestDispatch;
    UINT saveLongestMessage;
    // Select All and Copy of the list after the flood, when asked for.
    bool copied;
    double selectAllSeconds;
    double copyCommandSeconds;   // the command itself, before the job's messages
    double copySeconds;          // from the command to the text on the clipboard
    long long copyCalls;
    long long copyChars;
    DWORD copySlowestMs;
    int copyMissed;
    int copyAnswered;
    double copyLongestDispatch;
    UINT copyLongestMessage;
};

enum AfterFlood { kNothingAfter, kSaveAfter, kCopyAfter };

// Dispatches one message and notes it when it took longer than any before.
void dispatchTimed(const MSG& message, double* longest, UINT* longestMessage) {
    double before = nowSeconds();
    DispatchMessageA(&message);
    double took = nowSeconds() - before;
    if (took > *longest) {
        *longest = took;
        if (longestMessage != nullptr)
            *longestMessage = message.message;
    }
}

// Save As of the list as it stands, while the prober asks again.
bool saveList(const Sim* sim, FloodResult* r) {
    const char path[] = "events_bench.jsonl";
    Probe p = {gInspector.mainWindow, 0, 0, 0, 0};
    HANDLE prober = CreateThread(nullptr, 0, probe, &p, 0, nullptr);
    long long callsBefore = totalCalls(sim);
    double start = nowSeconds();
    if (saveEventsTo(path) != 0)
        return false;
    while (eventMonitorSaving()) {
        MSG message;
        if (GetMessageA(&message, nullptr, 0, 0) <= 0)
            break;
        TranslateMessage(&message);
        dispatchTimed(message, &r->saveLongestDispatch, &r->saveLongestMessage);
    }
    r->saveSeconds = nowSeconds() - start;
    r->saveCalls = totalCalls(sim) - callsBefore;
    stopProbe(&p, prober);
    r->saveSlowestMs = p.slowestMs;
    r->saveMissed = p.missed;
    r->saveAnswered = p.answered;
    WIN32_FILE_ATTRIBUTE_DATA file = {};
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &file))
        r->saveBytes = (static_cast<long long>(file.nFileSizeHigh) << 32) | file.nFileSizeLow;
    DeleteFileA(path);
    r->saved = true;
    return r->saveBytes > 0;
}

// The clipboard's Unicode text, in characters; -1 when it holds none.
long long clipboardChars() {
    long long chars = -1;
    if (!OpenClipboard(nullptr))
        return chars;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const wchar_t* text = data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    if (text != nullptr) {
        chars = static_cast<long long>(wcsnlen(text, GlobalSize(data) / sizeof(wchar_t)));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return chars;
}

// Select All, then Copy of the list as it stands while the prober asks:
// Select All is the list view's own work, timed on its own.
bool copyList(const Sim* sim, FloodResult* r) {
    HWND monitor = eventMonitorWindow();
    // The list view takes the list's last rows a little later.
    HWND list = GetDlgItem(monitor, IDC_EVENT_LIST);
    for (double until = nowSeconds() + 2;
         SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) != gCapture.list.count && nowSeconds() < until;) {
        pump();
        Sleep(5);
    }
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    long long callsBefore = totalCalls(sim);
    double start = nowSeconds();
    SendMessageA(monitor, WM_COMMAND, IDM_EVENTS_SELECT_ALL, 0);
    double selected = nowSeconds();
    r->selectAllSeconds = selected - start;
    Probe p = {gInspector.mainWindow, 0, 0, 0, 0};
    HANDLE prober = CreateThread(nullptr, 0, probe, &p, 0, nullptr);
    SendMessageA(monitor, WM_COMMAND, IDM_EVENTS_COPY, 0);
    r->copyCommandSeconds = nowSeconds() - selected;
    while (eventMonitorCopying()) {
        MSG message;
        if (GetMessageA(&message, nullptr, 0, 0) <= 0)
            break;
        TranslateMessage(&message);
        dispatchTimed(message, &r->copyLongestDispatch, &r->copyLongestMessage);
    }
    r->copySeconds = nowSeconds() - selected;
    r->copyCalls = totalCalls(sim) - callsBefore;
    stopProbe(&p, prober);
    r->copySlowestMs = p.slowestMs;
    r->copyMissed = p.missed;
    r->copyAnswered = p.answered;
    r->copyChars = clipboardChars();
    r->copied = true;
    return r->copyChars > 0;
}

bool flood(const Sim* sim, const char* script, int events, AfterFlood after, FloodResult* r) {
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
    int repeat = strcmp(script, "spread") == 0 ? events / kSpreadSources : events;
    std::string command = std::string("{\"play\": \"") + script + "\", \"repeat\": " + std::to_string(repeat) + "}";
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
        dispatchTimed(message, &r->longestDispatch, &r->longestMessage);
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
    stopProbe(&p, prober);
    r->slowestMs = p.slowestMs;
    r->missed = p.missed;
    r->answered = p.answered;
    r->fired = sim->eventCounter(3) - firedBefore;
    r->listed = gCapture.list.count;
    r->dropped = gCapture.counters.dropped;
    if (after == kSaveAfter && !saveList(sim, r))
        return false;
    if (after == kCopyAfter && !copyList(sim, r))
        return false;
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
    if (r.copied) {
        printf("  Select All %.1f ms; Copy of the %lld rows: %.3f s (the command %.1f ms), %.2f bridge calls and %.1f us "
               "per row, %lld characters\n",
               r.selectAllSeconds * 1000, r.listed, r.copySeconds, r.copyCommandSeconds * 1000,
               static_cast<double>(r.copyCalls) / (r.listed > 0 ? r.listed : 1),
               r.copySeconds * 1e6 / (r.listed > 0 ? r.listed : 1), r.copyChars);
        printf("  meanwhile WM_NULL answered %d times, slowest %lu ms, %d over 100 ms; longest message %.1f ms (0x%x)\n",
               r.copyAnswered, static_cast<unsigned long>(r.copySlowestMs), r.copyMissed,
               r.copyLongestDispatch * 1000, r.copyLongestMessage);
    }
    if (!r.saved)
        return;
    printf("  Save As of the %lld rows: %.3f s, %.2f bridge calls and %.1f us per row, %.1f MB\n", r.listed,
           r.saveSeconds, static_cast<double>(r.saveCalls) / (r.listed > 0 ? r.listed : 1),
           r.saveSeconds * 1e6 / (r.listed > 0 ? r.listed : 1), r.saveBytes / 1048576.0);
    printf("  meanwhile WM_NULL answered %d times, slowest %lu ms, %d over 100 ms; longest message %.1f ms (0x%x)\n",
           r.saveAnswered, static_cast<unsigned long>(r.saveSlowestMs), r.saveMissed, r.saveLongestDispatch * 1000,
           r.saveLongestMessage);
}

bool holds(const FloodResult& r) {
    return r.missed == 0 && r.saveMissed == 0 && r.copyMissed == 0 && r.fired == r.listed + r.dropped && r.memoryGrowth < 16.0 * 1048576 &&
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
    // The simulator shows its window once it has taken its start-up message.
    HWND javaWindow = CreateWindowExA(0, "STATIC", "Flood", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      gInspector.instance, nullptr);
    SetPropA(javaWindow, "HalvaneSimWindow", reinterpret_cast<HANDLE>(1));
    if (waitForBridgeStart(10000) != 0) {
        fprintf(stderr, "events_bench: the simulator did not start\n");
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
    if (!flood(&sim, "flood", events, kNothingAfter, &fast))
        return 1;
    print("flood, 0 us per bridge call", events, fast);
    setBridgeLatency(kBenchLatencyMicroseconds);
    int fewer = events / 10 > kSpreadSources ? events / 10 : kSpreadSources;
    if (!flood(&sim, "flood", fewer, kSaveAfter, &slow))
        return 1;
    char title[120];
    snprintf(title, sizeof title, "flood, %d us per bridge call, then Save As", kBenchLatencyMicroseconds);
    print(title, fewer, slow);
    FloodResult spread;
    int spreadEvents = fewer / kSpreadSources * kSpreadSources;
    if (!flood(&sim, "spread", spreadEvents, kSaveAfter, &spread))
        return 1;
    snprintf(title, sizeof title, "flood of %d sources in turn, %d us per bridge call, then Save As", kSpreadSources,
             kBenchLatencyMicroseconds);
    print(title, spreadEvents, spread);
    FloodResult copy;
    if (!flood(&sim, "flood", fewer, kCopyAfter, &copy))
        return 1;
    snprintf(title, sizeof title, "flood, %d us per bridge call, then Select All and Copy", kBenchLatencyMicroseconds);
    print(title, fewer, copy);
    setBridgeLatency(0);
    bool ok = holds(fast) && holds(slow) && holds(spread) && holds(copy);
    printf("%s\n", ok ? "all checks hold" : "A CHECK FAILED");
    return ok ? 0 : 1;
}
