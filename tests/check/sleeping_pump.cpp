// The waits of a client that sleeps instead of dispatching its messages,
// linked into a copy of arbocheck in place of core's message loop: against a
// bridge that learns of the virtual machines through messages to the
// Windows_run thread, it must find no Java window.
#include "message_pump.h"

void pumpMessages(DWORD milliseconds) {
    Sleep(milliseconds);
}

bool pumpUntil(DWORD limitMs, DWORD stepMs, bool (*done)(void* context), void* context) {
    DWORD start = GetTickCount();
    for (;;) {
        if (done(context))
            return true;
        DWORD passed = GetTickCount() - start;
        if (passed >= limitMs)
            return false;
        Sleep(limitMs - passed < stepMs ? limitMs - passed : stepMs);
    }
}

bool waitForJavaWindows(DWORD limitMs) {
    Sleep(limitMs);
    return false;
}
