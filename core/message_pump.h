// Waiting the way a client of the real bridge must: the bridge learns of
// the running Java virtual machines through window messages to the thread
// that called Windows_run, so every wait dispatches this thread's messages
// (a message loop ended by a timer, never a bare Sleep).
#pragma once

#include <windows.h>

// Dispatches this thread's messages for `milliseconds`.
void pumpMessages(DWORD milliseconds);

// Dispatches messages in steps of `stepMs` until `done(context)` is true
// (asked first at once) or `limitMs` have passed; true when it became true.
bool pumpUntil(DWORD limitMs, DWORD stepMs, bool (*done)(void* context), void* context);

// After binding: dispatches messages until the bridge shows a Java window
// (top-level, or inside another window) or `limitMs` have passed, the time
// a bridge takes to learn of the running virtual machines. True when one
// showed.
bool waitForJavaWindows(DWORD limitMs);
