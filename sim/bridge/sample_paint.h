// Draws the components of one fixture window where the bridge says they are,
// so that a person sees what the inspector's tree and outline describe:
// frames and panels as outlines, labels as text, buttons, check boxes, text
// fields with their text, the table's grid and cells, list items, the tree's
// rows, the menu bar, sliders; the focused component with a frame in the
// highlight colour.
#pragma once

#include <windows.h>

#include "sim_model.h"

// Components drawn per paint at most, so that a fixture of 100,000 generated
// components still paints at once (the first ones in tree order are drawn).
enum : int { kMaxPaintedComponents = 4000 };

struct PaintTarget {
    HDC dc;
    POINT clientOrigin;   // screen position of the client area's top-left corner
    RECT clip;            // client rectangle to draw in
    HFONT font;           // the GUI (message) font; null for the DC's own
};

// Draws the tree of `window`, the component of `focused` marked (a null node:
// none). Returns the number of components drawn.
int paintComponents(const PaintTarget* target, const Fixture* fixture, const WindowFixture* window,
                    const NodeId& focused);

// The 2-pixel frame that marks the focused component, just inside its bounds.
COLORREF focusFrameColour();
