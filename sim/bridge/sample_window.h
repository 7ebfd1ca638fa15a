// The sample application's windows: one per window of the fixture, with the
// fixture's class, title and bounds, marked so that the bridge simulator of
// any process recognises it. Each draws its components (sample_paint.h) and
// keeps its keyboard focus as the simulator reads it (sample_focus.h): Tab
// and Shift+Tab move it along the window's focus list, a click moves it to
// the component clicked.
#pragma once

#include <windows.h>

#include <vector>

#include "sim_model.h"

// The timer on the first window that ends the application (WM_TIMER with
// this id posts the quit message).
enum : UINT_PTR { kSampleQuitTimer = 1 };

// The window property that holds a window's focus entry (1-based; absent or
// 0 is the first), read by the simulator's getAccessibleContextWithFocus.
extern const char kSampleFocusProperty[];

// Creates the fixture's windows in their numbering order, so that a window's
// parent always exists before it, and shows the top-level ones unless
// `show` is false (tests that only paint and send messages). `windows` gets
// one handle per fixture window (null where one could not be made); the
// fixture must outlive them. Returns the number created.
int createSampleWindows(HINSTANCE instance, const Fixture* fixture, std::vector<HWND>* windows, bool show = true);

// Destroys the top-level windows that are left (their children go with them).
void destroySampleWindows(const Fixture* fixture, std::vector<HWND>* windows);

// The focus entry a window shows, as its property says.
int sampleFocusEntry(HWND window);
