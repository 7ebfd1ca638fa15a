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
