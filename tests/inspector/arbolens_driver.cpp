// Drives a running arbolens from the command line, for the demo:
//   arbolens_driver wait | refresh | expand | print | exit | close
//                   | place X,Y,W,H | place-info X,Y,W,H | place-check X,Y,W,H
//                   | command ID ...
// Each word is one step, run in order: wait for the main window (60 s),
// choose "Refresh Tree", expand every item (for a screenshot), print the
// tree's labels (indented by level), choose "Exit", close the main window,
// move the main window (or the newest information or check window) to a
// place beside the Java window, so that a screenshot shows both, or send a
// menu command and wait until it has been handled. Exit code 0, or 1 with a
// message.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "inspector_remote.h"
#include "tree_reader.h"

int main(int argc, char** argv) {
    HWND mainWindow = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* step = argv[i];
        if (strcmp(step, "wait") != 0 && mainWindow == nullptr)
            mainWindow = findInspectorWindow(0, 0);
        if (strcmp(step, "wait") == 0) {
            mainWindow = findInspectorWindow(0, 60000);
            if (mainWindow == nullptr) {
                fprintf(stderr, "arbolens_driver: no arbolens window appeared\n");
                return 1;
            }
        } else if (mainWindow == nullptr) {
            fprintf(stderr, "arbolens_driver: arbolens is not running\n");
            return 1;
        } else if (strcmp(step, "refresh") == 0) {
            if (!chooseRefresh(mainWindow, 120000)) {
                fprintf(stderr, "arbolens_driver: Refresh Tree did not finish\n");
                return 1;
            }
        } else if (strcmp(step, "expand") == 0) {
            std::vector<TreeItemInfo> items;
            HWND treeView = inspectorTreeView(mainWindow);
            if (!readTree(treeView, &items)) {
                fprintf(stderr, "arbolens_driver: the tree could not be read\n");
                return 1;
            }
            for (const TreeItemInfo& item : items) {
                DWORD_PTR result = 0;
                SendMessageTimeoutA(treeView, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item.item),
                                    SMTO_NORMAL, 10000, &result);
            }
        } else if (strcmp(step, "print") == 0) {
            std::vector<TreeItemInfo> items;
            if (!readTree(inspectorTreeView(mainWindow), &items)) {
                fprintf(stderr, "arbolens_driver: the tree could not be read\n");
                return 1;
            }
            fputs(treeText(items).c_str(), stdout);
        } else if (strcmp(step, "exit") == 0) {
            PostMessageA(mainWindow, WM_COMMAND, 10103, 0);
        } else if (strcmp(step, "close") == 0) {
            PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        } else if (strcmp(step, "command") == 0) {
            int id = 0;
            DWORD_PTR result = 0;
            if (i + 1 >= argc || sscanf(argv[++i], "%d", &id) != 1 ||
                !SendMessageTimeoutA(mainWindow, WM_COMMAND, static_cast<WPARAM>(id), 0, SMTO_NORMAL, 120000,
                                     &result)) {
                fprintf(stderr, "arbolens_driver: command needs an ID that arbolens handles\n");
                return 1;
            }
        } else if (strcmp(step, "place") == 0 || strcmp(step, "place-info") == 0 || strcmp(step, "place-check") == 0) {
            int x = 0, y = 0, w = 0, h = 0;
            if (i + 1 >= argc || sscanf(argv[++i], "%d,%d,%d,%d", &x, &y, &w, &h) != 4 || w <= 0 || h <= 0) {
                fprintf(stderr, "arbolens_driver: %s needs X,Y,WIDTH,HEIGHT\n", step);
                return 1;
            }
            HWND target = strcmp(step, "place") == 0        ? mainWindow
                          : strcmp(step, "place-info") == 0 ? FindWindowA("AccessInfoWin", nullptr)
                                                            : FindWindowA("ArbolensCheck", nullptr);
            if (target == nullptr) {
                fprintf(stderr, "arbolens_driver: no window to place\n");
                return 1;
            }
            SetWindowPos(target, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            fprintf(stderr, "arbolens_driver: unknown step \"%s\"\n", step);
            return 1;
        }
    }
    return 0;
}
