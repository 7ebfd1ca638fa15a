// Reading a running arbolens's check window from outside: the rows of its
// list view and its count line, through memory in the inspector's process.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

// Memory in another process for one control record and its text.
struct RemoteBlock {
    HANDLE process = nullptr;
    char* base = nullptr;
    ~RemoteBlock();
};

bool openRemote(HWND window, RemoteBlock* remote);

// One cell of a report-style list view, as LVM_GETITEMTEXT gives it.
std::string listCell(HWND list, RemoteBlock* remote, int row, int column);

// Every row of a report-style list view as its cells joined by " | ", one
// line each.
std::string listRows(HWND list, RemoteBlock* remote);

// A row's rectangle in the list view's client coordinates.
RECT listRowRect(HWND list, RemoteBlock* remote, int row);

// Label of a tree view's item, and of its selected item ("" when none).
std::string treeItemLabel(HWND treeView, RemoteBlock* remote, HTREEITEM item);
HTREEITEM selectedTreeItem(HWND treeView);

// The windows of `className` that belong to thread `threadId`.
std::vector<HWND> windowsOfThread(DWORD threadId, const char* className);

// The text of a window (WM_GETTEXT, any process).
std::string windowText(HWND window);
