// A second process for the simulator tests: loads the simulator DLL named on
// its command line the way any program would, marks one window of its own as
// fixture window 1 and prints what the bridge says about it, so that the
// test can check how the DLL finds its fixture and call log.
//
//   sim_probe.exe DLL-PATH
// prints "root=NAME" (or "root=<none>"), "error=LAST-ERROR" and "latency=US"
// (the round-trip delay the calls paid).
#include <windows.h>

#include <stdio.h>

#include "sim_control.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 1;
    wchar_t path[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, MAX_PATH) <= 0)
        return 1;
    SimBridge bridge;
    if (!loadSimBridge(path, &bridge))
        return 2;
    HWND window = CreateWindowExA(0, "STATIC", "probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return 3;
    simMarkWindow(window, 1);
    VmId vm = 0;
    ObjectRef root = 0;
    ContextInfo info = {};
    if (bridge.isJavaWindow(window) && bridge.getAccessibleContextFromHWND(window, &vm, &root) == 1 &&
        bridge.getAccessibleContextInfo(vm, root, &info)) {
        char name[1024];
        WideCharToMultiByte(CP_ACP, 0, info.name, -1, name, sizeof name, "?", nullptr);
        printf("root=%s\n", name);
        bridge.releaseJavaObject(vm, root);
    } else {
        printf("root=<none>\n");
    }
    char error[512];
    bridge.simLastError(error, sizeof error);
    printf("error=%s\n", error);
    printf("latency=%d\n", bridge.simSetLatency(0));
    DestroyWindow(window);
    return 0;
}
