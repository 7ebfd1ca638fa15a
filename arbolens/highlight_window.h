// The outline that shows on screen where the selected component is: a
// topmost window of class "ArbolensHighlight" that never takes focus or
// clicks, painted as a red frame around the component's rectangle.
#pragma once

#include <windows.h>

#include "bridge_types.h"

extern const char kHighlightClassName[];   // "ArbolensHighlight"

enum : int {
    kOutlineThickness = 3,   // pixels of frame outside the component's rectangle
};

// The outline window's rectangle for a component at x, y of width x height
// (screen pixels, as the bridge gives them): the component framed from
// outside, kept within the monitors that show it. False, and no
// outline, when the rectangle is empty or meets none of the `monitorCount`
// monitor rectangles. Computed in 64 bits: a bogus rectangle cannot overflow.
bool outlineRect(int x, int y, int width, int height, const RECT* monitors, int monitorCount, RECT* outline);

// Registers "ArbolensHighlight". 0 on success (also when the class exists
// already), -1 otherwise.
int registerHighlightWindowClass(HINSTANCE instance);

// The outline window, made hidden on first use; null if it cannot be made.
HWND highlightWindow();

// Outlines the component of (vm, context), its bounds read afresh; hides the
// outline when the bounds cannot be read or give no outline (see
// outlineRect). Takes no reference of its own.
void highlightComponent(VmId vm, ObjectRef context);

void hideHighlight();

// Destroys the outline window (the main window is going).
void destroyHighlight();
