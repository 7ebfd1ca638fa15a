/*
 * Turns an exception escaping a window procedure into a plain return value: it is classified, the
 * busy depth unwound, then the failure reported.
 */
#include "failure.h"

#include <new>

#include "inspector_log.h"
#include "inspector_state.h"

const char kOutOfMemoryText[] = "There was not enough memory: the command was stopped and its work given back.";
const char kFailureText[] = "An unexpected error stopped the command; its work was given back.";

namespace {

bool gTelling = false;   // a failure's message box is open

}  // namespace

void tellFailure(bool outOfMemory) {
    const char* text = outOfMemory ? kOutOfMemoryText : kFailureText;
    logLine(inspectorLog, "%s\r\n", text);
    if (gTelling)
        return;
    // MessageBoxA pumps messages, so another handler can fail and re-enter here before it returns.
    gTelling = true;
    MessageBoxA(gInspector.mainWindow, text, "arbolens", MB_OK | MB_ICONERROR);
    gTelling = false;
}

int currentBusyDepth() {
    return busyDepth();
}

bool isOutOfMemory(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

LRESULT failedHandler(UINT message, int depth) {
    bool outOfMemory = isOutOfMemory(std::current_exception());
    // Must precede the box, whose message loop would otherwise run handlers at the failed job's
    // depth.
    abandonJobsAbove(depth);
    tellFailure(outOfMemory);
    // -1 makes CreateWindowEx destroy the window and return null.
    return message == WM_CREATE ? -1 : 0;
}
