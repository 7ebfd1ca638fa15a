/*
 * Binds the simulator's exported functions to a table of pointers and drives the simulator through
 * that table. loadSimControl has to succeed first, since pumpUntilStarted and loadFixture call
 * through the pointers without checking them. putSimulatorOnPath changes this process's
 * environment, so it affects only DLL searches made after it.
 */
#include "sim_access.h"

#include <vector>

#include "test_support.h"

namespace {

// Fn is deduced from the SimControl field, so the field's declaration alone decides how the export
// is called and must match it.
template <typename Fn>
bool find(HMODULE module, const char* name, Fn* fn) {
    *fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *fn != nullptr;
}

}  // namespace

bool loadSimControl(HMODULE module, SimControl* control) {
    if (module == nullptr)
        return false;
    // The chain stops at the first missing name and leaves the later fields as they were, so the
    // table is usable only after true.
    return find(module, "simLoadFixtureText", &control->loadFixtureText) &&
           find(module, "simLoadFixture", &control->loadFixture) &&
           find(module, "simLastError", &control->lastError) &&
           find(module, "simOutstandingReferences", &control->outstandingReferences) &&
           find(module, "simReferencesIssued", &control->referencesIssued) &&
           find(module, "simBadReleases", &control->badReleases) &&
           find(module, "simStaleUses", &control->staleUses) &&
           find(module, "simUnknownUses", &control->unknownUses) &&
           find(module, "simWindowsRunCount", &control->windowsRunCount) &&
           find(module, "simCallCount", &control->callCount) &&
           find(module, "simResetCounters", &control->resetCounters) &&
           find(module, "simSetLatency", &control->setLatency) && find(module, "simStarted", &control->started);
}

bool pumpUntilStarted(const SimControl* control, DWORD limitMs) {
    DWORD start = GetTickCount();
    while (control->started() == 0) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        if (GetTickCount() - start > limitMs)
            return false;
        // With no handles this wakes on input or after 10 ms, so the limit is tested even when no
        // message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return true;
}

bool loadFixture(const SimControl* control, const std::string& json, std::string* error) {
    if (control->loadFixtureText(json.c_str()) == 0)
        return true;
    char text[1024] = {};
    control->lastError(text, sizeof text);
    *error = text;
    return false;
}

void markSimWindow(HWND window, int number) {
    SetPropA(window, "HalvaneSimWindow", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(number)));
}

void putSimulatorOnPath() {
    std::vector<wchar_t> old(32768);
    DWORD length = GetEnvironmentVariableW(L"PATH", old.data(), static_cast<DWORD>(old.size()));
    std::wstring path = ts::simDir();
    // Zero means PATH is unset or empty, and a length not below the buffer size means it did not
    // fit; the simulator's folder then stands alone.
    if (length > 0 && length < old.size())
        path += L";" + std::wstring(old.data(), length);
    SetEnvironmentVariableW(L"PATH", path.c_str());
}
