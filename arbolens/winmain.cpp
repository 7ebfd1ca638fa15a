// Entry point of arbolens: the log, then the inspector. The exit code is 0
// in every case.
#include <windows.h>

#include "allocation_hook.h"
#include "failure.h"
#include "inspector_log.h"
#include "inspector_main.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    armAllocationFailure();
    try {
        openInspectorLog();
        logLine(inspectorLog, "Starting arbolens.exe %s\n", timeOfDayText());
        gInspector.instance = instance;
        runInspector(showCommand);
    } catch (...) {
        // The start-up failed before the loop (which has its own catch):
        // nothing was bound yet, or the way out has run.
        tellFailure(isOutOfMemory(std::current_exception()));
    }
    return 0;
}
