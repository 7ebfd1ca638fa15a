// The exception boundary: every window procedure of arbolens is registered
// through guardedWindowProc, and WinMain catches what its start-up throws.
// What escapes a handler (an allocation failure first of all) abandons the
// job in progress: the busy guard goes back to where it stood when the
// message arrived, the job's own code has given back its references on the
// way out, and the user is told once in a message box.
#pragma once

#include <windows.h>

#include <exception>

extern const char kOutOfMemoryText[];   // the message box's text for an allocation failure
extern const char kFailureText[];       // ...and for anything else

// Tells the user (a message box owned by the main window, if any) and the
// log. While one such box is open, a further failure goes to the log only.
// `outOfMemory`: the failure was an allocation.
void tellFailure(bool outOfMemory);

// The catch of a guarded window procedure: abandons the jobs begun since
// `busyDepth`, tells, and answers `message` as a failed handler should
// (-1 for WM_CREATE, else 0). Call it from inside a catch block.
LRESULT failedHandler(UINT message, int busyDepth);

int currentBusyDepth();

// True when `failure` is a std::bad_alloc.
bool isOutOfMemory(std::exception_ptr failure);

template <WNDPROC Procedure>
LRESULT CALLBACK guardedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    int busyDepth = currentBusyDepth();
    try {
        return Procedure(window, message, wParam, lParam);
    } catch (...) {
        return failedHandler(message, busyDepth);
    }
}
