// Information windows: one per "Display Accessibility Information" command,
// each showing the report on one component in a read-only edit control.
#pragma once

#include <windows.h>

#include "bridge_types.h"

struct NodeRecord;

enum : int {
    kInfoWindowWidth = 600,
    kInfoWindowHeight = 750,
    kInfoReportCapacity = 20480,   // bytes of report text, terminator included
};

extern const char kInfoWindowClassName[];   // "AccessInfoWin"
extern const char kInfoWindowTitle[];       // "Java Accessibility API view"

// Registers "AccessInfoWin" for `instance`. 0 on success (also when the class
// exists already), -1 otherwise.
int registerInfoWindowClass(HINSTANCE instance);

// Opens a new information window for the component of `node`: built hidden,
// filled with the report (which also goes to the inspector log), then shown.
// 1 when the window was shown; 0 when it could not be created (no report is
// built then) or `node` is null. Only the record's vmId and context are read.
int showInformationWindow(const NodeRecord* node);

// The same for a component found at the screen point x, y: the report's
// heading names that point. The reference stays the caller's.
int showInformationWindowAt(VmId vm, ObjectRef context, int x, int y);

LRESULT CALLBACK infoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
