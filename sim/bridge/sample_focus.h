// Where the sample application's keyboard focus is, and where Tab, Shift+Tab
// and a click move it. The focus of a window is an entry of its focus list
// (1-based), the same number the bridge simulator reads from the window
// property "HalvaneSimFocus"; a window without a list has its root alone.
// Plain logic over the fixture: no window is touched here.
#pragma once

#include <stdint.h>

#include "sim_model.h"

// Entries of the window's focus list (1 without a list).
int focusEntryCount(const WindowFixture* window);

// The component of entry `entry` (1-based; 0 is taken as 1, like an absent
// property); a null node past the list or for a null entry.
NodeId focusEntryNode(const WindowFixture* window, int entry);

// The entry that Tab (or Shift+Tab, `backwards`) moves to from `entry`,
// going round the list and passing over null entries; `entry` itself when no
// other entry can hold the focus.
int nextFocusEntry(const WindowFixture* window, int entry, bool backwards);

// The deepest component of the window's tree holding the screen point, by
// the rule of the simulator's hit test: from the root, at each level the first
// child whose bounds hold it. A null node when the root does not hold it.
// At most `maxChildren` children are looked at per level.
NodeId componentAtPoint(const Fixture* fixture, const WindowFixture* window, int32_t x, int32_t y,
                        int64_t maxChildren = 100000);

// The entry that a click at the screen point focuses: the focus entry of the
// component clicked, or of its nearest ancestor that has one; 0 when none.
int focusEntryAtPoint(const Fixture* fixture, const WindowFixture* window, int32_t x, int32_t y);

// x <= px < x + width and likewise y, without overflow for any bounds.
bool boundsHold(const int32_t bounds[4], int32_t x, int32_t y);
