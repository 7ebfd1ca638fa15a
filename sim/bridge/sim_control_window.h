// What the simulator's control window "HalvaneSimControl" (a message-only
// window, made when the fixture comes from HALVANE_SIM_FIXTURE) answers, for
// tests that drive a real program from another process. Shared with them.
#pragma once

#include <windows.h>

// SendMessage(window, kSimControlQuery, what, 0) returns that counter.
const UINT kSimControlQuery = WM_APP + 0x5A;
enum : WPARAM {
    kSimQueryOutstanding = 0,
    kSimQueryIssued = 1,
    kSimQueryBadReleases = 2,
    kSimQueryStaleUses = 3,
    kSimQueryUnknownUses = 4,
};

// WM_COPYDATA with this dwData and a terminated entry name (at most 128
// bytes) returns that entry's call count, -1 for an unknown name.
const ULONG_PTR kSimCopyCallCount = 0x51;

// SendMessage(window, kSimControlEvents, what, 0) returns an event counter
// (also simEventCounter(what) in process).
const UINT kSimControlEvents = WM_APP + 0x5B;
enum : WPARAM {
    kSimEventCallbacks = 0,      // callbacks installed now
    kSimEventSetterCalls = 1,    // setter calls with an address
    kSimEventSetterClears = 2,   // setter calls with null
    kSimEventFired = 3,          // callbacks called
    kSimEventUnheard = 4,        // events played while their kind had no callback
    kSimEventPending = 5,        // events still to play
    kSimEventActionsDone = 6,
    kSimEventActionsFailed = 7,
    kSimEventActionsWaiting = 8, // blocked actions not yet released
    kSimEventWrongThread = 9,    // calls from another thread that only the Windows_run thread may make
    kSimEventCallbackThreads = 10,  // callbacks called on a thread other than the Windows_run thread
};

// WM_COPYDATA with this dwData and a UTF-8 JSON command (at most 64 KB):
// {"play": "NAME"}, {"play": "NAME", "repeat": N}, {"release": true}.
// Returns 0 when done, -1 otherwise.
const ULONG_PTR kSimCopyEventCommand = 0x52;
