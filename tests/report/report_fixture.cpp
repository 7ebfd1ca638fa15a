/*
 * Binds the bridge simulator to the test process, then builds, reports on and tears down the
 * components that the report tests use. loadFixture binds the simulator on first use through
 * simulator(), while openComponent expects the binding and a loaded fixture to be there already.
 * The binding's outcome is kept for the whole process in the variables below. What openComponent
 * acquires, a window and one or two references, stays in the caller's Component until
 * closeComponent gives it back.
 */
#include "report_fixture.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "bridge_binding.h"
#include "info_report.h"
#include "test_support.h"

namespace rt {

namespace {

SimControl gControl;
// Set before the first attempt, so a failure is final: later calls return null at once instead of
// binding again.
bool gTried = false;
bool gReady = false;

}  // namespace

const SimControl* simulator() {
    if (gTried)
        return gReady ? &gControl : nullptr;
    gTried = true;
    // bindBridge looks the DLL up by its bare name, through the standard
    // search order: build/sim goes first on PATH.
    putSimulatorOnPath();
    if (bindBridge() != 1) {
        fprintf(stderr, "simulator: bindBridge failed\n");
        return nullptr;
    }
    HMODULE module = bridgeLibrary;
    if (!loadSimControl(module, &gControl)) {
        fprintf(stderr, "simulator: control functions missing\n");
        return nullptr;
    }
    // The program's own directory and the system directories are searched before PATH, so a DLL of
    // the same name there would be bound instead; the path comparison turns that into a failure.
    wchar_t loaded[MAX_PATH] = L"";
    GetModuleFileNameW(module, loaded, MAX_PATH);
    if (_wcsicmp(loaded, (ts::simDir() + L"\\WINDOWSTESSEL-64.dll").c_str()) != 0) {
        fprintf(stderr, "simulator: bound %s, not the build's simulator\n", ts::narrow(loaded).c_str());
        return nullptr;
    }
    // The simulator knows no Java window until this thread has taken its
    // start-up message, as with the real bridge.
    if (!pumpUntilStarted(&gControl, 10000)) {
        fprintf(stderr, "simulator: no start-up message\n");
        return nullptr;
    }
    gReady = true;
    return &gControl;
}

std::string loadFixture(const std::string& json) {
    const SimControl* sim = simulator();
    if (sim == nullptr)
        return "simulator not bound";
    if (sim->loadFixtureText(json.c_str()) == 0)
        return std::string();
    char reason[512] = "";
    sim->lastError(reason, sizeof reason);
    // An empty string means success to the caller, so a failure without a reason still needs some
    // text.
    return reason[0] != '\0' ? reason : "load failed";
}

HWND makeJavaWindow(int number) {
    HWND window = CreateWindowExA(0, "Static", "java window", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window != nullptr)
        markSimWindow(window, number);
    return window;
}

int openComponent(int childIndex, Component* component) {
    // Cleared first, so closeComponent can follow a failure at any step and finds zero for
    // whatever was not acquired.
    memset(component, 0, sizeof *component);
    component->window = makeJavaWindow(1);
    if (component->window == nullptr) {
        fprintf(stderr, "openComponent: no window (error %lu)\n", GetLastError());
        return -1;
    }
    int found = getAccessibleContextFromHWND(component->window, &component->vm, &component->root);
    if (found != 1) {
        fprintf(stderr, "openComponent: getAccessibleContextFromHWND gave %d (isJavaWindow %d, bound %d)\n", found,
                isJavaWindow(component->window), bridgeBound);
        return -1;
    }
    if (childIndex < 0) {
        component->object = component->root;
        return 0;
    }
    component->object = getAccessibleChildFromContext(component->vm, component->root, childIndex);
    if (component->object == 0) {
        fprintf(stderr, "openComponent: no child %d below the root\n", childIndex);
        return -1;
    }
    return 0;
}

void closeComponent(Component* component) {
    // For childIndex -1 both fields hold the same single reference, which must go back only once.
    if (component->object != 0 && component->object != component->root)
        releaseJavaObject(component->vm, component->object);
    if (component->root != 0)
        releaseJavaObject(component->vm, component->root);
    if (component->window != nullptr) {
        RemovePropA(component->window, "HalvaneSimWindow");
        DestroyWindow(component->window);
    }
    memset(component, 0, sizeof *component);
}

std::string report(VmId vm, ObjectRef object, int capacity) {
    std::vector<char> buffer(capacity + 64, '#');
    char* result = reportContext(vm, object, buffer.data(), capacity);
    if (result != buffer.data())
        return "<no report>";
    return std::string(buffer.data());
}

std::string windowsPath(const std::string& unixPath) {
    // For example, /tmp/a.log becomes Z:\tmp\a.log.
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

}  // namespace rt
