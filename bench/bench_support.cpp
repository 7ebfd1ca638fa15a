/*
 * Prepares a benchmark process to load the bridge simulator, then times and steers it. The PATH
 * change has to come before bindBridge; the latency and start-up calls come after it, because they
 * look up the simulator's exports by name in bridgeLibrary.
 */
#include "bench_support.h"

#include <windows.h>

#include <string>

#include "bridge_binding.h"
#include <vector>

void putSimulatorOnPath() {
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string dir(exe);
    // The first cut drops the program's name, the second its folder: C:\b\bench\x.exe gives
    // C:\b\bench, then C:\b\sim.
    dir = dir.substr(0, dir.find_last_of("\\/"));
    dir = dir.substr(0, dir.find_last_of("\\/")) + "\\sim";
    // 32767 characters is the most an environment variable can hold.
    std::vector<char> old(32768);
    DWORD length = GetEnvironmentVariableA("PATH", old.data(), static_cast<DWORD>(old.size()));
    // A length of 0 (PATH unset) or one not below the buffer size (nothing usable copied) leaves
    // the old part empty.
    std::string path = dir + ";" + std::string(old.data(), length < old.size() ? length : 0);
    SetEnvironmentVariableA("PATH", path.c_str());
}

double nowSeconds() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

int setBridgeLatency(int microseconds) {
    typedef int (*SetLatency)(int microseconds);
    SetLatency setLatency = bridgeLibrary == nullptr ? nullptr
                                                     : reinterpret_cast<SetLatency>(reinterpret_cast<void*>(
                                                           GetProcAddress(bridgeLibrary, "simSetLatency")));
    return setLatency == nullptr ? -1 : setLatency(microseconds);
}

int waitForBridgeStart(unsigned limitMs) {
    typedef int (*StartedFn)();
    StartedFn started =
        reinterpret_cast<StartedFn>(reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simStarted")));
    if (started == nullptr)
        return -1;
    DWORD start = GetTickCount();
    while (started() == 0) {
        // Unsigned subtraction keeps the elapsed time right when the tick count wraps to 0.
        if (GetTickCount() - start > limitMs)
            return -1;
        // Wakes on input or after 10 ms, so started() is polled even when no message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return 0;
}
