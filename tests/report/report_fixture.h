// What the report tests share: the bridge simulator bound through the real
// binding, fixtures loaded into it, and a window that it counts as Java.
#pragma once

#include <windows.h>

#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "bridge_types.h"
#include "sim_access.h"
#include "test_support.h"

namespace rt {

// The simulator's control functions (see sim/bridge/FIXTURES.md).
using SimControl = ::SimControl;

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

// Expected texts, written by hand from the report's formats, for the
// fixtures' version record ("vm", "cls", "dll", "win") and a childless
// label at [0, 0, 10, 10], child 0 of the frame "Main Frame".
inline const std::string kVersion =
    "Version Information:"
    "\r\n    Java virtual machine version: vm"
    "\r\n    Tessel Java class version: cls"
    "\r\n    Tessel Java DLL version: dll"
    "\r\n    Tessel Windows DLL version: win";
inline const std::string kHeading = "\r\n\r\nAccessibleContext information at mouse point [0, 0]:";
// What follows the name and the virtual name.
inline const std::string kContextRest =
    "\r\n    Description:  "
    "\r\n    Role:  label"
    "\r\n    Role in en_US locale:  label"
    "\r\n    States:  enabled,visible,showing"
    "\r\n    States in en_US locale:  enabled,visible,showing"
    "\r\n    Index in parent:  0"
    "\r\n    Children count:  0"
    "\r\n    Bounding rectangle:  [0, 0, 10, 10]";
inline const std::string kTopLevel =
    "\r\n    Top-level window name:  Main Frame"
    "\r\n    Top-level window role:  frame";
inline const std::string kParent =
    "\r\n    Parent name:  Main Frame"
    "\r\n    Parent virtual name:  Main Frame"
    "\r\n    Parent role:  frame";
inline const std::string kNoDescendants = "\r\n    Visible descendents count:  0";

// The whole report on that label when it is named `name`.
inline std::string labelReport(const std::string& name) {
    return kVersion + kHeading + "\r\n    Name:  " + name + "\r\n    Virtual Name:  " + name + kContextRest +
           kTopLevel + kParent + kNoDescendants;
}

using ts::asStored;

// How often `needle` stands in `haystack`, overlaps counted.
inline size_t countOf(const std::string& haystack, const std::string& needle) {
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

inline BOOL CALLBACK collectInfoWindow(HWND window, LPARAM param) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    if (strcmp(name, "AccessInfoWin") == 0)
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

// The information windows that thread `threadId` owns, in any process.
inline std::vector<HWND> infoWindowsOf(DWORD threadId) {
    std::vector<HWND> windows;
    EnumThreadWindows(threadId, collectInfoWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

}  // namespace rt
