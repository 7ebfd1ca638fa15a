// Benchmark of the accessibility check on simulated trees of about 100,000
// components: bridge calls per component, memory the check holds per
// component, and the time of the check (in process, and the real
// arbocheck.exe from start to exit) against arbolens's "Refresh Tree" of the
// same tree.
//
// Usage: check_bench.exe [ROUNDS]   (default 3)
//        check_bench.exe scale [ROUNDS]: arbocheck.exe on chains of 2,000 and
//        20,000 levels and 100,000 components with a few findings, and on a
//        chain of 2,000 with a finding on every level: time, peak memory,
//        output size and memory held per component.
// Needs build/sim and build/bin next to its own folder and a display.
// Prints per case: components, bridge calls per component (every entry the
// simulator counted during one in-process check), the check's own memory at
// its peak per component (measured in a fresh process, the simulator's record
// of the references it handed out taken off), the best time of the check in
// process, of the real arbocheck.exe from start to exit, and of "Refresh
// Tree" on the same tree, and exe / refresh; then the program's start-up
// alone. Exit code 0, or 1 when the simulator cannot be bound.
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
#include "check_tree.h"
#include "headless_check.h"
#include "inspector_main.h"
#include "inspector_tree.h"

namespace {

typedef int (*LoadFixture)(const char* path);
typedef int (*CallCount)(const char* entry);
typedef unsigned (*FixtureTag)();
typedef int (*CountRefs)();

struct Simulator {
    LoadFixture load;
    CallCount callCount;
    FixtureTag tag;
};

double privateBytes(double* peak) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    if (peak != nullptr)
        *peak = static_cast<double>(counters.PeakPagefileUsage);
    return static_cast<double>(counters.PagefileUsage);
}

long long bridgeCalls(const Simulator* sim) {
    long long total = 0;
    for (const char* name : kBridgeEntryNames)
        total += sim->callCount(name);
    return total;
}

struct Case {
    const char* name;
    const char* fixture;
};

// Components as a user's windows have them: every one showing and
// focusable; the buttons need their actions read too (one call more each).
const Case kCases[] = {
    {"panels, 10 x 6 levels",
     R"({"windows":[{"root":{"generate":{"shape":"tree","branching":10,"depth":6,
         "template":{"states":"enabled,focusable,visible,showing","bounds":[0,0,100,20]}}}}]})"},
    {"buttons, 10 x 6 levels",
     R"({"windows":[{"root":{"generate":{"shape":"tree","branching":10,"depth":6,"role":"push button",
         "template":{"role":"push button","states":"enabled,focusable,visible,showing","actions":["click"],
                     "bounds":[0,0,100,20]}}}}]})"},
    {"wide, 100,000 children",
     R"({"windows":[{"root":{"generate":{"shape":"wide","width":99999,
         "template":{"states":"enabled,focusable,visible,showing","bounds":[0,0,100,20]}}}}]})"},
};

