// Entry point of arbolens: the log, then the inspector. The exit code is 0
// in every case.
#include <windows.h>

#include "inspector_log.h"
#include "inspector_main.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    openInspectorLog();
    logLine(inspectorLog, "Starting arbolens.exe %s\n", timeOfDayText());
    gInspector.instance = instance;
    runInspector(showCommand);
    return 0;
}
