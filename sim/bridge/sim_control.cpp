// Control functions for tests, exported next to the 96 bridge entries under
// names of the simulator's own (FIXTURES.md, "Control functions").
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "sim_control_window.h"
#include "sim_events.h"
#include "sim_state.h"

#define SIM_CONTROL extern "C"

namespace {

int clampToInt(int64_t value) {
    return value > INT32_MAX ? INT32_MAX : static_cast<int>(value);
}

const char kControlClass[] = "HalvaneSimControl";

struct SimLock {
    SimLock() { lockSim(); }
    ~SimLock() { unlockSim(); }
};

// Answers for a test in another process: the counters of this simulator.
LRESULT CALLBACK controlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSimControlQuery) {
        switch (wParam) {
        case kSimQueryOutstanding:
            return clampToInt(gSim.counters.outstanding);
        case kSimQueryIssued:
            return clampToInt(gSim.counters.issued);
        case kSimQueryBadReleases:
            return clampToInt(gSim.counters.badReleases);
        case kSimQueryStaleUses:
            return clampToInt(gSim.counters.staleUses);
        case kSimQueryUnknownUses:
            return clampToInt(gSim.counters.unknownUses);
        default:
            return -1;
        }
    }
    if (message == kSimControlEvents) {
        lockSim();
        int64_t value = eventCounter(static_cast<int>(wParam));
        unlockSim();
        return clampToInt(value);
    }
    if (message == WM_COPYDATA) {
        const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data != nullptr && data->dwData == kSimCopyEventCommand && data->cbData <= 65536 &&
            data->lpData != nullptr)
            return eventCommand(static_cast<const char*>(data->lpData), data->cbData);
        // The calls of one entry: its name, terminated, as the data.
        if (data == nullptr || data->dwData != kSimCopyCallCount || data->cbData == 0 || data->cbData > 128 ||
            static_cast<const char*>(data->lpData)[data->cbData - 1] != '\0')
            return -1;
        int number = bridgeEntryNumber(static_cast<const char*>(data->lpData));
        return number < 0 ? -1 : clampToInt(gSim.counters.calls[number]);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

void createControlWindow() {
    static bool made = false;
    if (made)
        return;
    made = true;
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = controlWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kControlClass;
    RegisterClassExA(&windowClass);
    CreateWindowExA(0, kControlClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), nullptr);
}

SIM_CONTROL int simLoadFixture(const char* path) {
    ensureCallLog();
    SimLock lock;
    Fixture fixture;
    char error[512];
    int rc = loadFixtureFile(path, &fixture, error, sizeof error);
    return installFixture(rc, &fixture, error);
}

SIM_CONTROL int simLoadFixtureText(const char* json) {
    ensureCallLog();
    SimLock lock;
    Fixture fixture;
    char error[512];
    int rc = parseFixture(json, json ? strlen(json) : 0, &fixture, error, sizeof error);
    return installFixture(rc, &fixture, error);
}

SIM_CONTROL int simLastError(char* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    snprintf(buffer, static_cast<size_t>(size), "%s", gSim.lastError);
    return static_cast<int>(strlen(buffer));
}

SIM_CONTROL int simOutstandingReferences() {
    return clampToInt(gSim.counters.outstanding);
}

SIM_CONTROL int simReferencesIssued() {
    return clampToInt(gSim.counters.issued);
}

SIM_CONTROL int simBadReleases() {
    return clampToInt(gSim.counters.badReleases);
}

SIM_CONTROL int simStaleUses() {
    return clampToInt(gSim.counters.staleUses);
}

SIM_CONTROL int simUnknownUses() {
    return clampToInt(gSim.counters.unknownUses);
}

// 1 once the start-up message of Windows_run has been dispatched (or when
// Windows_run was not called), 0 while it is awaited.
SIM_CONTROL int simStarted() {
    return bridgeStarting() ? 0 : 1;
}

SIM_CONTROL int simWindowsRunCount() {
    return clampToInt(gSim.counters.windowsRuns);
}

SIM_CONTROL int simCallCount(const char* entry) {
    int number = bridgeEntryNumber(entry);
    return number < 0 ? -1 : clampToInt(gSim.counters.calls[number]);
}

SIM_CONTROL void simResetCounters() {
    int64_t outstanding = gSim.counters.outstanding;
    gSim.counters = SimCounters();
    gSim.counters.outstanding = outstanding;
}

SIM_CONTROL int simSetCallLog(const char* path) {
    // The environment's log, if any, is replaced rather than reopened later.
    gSim.callLogFromEnvironment = true;
    return openCallLog(path);
}

// For long benchmarks: forgets the references already given back, so the
// simulator's own bookkeeping stops growing. A forgotten one used later
// counts as unknown rather than stale. Returns how many were forgotten.
SIM_CONTROL int simDropReleased() {
    int dropped = 0;
    for (auto entry = gSim.refs.begin(); entry != gSim.refs.end();) {
        if (entry->second.released) {
            entry = gSim.refs.erase(entry);
            ++dropped;
        } else {
            ++entry;
        }
    }
    return dropped;
}

SIM_CONTROL unsigned simFixtureTag() {
    ensureFixture();
    return gSim.fixture.tag;
}

SIM_CONTROL int simSetLatency(int microseconds) {
    return setLatency(microseconds);
}

SIM_CONTROL int simPlayEvents(const char* json) {
    if (json == nullptr)
        return -1;
    ensureFixture();
    return eventCommand(json, strlen(json));
}

SIM_CONTROL int simEventCounter(int what) {
    SimLock lock;
    return clampToInt(eventCounter(what));
}

// For floods in benchmarks: from now on (while `on`) every reference given
// back is forgotten at once, as simDropReleased does for those given back
// so far. Returns the previous setting.
SIM_CONTROL int simForgetReleased(int on) {
    SimLock lock;
    int previous = gSim.forgetReleased ? 1 : 0;
    gSim.forgetReleased = on != 0;
    return previous;
}
