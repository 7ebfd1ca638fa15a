#include "sim_state.h"

#include "sim_events.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

SimState gSim;

namespace {

const char kFixtureVariable[] = "HALVANE_SIM_FIXTURE";
const char kCallLogVariable[] = "HALVANE_SIM_CALL_LOG";
const char kDefaultFixtureName[] = "WINDOWSTESSEL-64.json";
const char kWindowProperty[] = "HalvaneSimWindow";
const char kWindowTagProperty[] = "HalvaneSimFixture";

// Folder of this DLL (not of the program that loaded it), with a trailing
// separator; empty when it cannot be found.
void moduleFolder(char* out, size_t size) {
    out[0] = '\0';
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&moduleFolder), &self))
        return;
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(self, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return;
    char* slash = strrchr(path, '\\');
    char* other = strrchr(path, '/');
    if (other > slash)
        slash = other;
    if (!slash)
        return;
    slash[1] = '\0';
    snprintf(out, size, "%s", path);
}

}  // namespace

void logLine(const char* format, ...) {
    if (!gSim.callLog)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(gSim.callLog, format, args);
    va_end(args);
    fputc('\n', gSim.callLog);
    fflush(gSim.callLog);
}

bool callLogOpen() {
    return gSim.callLog != nullptr;
}

int openCallLog(const char* path) {
    if (gSim.callLog) {
        fclose(gSim.callLog);
        gSim.callLog = nullptr;
    }
    if (path == nullptr || path[0] == '\0')
        return 0;
    gSim.callLog = fopen(path, "w");
    return gSim.callLog ? 0 : 1;
}

int installFixture(int loadResult, Fixture* fixture, const char* error) {
    gSim.loaded = true;
    // References of the previous fixture stay known, so that using them
    // later counts as stale rather than as never handed out.
    for (auto& entry : gSim.refs)
        entry.second.released = true;
    gSim.counters = SimCounters();
    if (loadResult == 0) {
        gSim.deliveryCalls.assign(fixture->deliveries.size(), 0);
        gSim.deliveryDone.assign(fixture->deliveries.size(), false);
        gSim.fixture = std::move(*fixture);
        gSim.lastError[0] = '\0';
        eventsReset();
        return 0;
    }
    gSim.fixture = Fixture();
    gSim.deliveryCalls.clear();
    gSim.deliveryDone.clear();
    eventsReset();
    snprintf(gSim.lastError, sizeof gSim.lastError, "%s", error ? error : "fixture not loaded");
    fprintf(stderr, "simulator: %s\n", gSim.lastError);
    fflush(stderr);
    logLine("simulator: %s", gSim.lastError);
    return 1;
}

void ensureCallLog() {
    if (gSim.callLogFromEnvironment)
        return;
    gSim.callLogFromEnvironment = true;
    const char* logPath = getenv(kCallLogVariable);
    if (logPath && logPath[0] && !gSim.callLog)
        openCallLog(logPath);
}

void ensureFixture() {
    ensureCallLog();
    if (gSim.loaded)
        return;
    char path[MAX_PATH + 64];
    const char* fromEnvironment = getenv(kFixtureVariable);
    if (fromEnvironment && fromEnvironment[0]) {
        snprintf(path, sizeof path, "%s", fromEnvironment);
        // A test in another process drives this simulator: it asks for the
        // counters through the control window.
        createControlWindow();
    } else {
        char folder[MAX_PATH];
        moduleFolder(folder, sizeof folder);
        snprintf(path, sizeof path, "%s%s", folder, kDefaultFixtureName);
    }
    Fixture fixture;
    char error[512];
    int rc = loadFixtureFile(path, &fixture, error, sizeof error);
    installFixture(rc, &fixture, error);
}

ObjectRef issueRef(VmId vm, const RefEntry& entry) {
    ObjectRef ref = gSim.nextRef++;
    RefEntry e = entry;
    e.vm = vm;
    e.released = false;
    gSim.refs[ref] = e;
    ++gSim.counters.issued;
    ++gSim.counters.outstanding;
    return ref;
}

const RefEntry* useRef(ObjectRef ref, const char** fault) {
    auto it = gSim.refs.find(ref);
    if (it == gSim.refs.end()) {
        ++gSim.counters.unknownUses;
        *fault = "UNKNOWN";
        return nullptr;
    }
    if (it->second.released) {
        ++gSim.counters.staleUses;
        *fault = "STALE";
        return nullptr;
    }
    *fault = nullptr;
    return &it->second;
}

void countCall(int entry) {
    if (entry >= 0 && entry < 96)
        ++gSim.counters.calls[entry];
}

int32_t windowIndexOf(HWND window) {
    if (window == nullptr || !IsWindow(window))
        return -1;
    INT_PTR number = reinterpret_cast<INT_PTR>(GetPropA(window, kWindowProperty));
    if (number < 1 || number > static_cast<INT_PTR>(gSim.fixture.windows.size()))
        return -1;
    // A tagged window (the sample application's) belongs to the fixture with
    // that tag; an untagged one only to the simulator of its own process.
    // Either way, tests that run at the same time do not see each other's
    // windows.
    UINT_PTR tag = reinterpret_cast<UINT_PTR>(GetPropA(window, kWindowTagProperty));
    if (tag != 0) {
        if (tag != gSim.fixture.tag)
            return -1;
    } else {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process != GetCurrentProcessId())
            return -1;
    }
    return static_cast<int32_t>(number - 1);
}

void windowLabel(HWND window, char* out, size_t size) {
    int32_t index = windowIndexOf(window);
    if (index < 0)
        snprintf(out, size, "w?");
    else
        snprintf(out, size, "w%d", static_cast<int>(index + 1));
}

bool findResult(const ResultOverrides& results, int entry, int32_t* value) {
    for (const auto& r : results) {
        if (r.first == entry) {
            *value = r.second;
            return true;
        }
    }
    return false;
}

// A process that loaded the simulator from its environment (the real
// inspector) has no other way to tell its tests how it used its references:
// the call log ends with the counters when the DLL goes.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH && gSim.callLog != nullptr) {
        logLine("simulator: unloaded with %lld references outstanding, %lld bad releases, %lld stale uses, "
                "%lld unknown uses",
                static_cast<long long>(gSim.counters.outstanding), static_cast<long long>(gSim.counters.badReleases),
                static_cast<long long>(gSim.counters.staleUses), static_cast<long long>(gSim.counters.unknownUses));
    }
    return TRUE;
}
