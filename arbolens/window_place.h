// Where arbolens's windows open: the main window at the right of the work
// area (away from the Java windows it inspects) or where it was last, each
// information window beside the component it describes when there is room,
// new windows cascaded off the ones already open, and every placement kept
// on a monitor that exists. The rules are plain functions of rectangles; the
// functions at the end apply them to windows and the settings.
#pragma once

#include <windows.h>

#include <stddef.h>

enum : int {
    kCascadeStep = 28,        // pixels right and down from an open window of the same kind
    kMinVisible = 48,         // of a window's width and of its top edge's height that must show on a monitor
    kBesideGap = 8,           // between a component and the information window beside it
};

// Setting names (settings.h).
extern const char kMainPlacementName[];    // "Main Window"
extern const char kInfoPlacementName[];    // "Information Window"
extern const char kCheckPlacementName[];   // "Check Window"

struct Placement {
    RECT rect;        // screen coordinates; the restored rectangle of a maximized window
    bool maximized;
};

// "LEFT,TOP,RIGHT,BOTTOM" and optionally ",maximized". False for anything
// else, and for an empty or inverted rectangle or one beyond +-100000.
bool parsePlacement(const char* text, Placement* out);
void formatPlacement(const Placement* placement, char* out, size_t size);

// The main window's first placement: the right part of `work`, its full
// height, a third of its width (at least 360 and at most 560 pixels, never
// more than the work area).
RECT defaultMainRect(RECT work);

// True when at least kMinVisible pixels of `rect`'s width and of its top
// edge lie on one of `monitors` (their work areas): the title bar can be
// reached.
bool reachable(RECT rect, const RECT* monitors, int monitorCount);

// `wanted` shrunk to fit `work` where it is larger, then moved into it.
RECT fitInto(RECT wanted, RECT work);

// A window of `size` right of `component` when it fits in `work`, else left
// of it, its top level with the component's (moved into `work`). False when
// it fits on neither side.
bool besideRect(RECT component, SIZE size, RECT work, RECT* out);

// `wanted` moved by kCascadeStep right and down until its top-left corner is
// kCascadeStep or more from every one of `taken` (at most `count` steps,
// wrapping back to `work`'s corner when it would leave `work`).
RECT cascadeRect(RECT wanted, const POINT* taken, int count, RECT work);

// --- Applied to windows ---

// Places the main window before it is first shown: where it was last, or at
// the default; returns the show command to use (maximized when it was).
int placeMainWindow(HWND window, int showCommand);

// Places a new information window (still hidden): beside `component` when
// it has bounds and there is room, else where one was last, cascaded off the
// open ones.
void placeInfoWindow(HWND window, const RECT* component);

// A new check window: where one was last, cascaded off the open ones.
void placeCheckWindow(HWND window);

// Remembers where `window` is under setting `name`.
void saveWindowPlacement(HWND window, const char* name);
