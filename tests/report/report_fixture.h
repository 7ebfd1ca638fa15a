// What the report tests share: the bridge simulator bound through the real
// binding, fixtures loaded into it, and a window that it counts as Java.
#pragma once

#include <windows.h>

#include <string>

#include "bridge_types.h"

namespace rt {

// The simulator's control functions (see sim/bridge/FIXTURES.md).
struct SimControl {
    int (*loadFixtureText)(const char* json);
    int (*loadFixture)(const char* path);
    int (*lastError)(char* buffer, int size);
    int (*outstandingReferences)();
    int (*badReleases)();
    int (*staleUses)();
    int (*unknownUses)();
    int (*callCount)(const char* entry);
    void (*resetCounters)();
};

// Loads build/sim/WINDOWSTESSEL-64.dll and binds it with bindBridge, once
// per process. Null when either fails.
const SimControl* simulator();

// Loads `json` into the simulator; an empty string on success, else the
// simulator's reason.
std::string loadFixture(const std::string& json);

// A hidden top-level window that the simulator takes for fixture window
// `number`. Destroyed by the caller.
HWND makeJavaWindow(int number);

// The root component of fixture window 1 and the child at `childIndex` of
// it (-1: the root itself), through a fresh hidden window. 0 on success.
struct Component {
    HWND window;
    VmId vm;
    ObjectRef root;
    ObjectRef object;
};
int openComponent(int childIndex, Component* component);
void closeComponent(Component* component);

// The report on `object` at (0, 0) into a buffer of `capacity` bytes.
std::string report(VmId vm, ObjectRef object, int capacity = 20480);

// A Windows path for a file of the Linux side (Wine's Z: drive).
std::string windowsPath(const std::string& unixPath);

}  // namespace rt
