// The Track menu: the outline of the selection, following the keyboard focus
// and the mouse pointer by polling, and inspecting the component under the
// pointer. Every bridge call runs on the GUI thread, from menu commands and
// the polling timer; the bridge never calls the inspector.
#pragma once

#include <windows.h>

#include <vector>

#include "bridge_types.h"

// The component a follow mode saw last, held until it sees another one, so
// that an unchanged tick costs one isSameObject.
struct SeenComponent {
    HWND window;
    VmId vm;
    ObjectRef component;
};

// The window under the pointer at the last tick, the Java window it belongs
// to (null: none) and that window's root, held while the pointer stays.
struct HoveredWindow {
    HWND window;
    HWND javaWindow;
    VmId vm;
    ObjectRef root;
};

// Everything the Track menu keeps, owned by this module. Process-wide, like
// the rest of the inspector's state; the first three are the menu's check
// marks, the rest is the module's own.
struct TrackState {
    bool highlight = true;      // 10301, checked at start
    bool followFocus = false;   // 10302
    bool followMouse = false;   // 10303

    // Between the main window's creation and its destruction: a selection
    // change while the tree goes down must not make the outline window again.
    bool active = false;
    // A tick is running: bridge calls that deliver messages must not start
    // another one inside it.
    bool polling = false;
    bool notInTree = false;   // the title says so
    bool hotKey = false;      // registered
    bool hotKeyFailureLogged = false;
    SeenComponent focusSeen = {};
    SeenComponent mouseSeen = {};
    HoveredWindow hovered = {};
    std::vector<int> path;   // the climb's scratch: index in parent per level, root first
    ContextInfo pathInfo = {};  // the climb's scratch, one read at a time (6 KB, off the stack)
};

extern TrackState gTrack;

extern const char kNotInTreeTitle[];   // the main window's title when a followed component has no item

enum : UINT {
    kPollMilliseconds = 250,
};
const UINT_PTR kPollTimer = 0x7101;
const int kInspectHotKey = 0x7102;

// The main window exists: the Track menu's check marks follow gTrack and the
// hot key Ctrl+Shift+F8 is registered (a failure is said once in the log).
void startTracking(HWND mainWindow);

// The inspector is closing: timer, hot key and outline go, and every
// reference that polling holds is given back (at the end of the tick when
// one is running). Called by the inspector's shutdown alone.
void stopTracking(HWND mainWindow);

// The tree's selection changed: the outline moves to the selected
// component, or goes.
void selectionChanged();

// The tree was rebuilt: the outline goes, and the next tick looks for the
// followed components afresh.
void treeRebuilt();

// The checks as they were when arbolens last ran (settings.h); before the
// main window is made.
void loadTrackChecks();

void onToggleHighlight(HWND mainWindow);
void onToggleFollowFocus(HWND mainWindow);
void onToggleFollowMouse(HWND mainWindow);
void onInspectUnderMouse(HWND mainWindow);

// WM_TIMER of the main window.
void onPollTimer(HWND mainWindow, UINT_PTR timer);

// One polling tick, as the timer runs it (for tests and the benchmark).
void pollOnce();

// References that polling holds now (the last focused component, the last
// one under the pointer and the root of the window under it).
int trackingHeldReferences();
