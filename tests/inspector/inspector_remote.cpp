#include "inspector_remote.h"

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
