// Loads the bridge simulator DLL and finds its 96 entries, typed from the
// entry table, and its control functions (sim/bridge/FIXTURES.md), for tests
// that drive the simulator directly.
#pragma once

#include <windows.h>

#include <string>

#include "bridge_types.h"
#include "report_records.h"

struct SimBridge {
    HMODULE module = nullptr;

#define BRIDGE_START(name) BridgeBool (*name)() = nullptr;
#define BRIDGE_FN(result, name, params, args, notBound) result(*name) params = nullptr;
#define BRIDGE_PROC(name, params, args) void(*name) params = nullptr;
#include "bridge_entries.h"
#undef BRIDGE_START
#undef BRIDGE_FN
#undef BRIDGE_PROC

    int (*simLoadFixture)(const char* path) = nullptr;
    int (*simLoadFixtureText)(const char* json) = nullptr;
    int (*simLastError)(char* buffer, int size) = nullptr;
    int (*simOutstandingReferences)() = nullptr;
    int (*simReferencesIssued)() = nullptr;
    int (*simBadReleases)() = nullptr;
    int (*simStaleUses)() = nullptr;
    int (*simUnknownUses)() = nullptr;
    int (*simWindowsRunCount)() = nullptr;
    int (*simCallCount)(const char* entry) = nullptr;
    void (*simResetCounters)() = nullptr;
    int (*simSetCallLog)(const char* path) = nullptr;
    unsigned (*simFixtureTag)() = nullptr;
    int (*simSetLatency)(int microseconds) = nullptr;
    int (*simPlayEvents)(const char* json) = nullptr;
    int (*simEventCounter)(int what) = nullptr;
    int (*simStarted)() = nullptr;
};

namespace simcontrol {

template <typename F>
bool find(HMODULE module, const char* name, F* slot) {
    *slot = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *slot != nullptr;
}

}  // namespace simcontrol

// Loads the DLL at `path` (kept loaded until the process ends) and fills
// `bridge`; false when the DLL or any function is missing.
inline bool loadSimBridge(const std::wstring& path, SimBridge* bridge) {
    bridge->module = LoadLibraryW(path.c_str());
    if (bridge->module == nullptr)
        return false;
    bool ok = true;
    HMODULE m = bridge->module;
#define BRIDGE_START(name) ok = simcontrol::find(m, #name, &bridge->name) && ok;
#define BRIDGE_FN(result, name, params, args, notBound) ok = simcontrol::find(m, #name, &bridge->name) && ok;
#define BRIDGE_PROC(name, params, args) ok = simcontrol::find(m, #name, &bridge->name) && ok;
#include "bridge_entries.h"
#undef BRIDGE_START
#undef BRIDGE_FN
#undef BRIDGE_PROC
    ok = simcontrol::find(m, "simLoadFixture", &bridge->simLoadFixture) && ok;
    ok = simcontrol::find(m, "simLoadFixtureText", &bridge->simLoadFixtureText) && ok;
    ok = simcontrol::find(m, "simLastError", &bridge->simLastError) && ok;
    ok = simcontrol::find(m, "simOutstandingReferences", &bridge->simOutstandingReferences) && ok;
    ok = simcontrol::find(m, "simReferencesIssued", &bridge->simReferencesIssued) && ok;
    ok = simcontrol::find(m, "simBadReleases", &bridge->simBadReleases) && ok;
    ok = simcontrol::find(m, "simStaleUses", &bridge->simStaleUses) && ok;
    ok = simcontrol::find(m, "simUnknownUses", &bridge->simUnknownUses) && ok;
    ok = simcontrol::find(m, "simWindowsRunCount", &bridge->simWindowsRunCount) && ok;
    ok = simcontrol::find(m, "simStarted", &bridge->simStarted) && ok;
    ok = simcontrol::find(m, "simCallCount", &bridge->simCallCount) && ok;
    ok = simcontrol::find(m, "simResetCounters", &bridge->simResetCounters) && ok;
    ok = simcontrol::find(m, "simSetCallLog", &bridge->simSetCallLog) && ok;
    ok = simcontrol::find(m, "simFixtureTag", &bridge->simFixtureTag) && ok;
    ok = simcontrol::find(m, "simSetLatency", &bridge->simSetLatency) && ok;
    ok = simcontrol::find(m, "simPlayEvents", &bridge->simPlayEvents) && ok;
    ok = simcontrol::find(m, "simEventCounter", &bridge->simEventCounter) && ok;
    return ok;
}

// Marks `window` as fixture window `number`. Untagged, it is a Java window
// only for the simulator of the process that owns it.
inline void simMarkWindow(HWND window, int number) {
    SetPropA(window, "HalvaneSimWindow", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(number)));
}

// Tags a marked window for the fixture whose simFixtureTag() is `tag`, as the
// sample application does: then it is a Java window for the simulator of any
// process that has loaded that same fixture, and for no other.
inline void simTagWindow(HWND window, unsigned tag) {
    SetPropA(window, "HalvaneSimFixture", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(tag)));
}

// After Windows_run: dispatches this thread's messages until the simulator
// has had its start-up message (it knows no Java window before, as the real
// bridge), at most `limitMs`; false when it did not come.
inline bool pumpUntilSimStarted(const SimBridge* bridge, DWORD limitMs) {
    DWORD start = GetTickCount();
    while (bridge->simStarted() == 0) {
        if (GetTickCount() - start > limitMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return true;
}
