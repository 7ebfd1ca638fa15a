// The Track menu: the outline of the selection, following the keyboard focus
// and the mouse pointer by polling, and inspecting the component under the
// pointer. Every bridge call runs on the GUI thread, from menu commands and
// the polling timer; the bridge never calls the inspector.
#pragma once

#include <windows.h>

// Process-wide, like the rest of the inspector's state.
struct TrackState {
    bool highlight;     // 10301, checked at start
    bool followFocus;   // 10302
    bool followMouse;   // 10303
};

extern TrackState gTrack;

// The main window exists: the Track menu's check marks follow gTrack.
void startTracking(HWND mainWindow);

// The main window is going: timer, hot key and outline go with it, and every
// reference that polling holds is given back.
void stopTracking(HWND mainWindow);

// The tree's selection changed (or the tree was rebuilt): the outline moves
// to the selected component, or goes.
void selectionChanged();

void onToggleHighlight(HWND mainWindow);
