// Drives a running arbolens for the outline demo, as a user would: "Refresh
// Tree" until the tree has items, the main window moved beside the Java
// window, the item with the given label selected; then prints where the
// outline is.
//
// Usage: track_demo_drive.exe LABEL
// Exit code 0 when the outline shows, 1 otherwise (the reason on standard
// error).
#include <windows.h>
#include <commctrl.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "inspector_remote.h"
#include "tree_reader.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: track_demo_drive.exe LABEL\n");
        return 1;
    }
    std::vector<TreeItemInfo> items;
    HWND mainWindow = refreshedInspector("track_demo_drive", &items);
    if (mainWindow == nullptr)
        return 1;
    HWND treeView = inspectorTreeView(mainWindow);
    const TreeItemInfo* wanted = nullptr;
    for (const TreeItemInfo& item : items) {
        if (item.label == argv[1]) {
            wanted = &item;
            break;
        }
    }
    if (wanted == nullptr) {
        fprintf(stderr, "track_demo_drive: no item \"%s\" in the tree\n", argv[1]);
        return 1;
    }
    DWORD_PTR result = 0;
    SendMessageTimeoutA(treeView, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(wanted->item), SMTO_NORMAL, 10000,
                        &result);
    SendMessageTimeoutA(treeView, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(wanted->item), SMTO_NORMAL,
                        10000, &result);
    DWORD inspector = 0;
    GetWindowThreadProcessId(mainWindow, &inspector);
    HWND outline = nullptr;
    for (int waited = 0; waited < 5000 && outline == nullptr; waited += 100) {
        while ((outline = FindWindowExA(nullptr, outline, "ArbolensHighlight", nullptr)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(outline, &owner);
            if (owner == inspector && IsWindowVisible(outline))
                break;
        }
        if (outline == nullptr)
            Sleep(100);
    }
    if (outline == nullptr) {
        fprintf(stderr, "track_demo_drive: no outline for \"%s\"\n", argv[1]);
        return 1;
    }
    RECT rect = {};
    GetWindowRect(outline, &rect);
    printf("\"%s\" selected; the outline (class ArbolensHighlight) frames it at [%ld, %ld] - [%ld, %ld]\n", argv[1],
           rect.left, rect.top, rect.right, rect.bottom);
    return 0;
}
