#include "inspector_remote.h"

#include <stdio.h>

HWND findInspectorWindow(DWORD processId, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND window = nullptr;
        while ((window = FindWindowExA(nullptr, window, "arbolens", "arbolens")) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            // Found as soon as it exists; ready once shown, which comes after
            // its creation (and the tree view's) has finished.
            bool ready = IsWindowVisible(window) && GetDlgItem(window, 1001) != nullptr;
            if ((processId == 0 || owner == processId) && ready)
                return window;
        }
        if (GetTickCount() - start > timeoutMs)
            return nullptr;
        Sleep(50);
    }
}

bool chooseRefresh(HWND mainWindow, DWORD timeoutMs) {
    DWORD_PTR result = 0;
    // Sent, not posted: the call returns once the command has been handled.
    return SendMessageTimeoutA(mainWindow, WM_COMMAND, 10101, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
}

HWND inspectorTreeView(HWND mainWindow) {
    return GetDlgItem(mainWindow, 1001);
}

HWND refreshedInspector(const char* program, std::vector<TreeItemInfo>* items) {
    items->clear();
    HWND mainWindow = findInspectorWindow(0, 60000);
    if (mainWindow == nullptr) {
        fprintf(stderr, "%s: no arbolens window\n", program);
        return nullptr;
    }
    HWND treeView = inspectorTreeView(mainWindow);
    for (int tries = 0; tries < 80 && items->empty(); ++tries) {
        chooseRefresh(mainWindow, 60000);
        readTree(treeView, items);
        if (items->empty())
            Sleep(250);
    }
    return mainWindow;
}
