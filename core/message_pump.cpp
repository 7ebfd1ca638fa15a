/*
 * Waits while the calling thread's messages keep being dispatched. One function runs a message
 * loop for a set time, a second repeats it in slices and asks a predicate before each slice, and
 * the last supplies a predicate that scans the desktop for a Java window. A quit message ends the
 * slice it arrives in and is posted again, so that the caller's own loop still receives it.
 */
#include "message_pump.h"

#include "bridge_binding.h"

void pumpMessages(DWORD milliseconds) {
    UINT_PTR timer = SetTimer(nullptr, 0, milliseconds > 0 ? milliseconds : 1, nullptr);
    DWORD start = GetTickCount();
    MSG message;
    for (;;) {
        if (timer == 0) {
            // No timer to be had: a bounded wait for messages instead.
            DWORD passed = GetTickCount() - start;
            // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
            // is 32 ms. Returning here also keeps the remaining time below from underflowing.
            if (passed >= milliseconds)
                return;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - passed, QS_ALLINPUT);
            // The queue is emptied completely, because the wait above does not wake for messages
            // that an earlier peek has already seen.
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    PostQuitMessage(static_cast<int>(message.wParam));
                    return;
                }
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            continue;
        }
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // 0 means a quit message and -1 an error; both end the wait, but only a quit is posted
        // again.
        if (got <= 0) {
            if (got == 0)
                PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        // Timers of windows or of other waits are dispatched like the rest. A thread timer
        // repeats, so an outer wait whose tick is taken by a nested one gets another.
        if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == timer)
            break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (timer != 0)
        KillTimer(nullptr, timer);
}

bool pumpUntil(DWORD limitMs, DWORD stepMs, bool (*done)(void* context), void* context) {
    DWORD start = GetTickCount();
    for (;;) {
        // Asked before the time is checked, so a limit of 0 still gets one answer and the last
        // slice is followed by a final look.
        if (done(context))
            return true;
        DWORD passed = GetTickCount() - start;
        if (passed >= limitMs)
            return false;
        // The last slice is shortened to fit: a limit of 120 with steps of 50 runs about 50, 50
        // and 20 ms.
        pumpMessages(limitMs - passed < stepMs ? limitMs - passed : stepMs);
    }
}

namespace {

BOOL CALLBACK findJavaChild(HWND window, LPARAM extra) {
    if (isJavaWindow(window) != 0) {
        *reinterpret_cast<bool*>(extra) = true;
        return FALSE;
    }
    return TRUE;
}

// EnumChildWindows reports descendants at every depth, so the child callback needs no recursion.
// The result travels through the flag, and returning FALSE merely ends the enumeration early.
BOOL CALLBACK findJava(HWND window, LPARAM extra) {
    bool* found = reinterpret_cast<bool*>(extra);
    if (isJavaWindow(window) != 0)
        *found = true;
    else
        EnumChildWindows(window, findJavaChild, extra);
    return *found ? FALSE : TRUE;
}

bool anyJavaWindow(void*) {
    bool found = false;
    EnumWindows(findJava, reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace

bool waitForJavaWindows(DWORD limitMs) {
    return pumpUntil(limitMs, 50, anyJavaWindow, nullptr);
}