std::wstring folderOfProgram() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// The real arbocheck.exe on the same desktop, from start to exit; -1 on failure.
double runArbocheck(const std::wstring& fixture, const std::wstring& output, DWORD* exitCode) {
    std::wstring exe = folderOfProgram() + L"\\..\\bin\\arbocheck.exe";
    std::wstring line = L"\"" + exe + L"\" /out \"" + output + L"\"";
    SetEnvironmentVariableW(L"HALVANE_SIM_FIXTURE", fixture.c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    double start = nowSeconds();
    BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                  &process);
    SetEnvironmentVariableW(L"HALVANE_SIM_FIXTURE", nullptr);
    if (!started)
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    double elapsed = nowSeconds() - start;
    GetExitCodeProcess(process.hProcess, exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return elapsed;
}

// The simulator keeps a record of every reference it ever handed out, so
// the process grows by that alone. A bare walk that holds nothing but its
// open path gives that growth per reference.
double simulatorBytesPerReference(HWND javaWindow, CountRefs issued) {
    VmId vm = 0;
    ObjectRef root = 0;
    if (getAccessibleContextFromHWND(javaWindow, &vm, &root) != 1)
        return 0;
    static ContextInfo info;
    struct Open {
        ObjectRef ref;
        int count;
        int next;
    };
    std::vector<Open> path;
    path.reserve(64);
    int before = issued();
    double bytesBefore = privateBytes(nullptr);
    auto visit = [&](ObjectRef ref) {
        if (getAccessibleContextInfo(vm, ref, &info) != 0 && info.childrenCount > 0)
            path.push_back({ref, info.childrenCount, 0});
        else
            releaseJavaObject(vm, ref);
    };
    visit(root);
    while (!path.empty()) {
        Open& top = path.back();
        if (top.next >= top.count) {
            releaseJavaObject(vm, top.ref);
            path.pop_back();
            continue;
        }
        ObjectRef child = getAccessibleChildFromContext(vm, top.ref, top.next++);
        visit(child);
    }
    int references = issued() - before;
    return references > 0 ? (privateBytes(nullptr) - bytesBefore) / references : 0;
}

// In a fresh process (nothing freed and cached before it): the check's own
// memory at its peak per component, written to `resultPath`.
int measureMemory(const char* fixturePath, const char* resultPath) {
    putSimulatorOnPath();
    if (bindBridge() != 1 || waitForBridgeStart(10000) != 0)
        return 1;
    LoadFixture load =
        reinterpret_cast<LoadFixture>(reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simLoadFixture")));
    CountRefs issued =
        reinterpret_cast<CountRefs>(reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simReferencesIssued")));
    if (load == nullptr || issued == nullptr || load(fixturePath) != 0)
        return 1;
    HWND javaWindow = CreateWindowExA(0, "STATIC", "check bench", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
    SetPropA(javaWindow, "HalvaneSimWindow", reinterpret_cast<HANDLE>(1));
    double perReference = simulatorBytesPerReference(javaWindow, issued);
    HeadlessOptions options = {false, L"", false, defaultCheckChoice()};
    CheckReport report;
    int referencesBefore = issued();
    double before = privateBytes(nullptr);
    runHeadlessCheck(&options, &report);
    double peak = 0;
    privateBytes(&peak);
    double simulator = perReference * (issued() - referencesBefore);
    double held = (peak - before - simulator) / static_cast<double>(report.components);
    FILE* file = fopen(resultPath, "w");
    if (file == nullptr)
        return 1;
    fprintf(file, "%.1f %.1f\n", held, perReference);
    fclose(file);
    return 0;
}

// The same program with --memory, for one fixture; false when it failed.
bool memoryInFreshProcess(const std::string& fixturePath, const std::string& resultPath, double* held,
                          double* perReference) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" --memory \"" +
                        std::wstring(fixturePath.begin(), fixturePath.end()) + L"\" \"" +
                        std::wstring(resultPath.begin(), resultPath.end()) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    FILE* file = fopen(resultPath.c_str(), "r");
    bool read = code == 0 && file != nullptr && fscanf(file, "%lf %lf", held, perReference) == 2;
    if (!read)
        fprintf(stderr, "check_bench: the memory run failed (exit code %lu)\n", static_cast<unsigned long>(code));
    if (file != nullptr)
        fclose(file);
    DeleteFileA(resultPath.c_str());
    return read;
}

// The real arbocheck.exe with `arguments`, from start to exit: its time, and
// its peak private bytes (the simulator's bookkeeping inside it included);
// false on failure.
bool runMeasured(const std::wstring& fixture, const std::wstring& arguments, double* seconds, double* peak,
                 DWORD* exitCode) {
    std::wstring exe = folderOfProgram() + L"\\..\\bin\\arbocheck.exe";
    std::wstring line = L"\"" + exe + L"\" " + arguments;
    SetEnvironmentVariableW(L"HALVANE_SIM_FIXTURE", fixture.c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    double start = nowSeconds();
    BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                  &process);
    SetEnvironmentVariableW(L"HALVANE_SIM_FIXTURE", nullptr);
    if (!started)
        return false;
    // Wine keeps no counters for a process that has ended: they are read
    // while it runs, every few milliseconds, and the highest kept.
    *peak = 0;
    for (;;) {
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof counters;
        if (GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters)) {
            double seen = static_cast<double>(counters.PeakPagefileUsage > counters.PagefileUsage
                                                  ? counters.PeakPagefileUsage
                                                  : counters.PagefileUsage);
            *peak = seen > *peak ? seen : *peak;
        }
        if (WaitForSingleObject(process.hProcess, 2) != WAIT_TIMEOUT)
            break;
    }
    *seconds = nowSeconds() - start;
    GetExitCodeProcess(process.hProcess, exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

long long fileBytes(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Deep and wide trees with findings on a few components, and a chain with
// a finding on every level: arbocheck's time and memory against the size
// of the tree, and against the size of its output.
int scaleTable(LoadFixture load, FixtureTag tag, HWND javaWindow, const std::string& fixturePath,
               const std::string& outputPath, int rounds) {
    // bounds-empty looks at controls only: every node a check box (a node's
    // role is the generator's), the flawed ones of no size.
    const char kPlain[] = R"("role":"check box","template":{"actions":["click"],)"
                          R"("states":"enabled,focusable,visible,showing","bounds":[0,0,100,20]})";
    const char kFlawed[] =
        R"({"actions":["click"],"states":"enabled,focusable,visible,showing","bounds":[0,0,0,0]})";
    struct ScaleCase {
        const char* name;
        const char* shape;
        int size;
        int flawEvery;  // a bounds-empty finding on every this many components
        long long components;
    } cases[] = {
        {"chain 2,000, 4 findings", "\"shape\":\"chain\",\"depth\"", 2000, 500, 2000},
        {"chain 20,000, 4 findings", "\"shape\":\"chain\",\"depth\"", 20000, 5000, 20000},
        {"wide 100,000, 4 findings", "\"shape\":\"wide\",\"width\"", 99999, 25000, 100000},
        {"chain 2,000, every level", "\"shape\":\"chain\",\"depth\"", 2000, 1, 2000},
    };
    struct Row {
        double seconds, peak, held;
        long long output, components;
    };
    std::vector<Row> rows;
    printf("arbocheck /format json on large trees, best of %d (peak: the process's private bytes, the "
           "simulator's records included)\n", rounds);
    printf("%-26s %8s %9s %10s %12s %10s %9s\n", "case", "comps", "exe s", "peak MB", "output MB", "held B/c",
           "exit");
    for (const ScaleCase& c : cases) {
        char fixture[1024];
        snprintf(fixture, sizeof fixture,
                 R"({"windows":[{"root":{"generate":{%s:%d,%s,"variant":{"every":%d,"template":%s}}}}]})", c.shape,
                 c.size, kPlain, c.flawEvery, kFlawed);
        FILE* file = fopen(fixturePath.c_str(), "wb");
        if (file == nullptr)
            return 1;
        fputs(fixture, file);
        fclose(file);
        if (load(fixturePath.c_str()) != 0) {
            fprintf(stderr, "check_bench: fixture rejected\n");
            return 1;
        }
        Row row = {1e30, 0, -1, 0, c.components};
        RemovePropA(javaWindow, "HalvaneSimFixture");
        double perReference = 0;
        if (!memoryInFreshProcess(fixturePath, fixturePath + ".memory", &row.held, &perReference))
            row.held = -1;
        SetPropA(javaWindow, "HalvaneSimFixture", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(tag())));
        DWORD exitCode = 0;
        for (int r = 0; r < rounds; ++r) {
            double seconds = 0;
            double peak = 0;
            std::wstring arguments = L"/format json /out \"" + std::wstring(outputPath.begin(), outputPath.end()) +
                                     L"\"";
            if (!runMeasured(std::wstring(fixturePath.begin(), fixturePath.end()), arguments, &seconds, &peak,
                             &exitCode))
                return 1;
            row.seconds = seconds < row.seconds ? seconds : row.seconds;
            row.peak = peak > row.peak ? peak : row.peak;
        }
        row.output = fileBytes(outputPath);
        rows.push_back(row);
        printf("%-26s %8lld %9.3f %10.1f %12.2f %10.0f %9lu\n", c.name, row.components, row.seconds,
               row.peak / 1048576.0, row.output / 1048576.0, row.held, static_cast<unsigned long>(exitCode));
    }
    // The check window's data over arbolens's own tree: the check of chains
    // with a finding on every level, and every row's path built once (what
    // the list shows, sorts and copies).
    printf("arbolens's check over its tree, a finding on every level:\n");
    printf("%-26s %8s %9s %9s %12s %10s\n", "case", "rows", "check s", "paths s", "paths MB", "held B/c");
    for (int depth : {2000, 4000, 8000}) {
        char fixture[512];
        snprintf(fixture, sizeof fixture, R"({"windows":[{"root":{"generate":{"shape":"chain","depth":%d,%s,)"
                 R"("variant":{"every":1,"template":%s}}}}]})", depth, kPlain, kFlawed);
        FILE* file = fopen(fixturePath.c_str(), "wb");
        if (file == nullptr)
            return 1;
        fputs(fixture, file);
        fclose(file);
        if (load(fixturePath.c_str()) != 0)
            return 1;
        SetPropA(javaWindow, "HalvaneSimFixture", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(tag())));
        refreshTree();
        double before = privateBytes(nullptr);
        double start = nowSeconds();
        TreeCheck check;
        checkTreeItems(gInspector.treeView, nullptr, &check);
        double checked = nowSeconds() - start;
        double peak = 0;
        privateBytes(&peak);
        double held = (privateBytes(nullptr) - before) / depth;
        start = nowSeconds();
        double pathBytes = 0;
        for (const CheckRow& row : check.rows)
            pathBytes += static_cast<double>(checkRowPath(&check, &row).size());
        double paths = nowSeconds() - start;
        char name[64];
        snprintf(name, sizeof name, "chain %d", depth);
        printf("%-26s %8zu %9.3f %9.3f %12.1f %10.0f\n", name, check.rows.size(), checked, paths,
               pathBytes / 1048576.0, held);
        clearTree(gInspector.treeView);
        trimRecordStorage();
    }
    printf("chain 20,000 / chain 2,000: time %.2fx, peak memory %.2fx (target: at most 12x)\n",
           rows[1].seconds / rows[0].seconds, rows[1].peak / rows[0].peak);
    printf("held per component: at most %.0f bytes (target: at most 400)\n",
           rows[0].held > rows[1].held ? (rows[0].held > rows[2].held ? rows[0].held : rows[2].held)
                                       : (rows[1].held > rows[2].held ? rows[1].held : rows[2].held));
    double limit = 3.0 * static_cast<double>(rows[3].output) + 150.0 * 1048576.0;
    printf("a finding on every one of 2,000 levels: peak %.1f MB against 3 x output + 150 MB = %.1f MB "
           "(ratio %.2f, target at most 1)\n",
           rows[3].peak / 1048576.0, limit / 1048576.0, rows[3].peak / limit);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "--memory") == 0)
        return measureMemory(argv[2], argv[3]);
    bool scale = argc > 1 && strcmp(argv[1], "scale") == 0;
    int rounds = argc > (scale ? 2 : 1) ? atoi(argv[scale ? 2 : 1]) : 3;
    if (rounds < 1)
        rounds = 1;
    putSimulatorOnPath();
    gInspector.instance = GetModuleHandleA(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    if (registerMainWindowClass(gInspector.instance) != 0 || createMainWindow(gInspector.instance) == nullptr) {
        fprintf(stderr, "check_bench: no main window\n");
        return 1;
    }
    if (bindBridge() != 1 || waitForBridgeStart(10000) != 0) {
        fprintf(stderr, "check_bench: the bridge simulator could not be bound (build/sim missing?)\n");
        return 1;
    }
    Simulator sim = {
        reinterpret_cast<LoadFixture>(reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simLoadFixture"))),
        reinterpret_cast<CallCount>(reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simCallCount"))),
        reinterpret_cast<FixtureTag>(reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simFixtureTag")))};
    if (sim.load == nullptr || sim.callCount == nullptr || sim.tag == nullptr) {
        fprintf(stderr, "check_bench: the bridge is not the simulator\n");
        return 1;
    }
    HWND javaWindow = CreateWindowExA(0, "STATIC", "check bench", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      gInspector.instance, nullptr);
    SetPropA(javaWindow, "HalvaneSimWindow", reinterpret_cast<HANDLE>(1));
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    std::string fixturePath = std::string(temp) + "check-bench-fixture.json";
    std::string outputPath = std::string(temp) + "check-bench-output.txt";
    if (scale) {
        int result = scaleTable(sim.load, sim.tag, javaWindow, fixturePath, outputPath, rounds);
        DeleteFileA(fixturePath.c_str());
        DeleteFileA(outputPath.c_str());
        return result;
    }

    struct Figures {
        long long components;
        double calls, held, check, exe, refresh;
        DWORD exitCode;
    };
    std::vector<Figures> figures;
    printf("%-24s %7s  %9s  %8s  %9s %9s %9s %6s\n", "case", "comps", "calls/c", "held B/c", "check s", "exe s",
           "refresh s", "exe/refresh");
    for (const Case& c : kCases) {
        FILE* file = fopen(fixturePath.c_str(), "wb");
        if (file == nullptr)
            return 1;
        fputs(c.fixture, file);
        fclose(file);
        if (sim.load(fixturePath.c_str()) != 0) {
            fprintf(stderr, "check_bench: fixture rejected\n");
            return 1;
        }
        SetPropA(javaWindow, "HalvaneSimFixture", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(sim.tag())));
        Figures f = {};
        f.check = 1e30;
        f.held = -1;
        for (int r = 0; r < rounds; ++r) {
            HeadlessOptions options = {false, L"", false, defaultCheckChoice()};
            CheckReport report;
            long long callsBefore = bridgeCalls(&sim);
            double start = nowSeconds();
            runHeadlessCheck(&options, &report);
            double elapsed = nowSeconds() - start;
            f.components = report.components;
            f.calls = static_cast<double>(bridgeCalls(&sim) - callsBefore) / static_cast<double>(report.components);
            f.check = elapsed < f.check ? elapsed : f.check;
        }
        double perReference = 0;
        // The fresh process walks its own window only.
        RemovePropA(javaWindow, "HalvaneSimFixture");
        if (!memoryInFreshProcess(fixturePath, std::string(temp) + "check-bench-memory.txt", &f.held, &perReference))
            f.held = -1e9;
        SetPropA(javaWindow, "HalvaneSimFixture", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(sim.tag())));
        f.exe = 1e30;
        for (int r = 0; r < rounds; ++r) {
            double elapsed = runArbocheck(std::wstring(fixturePath.begin(), fixturePath.end()),
                                          std::wstring(outputPath.begin(), outputPath.end()), &f.exitCode);
            f.exe = elapsed >= 0 && elapsed < f.exe ? elapsed : f.exe;
        }
        figures.push_back(f);
    }
    for (size_t k = 0; k < figures.size(); ++k) {
        Figures& f = figures[k];
        FILE* file = fopen(fixturePath.c_str(), "wb");
        fputs(kCases[k].fixture, file);
        fclose(file);
        sim.load(fixturePath.c_str());
        SetPropA(javaWindow, "HalvaneSimFixture", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(sim.tag())));
        f.refresh = 1e30;
        for (int r = 0; r < rounds; ++r) {
            // A refresh as the user sees it: the previous tree goes, the new one is walked.
            double start = nowSeconds();
            refreshTree();
            double elapsed = nowSeconds() - start;
            f.refresh = elapsed < f.refresh ? elapsed : f.refresh;
        }
        clearTree(gInspector.treeView);
        trimRecordStorage();
        // Below the noise of the simulator's own growth, the figure can come
        // out a little under 0: the check then holds next to nothing.
        char held[32] = "-";
        if (f.held > -1e6)
            snprintf(held, sizeof held, "%.0f", f.held < 0 ? 0.0 : f.held);
        printf("%-24s %7lld  %9.2f  %8s  %9.3f %9.3f %9.3f %6.2f%s\n", kCases[k].name, f.components, f.calls, held,
               f.check, f.exe, f.refresh, f.exe / f.refresh,
               f.exitCode == 0 ? "" : "  (arbocheck did not end with 0)");
    }
    // With a real bridge's round trip: the check asks more per component
    // than the refresh (its relation set, and the actions of buttons), so
    // its time grows faster with the latency.
    {
        const char* fixture =
            R"({"windows":[{"root":{"generate":{"shape":"tree","branching":10,"depth":5,
                "template":{"states":"enabled,focusable,visible,showing","bounds":[0,0,100,20]}}}}]})";
        FILE* file = fopen(fixturePath.c_str(), "wb");
        fputs(fixture, file);
        fclose(file);
        sim.load(fixturePath.c_str());
        SetPropA(javaWindow, "HalvaneSimFixture", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(sim.tag())));
        setBridgeLatency(kBenchLatencyMicroseconds);
        HeadlessOptions options = {false, L"", false, defaultCheckChoice()};
        CheckReport report;
        long long callsBefore = bridgeCalls(&sim);
        double start = nowSeconds();
        runHeadlessCheck(&options, &report);
        double check = nowSeconds() - start;
        double checkCalls = static_cast<double>(bridgeCalls(&sim) - callsBefore);
        callsBefore = bridgeCalls(&sim);
        start = nowSeconds();
        refreshTree();
        double refresh = nowSeconds() - start;
        double refreshCalls = static_cast<double>(bridgeCalls(&sim) - callsBefore);
        setBridgeLatency(0);
        clearTree(gInspector.treeView);
        trimRecordStorage();
        printf("with %d us per call, panels 10 x 5 levels (%lld components): check %.3f s (%.2f calls/c), "
               "refresh %.3f s (%.2f calls/c), check / refresh %.2f\n",
               kBenchLatencyMicroseconds, report.components, check, checkCalls / report.components, refresh,
               refreshCalls / report.components, check / refresh);
    }
    // What any run of the program costs before it checks anything.
    double startup = 1e30;
    for (int r = 0; r < rounds; ++r) {
        DWORD code = 0;
        std::wstring exe = folderOfProgram() + L"\\..\\bin\\arbocheck.exe";
        std::wstring line = L"\"" + exe + L"\" /rules /out \"" +
                            std::wstring(outputPath.begin(), outputPath.end()) + L"\"";
        STARTUPINFOW startupInfo = {};
        startupInfo.cb = sizeof startupInfo;
        PROCESS_INFORMATION process = {};
        double start = nowSeconds();
        if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startupInfo,
                            &process))
            break;
        WaitForSingleObject(process.hProcess, INFINITE);
        double elapsed = nowSeconds() - start;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        startup = elapsed < startup ? elapsed : startup;
    }
    printf("arbocheck /rules (start-up and exit alone): %.3f s\n", startup);
    DeleteFileA(fixturePath.c_str());
    DeleteFileA(outputPath.c_str());
    return 0;
}
