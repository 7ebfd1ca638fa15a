// Benchmark of the information report on a table of ROWS x COLUMNS cells
// served by the bridge simulator, against the floor: the same bridge calls
// made in a bare loop, in the same run, with the records on the heap. Then
// the inspector's case on a 100,000 x 20 table: the time and the bridge
// calls of one report into the information window's 20480 bytes. Both
// without and with the simulator's round-trip latency.
//
// Usage: report_bench.exe [ROWS COLUMNS [ROUNDS]]   (default 100 100 7)
// Needs build/sim next to its own folder and a display (the simulator names
// Java windows by a window property). Prints the figures; exit code 0, or 1
// when the simulator cannot be bound.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_support.h"
#include "bridge_binding.h"
#include "info_report.h"
#include "report_records.h"

namespace {

typedef int (*LoadFixtureText)(const char* json);
typedef int (*LastError)(char* buffer, int size);
typedef int (*CallCount)(const char* entry);
typedef void (*ResetCounters)();

struct Simulator {
    LoadFixtureText load;
    LastError lastError;
    CallCount callCount;
    ResetCounters resetCounters;
};

struct FloorStorage {
    ContextInfo info;
    VersionInfo version;
    VisibleChildren children;
    KeyBindings keys;
    IconSet icons;
    ActionSet actions;
    RelationSet relations;
    TableInfo table;
    TableInfo header;
    TableCellInfo cell;
    wchar_t name[1024];
};

void releaseTableRecord(VmId vm, const TableInfo* record) {
    for (ObjectRef ref : {record->caption, record->summary, record->accessibleContext, record->table}) {
        if (ref != 0)
            releaseJavaObject(vm, ref);
    }
}

void contextAndName(FloorStorage* s, VmId vm, ObjectRef ref) {
    if (getAccessibleContextInfo(vm, ref, &s->info))
        getVirtualAccessibleName(vm, ref, s->name, 1024);
}

// The bridge calls of a report on a table component without text, value or
// selection, in the report's order, and nothing else.
void floorCalls(FloorStorage* s, VmId vm, ObjectRef object) {
    getVersionInfo(vm, &s->version);
    if (!getAccessibleContextInfo(vm, object, &s->info))
        return;
    getVirtualAccessibleName(vm, object, s->name, 1024);
    ObjectRef top = getTopLevelObject(vm, object);
    if (top != 0) {
        contextAndName(s, vm, top);
        releaseJavaObject(vm, top);
    }
    ObjectRef parent = getAccessibleParentFromContext(vm, object);
    if (parent != 0) {
        contextAndName(s, vm, parent);
        releaseJavaObject(vm, parent);
    }
    if (getVisibleChildrenCount(vm, object) > 0 && getVisibleChildren(vm, object, 0, &s->children)) {
        for (int32_t i = 0; i < std::min(s->children.returnedCount, 256); ++i) {
            contextAndName(s, vm, s->children.children[i]);
            releaseJavaObject(vm, s->children.children[i]);
        }
    }
    getAccessibleKeyBindings(vm, object, &s->keys);
    getAccessibleIcons(vm, object, &s->icons);
    getAccessibleActions(vm, object, &s->actions);
    getAccessibleRelationSet(vm, object, &s->relations);
    if (getAccessibleTableInfo(vm, object, &s->table) != 1)
        return;
    ObjectRef t = s->table.table;
    getAccessibleTableRow(vm, t, 3);
    getAccessibleTableColumn(vm, t, 2);
    getAccessibleTableIndex(vm, t, 2, 3);
    for (int32_t r = 0; r < s->table.rowCount; ++r) {
        for (int32_t c = 0; c < s->table.columnCount; ++c) {
            if (!getAccessibleTableCellInfo(vm, t, r, c, &s->cell))
                continue;
            contextAndName(s, vm, s->cell.accessibleContext);
            releaseJavaObject(vm, s->cell.accessibleContext);
        }
    }
    memset(&s->header, 0, sizeof s->header);
    bool header = getAccessibleTableColumnHeader(vm, object, &s->header) != 0;
    int32_t selected = getAccessibleTableRowSelectionCount(vm, t);
    if (selected >= 0) {
        std::vector<int32_t> rows(selected > 0 ? selected : 1);
        getAccessibleTableRowSelections(vm, t, selected, rows.data());
    }
    for (int32_t n = 0; n < s->header.columnCount; ++n) {
        if (!getAccessibleTableCellInfo(vm, s->header.table, 0, n, &s->cell))
            continue;
        contextAndName(s, vm, s->cell.accessibleContext);
        releaseJavaObject(vm, s->cell.accessibleContext);
    }
    if (header)
        releaseTableRecord(vm, &s->header);
    releaseTableRecord(vm, &s->table);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The table component of a fresh fixture: a frame whose child 0 is a table
// of `rows` x `columns` cells with a column header. Cells the fixture does
// not list are made up by the simulator, so the fixture stays small.
struct Bench {
    HWND window;
    VmId vm;
    ObjectRef root;
    ObjectRef grid;
};

bool openTable(const Simulator* sim, int rows, int columns, Bench* bench) {
    char fixture[512];
    snprintf(fixture, sizeof fixture,
             "{\"windows\": [{\"root\": {\"name\": \"Bench\", \"role\": \"frame\", \"children\": ["
             "{\"name\": \"Grid\", \"role\": \"table\", \"table\": {\"rows\": %d, \"columns\": %d, "
             "\"rowSelections\": [0, 1], \"columnHeader\": {\"rows\": 1, \"columns\": %d}}}]}}]}",
             rows, columns, columns);
    if (sim->load(fixture) != 0) {
        char reason[256] = "";
        sim->lastError(reason, sizeof reason);
        fprintf(stderr, "report_bench: fixture not loaded: %s\n", reason);
        return false;
    }
    bench->window = CreateWindowExA(0, "Static", "bench", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
    if (bench->window == nullptr) {
        fprintf(stderr, "report_bench: no window (is there a display?)\n");
        return false;
    }
    SetPropA(bench->window, "HalvaneSimWindow", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(1)));
    if (getAccessibleContextFromHWND(bench->window, &bench->vm, &bench->root) != 1) {
        fprintf(stderr, "report_bench: the simulator does not see the window\n");
        return false;
    }
    bench->grid = getAccessibleChildFromContext(bench->vm, bench->root, 0);
    return bench->grid != 0;
}

void closeTable(Bench* bench) {
    releaseJavaObject(bench->vm, bench->grid);
    releaseJavaObject(bench->vm, bench->root);
    RemovePropA(bench->window, "HalvaneSimWindow");
    DestroyWindow(bench->window);
}

long long totalCalls(const Simulator* sim) {
    long long calls = 0;
    for (const char* name : kBridgeEntryNames)
        calls += sim->callCount(name);
    return calls;
}

// The report's own table against the floor, at one latency.
void compareWithFloor(const Bench* b, int rows, int columns, int rounds, int latency) {
    // The information window's 20480 bytes fill after the first hundred
    // cells; the large buffer holds the whole text, so every piece is
    // formatted and appended and every cell is asked for.
    const int kSmall = 20480;
    const int kLarge = 16 * 1024 * 1024;
    std::vector<char> small(kSmall);
    std::vector<char> large(kLarge);
    FloorStorage* storage = static_cast<FloorStorage*>(calloc(1, sizeof(FloorStorage)));

    // One warm-up of each, then rounds in which the three take turns at
    // going first, so that none of them always finds the caches warm.
    floorCalls(storage, b->vm, b->grid);
    reportContext(b->vm, b->grid, small.data(), kSmall);
    reportContext(b->vm, b->grid, large.data(), kLarge);
    std::vector<double> times[3];
    for (int i = 0; i < rounds; ++i) {
        for (int k = 0; k < 3; ++k) {
            int which = (i + k) % 3;
            double start = nowSeconds();
            if (which == 0)
                floorCalls(storage, b->vm, b->grid);
            else if (which == 1)
                reportContext(b->vm, b->grid, small.data(), kSmall);
            else
                reportContext(b->vm, b->grid, large.data(), kLarge);
            times[which].push_back(nowSeconds() - start);
        }
    }
    double floorTime = median(times[0]);
    double smallTime = median(times[1]);
    double largeTime = median(times[2]);
    printf("report on a %d x %d table, %d us per bridge call, median of %d rounds\n", rows, columns, latency, rounds);
    printf("  bare bridge calls (floor):        %9.2f ms\n", floorTime * 1000.0);
    printf("  report, whole text in the buffer: %9.2f ms  ratio %.2f  (%zu bytes of text)\n", largeTime * 1000.0,
           largeTime / floorTime, strlen(large.data()));
    printf("  report, 20480-byte buffer:        %9.2f ms  ratio %.2f  (%zu bytes of text; stops once full)\n",
           smallTime * 1000.0, smallTime / floorTime, strlen(small.data()));
    free(storage);
}

// The inspector's case: one report into 20480 bytes, its time and its calls
// against the lines of text it shows.
void inspectorCase(const Simulator* sim, const Bench* b, int rows, int columns, int rounds, int latency) {
    const int kSmall = 20480;
    std::vector<char> text(kSmall);
    std::vector<double> times;
    long long calls = 0;
    for (int i = 0; i < rounds; ++i) {
        sim->resetCounters();
        double start = nowSeconds();
        reportContext(b->vm, b->grid, text.data(), kSmall);
        times.push_back(nowSeconds() - start);
        calls = totalCalls(sim);
    }
    long long lines = 1;
    long long cellCalls = sim->callCount("getAccessibleTableCellInfo");
    for (const char* p = text.data(); *p != '\0'; ++p) {
        if (*p == '\n')
            ++lines;
    }
    printf("report on a %d x %d table, %d us per bridge call, 20480-byte buffer, median of %d rounds\n", rows,
           columns, latency, rounds);
    printf("  time %9.2f ms   bridge calls %lld (%lld cell calls)   lines shown %lld   calls per line %.2f\n",
           median(times) * 1000.0, calls, cellCalls, lines, static_cast<double>(calls) / static_cast<double>(lines));
}

}  // namespace

int main(int argc, char** argv) {
    int rows = argc > 2 ? atoi(argv[1]) : 100;
    int columns = argc > 2 ? atoi(argv[2]) : 100;
    int rounds = argc > 3 ? atoi(argv[3]) : 7;
    if (rows < 0 || columns < 0 || rounds < 1) {
        fprintf(stderr, "usage: report_bench.exe [ROWS COLUMNS [ROUNDS]]\n");
        return 2;
    }

    putSimulatorOnPath();
    if (bindBridge() != 1 || waitForBridgeStart(10000) != 0) {
        fprintf(stderr, "report_bench: the bridge simulator cannot be bound\n");
        return 1;
    }
    Simulator sim = {};
    sim.load = reinterpret_cast<LoadFixtureText>(
        reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simLoadFixtureText")));
    sim.lastError =
        reinterpret_cast<LastError>(reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simLastError")));
    sim.callCount =
        reinterpret_cast<CallCount>(reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simCallCount")));
    sim.resetCounters =
        reinterpret_cast<ResetCounters>(reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simResetCounters")));
    if (sim.load == nullptr || sim.lastError == nullptr || sim.callCount == nullptr || sim.resetCounters == nullptr ||
        setBridgeLatency(0) < 0) {
        fprintf(stderr, "report_bench: the bridge found is not the simulator\n");
        return 1;
    }

    // With the latency, every call of the floor and the whole text costs
    // 50 us: fewer rounds keep the run short.
    const int latencies[] = {0, kBenchLatencyMicroseconds};
    Bench bench = {};
    if (!openTable(&sim, rows, columns, &bench))
        return 1;
    for (int latency : latencies) {
        setBridgeLatency(latency);
        compareWithFloor(&bench, rows, columns, latency == 0 ? rounds : std::min(rounds, 3), latency);
    }
    setBridgeLatency(0);
    printf("  target: whole text at most 1.50 times the floor\n\n");
    closeTable(&bench);

    const int kBigRows = 100000;
    const int kBigColumns = 20;
    if (!openTable(&sim, kBigRows, kBigColumns, &bench))
        return 1;
    for (int latency : latencies) {
        setBridgeLatency(latency);
        inspectorCase(&sim, &bench, kBigRows, kBigColumns, rounds, latency);
    }
    setBridgeLatency(0);
    printf("  target: under 500 ms with 50 us per call, a few bridge calls per line shown\n");
    closeTable(&bench);
    unbindBridge();
    return 0;
}
