// Drives a running arbolens for the Event Monitor demo, as a user would:
// "Refresh Tree" until the tree has items, then "Panels > Event Monitor";
// the fixture's script plays once the monitor's callbacks are in. Waits
// until the monitor lists ROWS events (or 20 s), places the windows for the
// screenshot and prints the status line.
//
// Usage: events_demo_drive.exe ROWS
// Exit code 0 when the rows came, 1 otherwise (the reason on standard error).
#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "inspector_remote.h"
#include "tree_reader.h"

int main(int argc, char** argv) {
    int rows = argc == 2 ? atoi(argv[1]) : 0;
    if (rows <= 0) {
        fprintf(stderr, "usage: events_demo_drive.exe ROWS\n");
        return 1;
    }
    std::vector<TreeItemInfo> items;
    HWND mainWindow = refreshedInspector("events_demo_drive", &items);
    if (mainWindow == nullptr)
        return 1;
    SetWindowPos(mainWindow, nullptr, 480, 40, 380, 360, SWP_NOZORDER);
    DWORD_PTR result = 0;
    SendMessageTimeoutA(mainWindow, WM_COMMAND, 10205, 0, SMTO_NORMAL, 30000, &result);
    HWND monitor = nullptr;
    for (int i = 0; i < 200 && monitor == nullptr; ++i) {
        monitor = FindWindowA("ArbolensEvents", nullptr);
        if (monitor == nullptr)
            Sleep(50);
    }
    if (monitor == nullptr) {
        fprintf(stderr, "events_demo_drive: no Event Monitor window\n");
        return 1;
    }
    SetWindowPos(monitor, HWND_TOP, 40, 420, 1000, 460, 0);
    HWND list = GetDlgItem(monitor, 4001);
    int count = 0;
    for (int i = 0; i < 400 && count < rows; ++i) {
        Sleep(50);
        count = static_cast<int>(SendMessageTimeoutA(list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 5000, &result)
                                     ? result
                                     : 0);
    }
    char status[128] = "";
    SendMessageTimeoutA(GetDlgItem(monitor, 4002), WM_GETTEXT, sizeof status, reinterpret_cast<LPARAM>(status),
                        SMTO_NORMAL, 5000, &result);
    printf("Event Monitor: %s\n", status);
    if (count < rows) {
        fprintf(stderr, "events_demo_drive: %d of %d events came\n", count, rows);
        return 1;
    }
    return 0;
}
