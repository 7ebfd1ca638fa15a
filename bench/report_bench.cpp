// Benchmark of the information report on a table of ROWS x COLUMNS cells
// served by the bridge simulator, against the floor: the same bridge calls
// made in a bare loop, in the same run, with the records on the heap.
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
    getAccessibleTableColumnHeader(vm, object, &s->header);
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
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    if (bindBridge() != 1) {
        fprintf(stderr, "report_bench: the bridge simulator cannot be bound\n");
        return 1;
    }
    LoadFixtureText load = reinterpret_cast<LoadFixtureText>(
        reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simLoadFixtureText")));
    LastError lastError =
        reinterpret_cast<LastError>(reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simLastError")));
    if (load == nullptr || lastError == nullptr) {
        fprintf(stderr, "report_bench: the bridge found is not the simulator\n");
        return 1;
    }
    // Cells the fixture does not list are made up by the simulator, so the
    // fixture stays small whatever the table's size.
    char fixture[512];
    snprintf(fixture, sizeof fixture,
             "{\"windows\": [{\"root\": {\"name\": \"Bench\", \"role\": \"frame\", \"children\": ["
             "{\"name\": \"Grid\", \"role\": \"table\", \"table\": {\"rows\": %d, \"columns\": %d, "
             "\"rowSelections\": [0, 1], \"columnHeader\": {\"rows\": 1, \"columns\": %d}}}]}}]}",
             rows, columns, columns);
    if (load(fixture) != 0) {
        char reason[256] = "";
        lastError(reason, sizeof reason);
        fprintf(stderr, "report_bench: fixture not loaded: %s\n", reason);
        return 1;
    }

    HWND window = CreateWindowExA(0, "Static", "bench", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) {
        fprintf(stderr, "report_bench: no window (is there a display?)\n");
        return 1;
    }
    SetPropA(window, "HalvaneSimWindow", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(1)));
    VmId vm = 0;
    ObjectRef root = 0;
    if (getAccessibleContextFromHWND(window, &vm, &root) != 1) {
        fprintf(stderr, "report_bench: the simulator does not see the window\n");
        return 1;
    }
    ObjectRef grid = getAccessibleChildFromContext(vm, root, 0);

    // The information window's 20480 bytes fill after the first hundred
    // cells; the large buffer holds the whole text, so every piece is
    // formatted and appended.
    const int kSmall = 20480;
    const int kLarge = 16 * 1024 * 1024;
    std::vector<char> small(kSmall);
    std::vector<char> large(kLarge);
    FloorStorage* storage = static_cast<FloorStorage*>(calloc(1, sizeof(FloorStorage)));

    // One warm-up of each, then rounds in which the three take turns at
    // going first, so that none of them always finds the caches warm.
    floorCalls(storage, vm, grid);
    reportContext(vm, grid, small.data(), kSmall);
    reportContext(vm, grid, large.data(), kLarge);
    std::vector<double> times[3];
    for (int i = 0; i < rounds; ++i) {
        for (int k = 0; k < 3; ++k) {
            int which = (i + k) % 3;
            double start = nowSeconds();
            if (which == 0)
                floorCalls(storage, vm, grid);
            else if (which == 1)
                reportContext(vm, grid, small.data(), kSmall);
            else
                reportContext(vm, grid, large.data(), kLarge);
            times[which].push_back(nowSeconds() - start);
        }
    }
    std::vector<double>& floorTimes = times[0];
    std::vector<double>& smallTimes = times[1];
    std::vector<double>& largeTimes = times[2];
    double floorTime = median(floorTimes);
    double smallTime = median(smallTimes);
    double largeTime = median(largeTimes);
    printf("report on a %d x %d table, median of %d rounds\n", rows, columns, rounds);
    printf("  bare bridge calls (floor):        %8.2f ms\n", floorTime * 1000.0);
    printf("  report, 20480-byte buffer:        %8.2f ms  ratio %.2f  (%zu bytes of text)\n", smallTime * 1000.0,
           smallTime / floorTime, strlen(small.data()));
    printf("  report, whole text in the buffer: %8.2f ms  ratio %.2f  (%zu bytes of text)\n", largeTime * 1000.0,
           largeTime / floorTime, strlen(large.data()));
    printf("  target: ratio at most 1.50\n");

    free(storage);
    releaseJavaObject(vm, grid);
    releaseJavaObject(vm, root);
    RemovePropA(window, "HalvaneSimWindow");
    DestroyWindow(window);
    unbindBridge();
    return 0;
}
