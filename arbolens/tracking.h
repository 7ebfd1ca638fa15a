// The Track menu: the outline of the selection, following the keyboard focus
// and the mouse pointer by polling, and inspecting the component under the
// pointer. Every bridge call runs on the GUI thread, from menu commands and
// the polling timer; the bridge never calls the inspector.
#pragma once

#include <windows.h>

#include <vector>

#include "bridge_types.h"
#include "tree_path.h"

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
    // A held key repeats its WM_HOTKEY (MOD_NOREPEAT, which would stop that,
    // keeps the key from ever firing under Wine): a WM_HOTKEY that comes
    // within the keyboard's repeat delay of the one before, with F8 not
    // seen up in between, is a repeat and is dropped.
    bool hotKeyTaken = false;       // a press was taken since the start
    bool hotKeyHeld = false;        // ...and F8 has not been seen up since
    DWORD hotKeyReleasedAt = 0;     // GetTickCount when it was seen up
    DWORD hotKeyLastAt = 0;         // message time of the last WM_HOTKEY
    // Where the pointer was when Inspect Under Mouse was asked for, while
    // it waits for a job to end: it inspects that point, not where the
    // pointer has gone meanwhile.
    POINT inspectPoint = {};
    bool inspectPointNoted = false;
    SeenComponent focusSeen = {};
    SeenComponent mouseSeen = {};
    HoveredWindow hovered = {};
    std::vector<ClimbStep> chain;  // the climb's scratch: the components above the followed one
    ContextInfo pathInfo = {};  // the climb's scratch, one read at a time (6 KB, off the stack)
};

extern TrackState gTrack;

extern const char kNotInTreeTitle[];   // the main window's title when a followed component has no item

enum : UINT {
    kPollMilliseconds = 250,
};
const UINT_PTR kPollTimer = 0x7101;
const int kInspectHotKey = 0x7102;
// Watches for the hot key's F8 coming up after a press was taken.
const UINT_PTR kKeyReleaseTimer = 0x7103;
enum : UINT {
    kKeyReleaseMilliseconds = 30,
};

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
// The point for the next Inspect Under Mouse, unless one is noted already.
void noteInspectPoint(POINT point);

// A WM_HOTKEY posted at `pressedAt` (GetMessageTime): true when it is a
// press of its own, false for a repeat of a key held down.
bool acceptHotKey(HWND mainWindow, DWORD pressedAt);

// WM_TIMER of the main window.
void onPollTimer(HWND mainWindow, UINT_PTR timer);

// One polling tick, as the timer runs it (for tests and the benchmark).
void pollOnce();

// References that polling holds now (the last focused component, the last
// one under the pointer and the root of the window under it).
int trackingHeldReferences();
