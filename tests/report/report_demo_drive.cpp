// Drives a running arbolens for the report demo, as a user would: "Refresh
// Tree", select the item with the given label, "Display Accessibility
// Information"; then prints the start of the information window's text.
//
// Usage: report_demo_drive.exe LABEL [LINES]
// Exit code 0 when the window opened with a report, 1 otherwise (with the
// reason on standard error).
#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const int kWaitMs = 20000;

// The window once it is shown: it exists from the start of its creation,
// before its tree view does.
HWND waitForWindow(const char* className, const char* title) {
    for (int waited = 0; waited < kWaitMs; waited += 100) {
        HWND window = FindWindowA(className, title);
        if (window != nullptr && IsWindowVisible(window))
            return window;
        Sleep(100);
    }
    return nullptr;
}

// Memory in the inspector's process for one TVITEMA and its label, since
// the tree view reads and writes the item record in its own address space.
struct RemoteItem {
    HANDLE process;
    char* base;   // TVITEMA, then the label buffer
};

const size_t kLabelSize = 1024;

int openRemote(HWND tree, RemoteItem* remote) {
    DWORD processId = 0;
    GetWindowThreadProcessId(tree, &processId);
    remote->process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (remote->process == nullptr)
        return -1;
    remote->base = static_cast<char*>(
        VirtualAllocEx(remote->process, nullptr, sizeof(TVITEMA) + kLabelSize, MEM_COMMIT, PAGE_READWRITE));
    return remote->base != nullptr ? 0 : -1;
}

std::string itemLabel(HWND tree, RemoteItem* remote, HTREEITEM item) {
    TVITEMA query = {};
    query.mask = TVIF_TEXT;
    query.hItem = item;
    query.pszText = remote->base + sizeof(TVITEMA);
    query.cchTextMax = static_cast<int>(kLabelSize);
    SIZE_T moved = 0;
    WriteProcessMemory(remote->process, remote->base, &query, sizeof query, &moved);
    DWORD_PTR result = 0;
    SendMessageTimeoutA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote->base), SMTO_NORMAL, 5000, &result);
    char label[kLabelSize] = "";
    ReadProcessMemory(remote->process, remote->base + sizeof(TVITEMA), label, sizeof label - 1, &moved);
    label[kLabelSize - 1] = '\0';
    return label;
}

LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, kWaitMs, &result);
    return static_cast<LRESULT>(result);
}

// Depth-first search for the first item labelled `wanted`.
HTREEITEM findItem(HWND tree, RemoteItem* remote, HTREEITEM first, const std::string& wanted) {
    for (HTREEITEM item = first; item != nullptr;
         item = reinterpret_cast<HTREEITEM>(send(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        if (itemLabel(tree, remote, item) == wanted)
            return item;
        HTREEITEM child = reinterpret_cast<HTREEITEM>(
            send(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        HTREEITEM found = findItem(tree, remote, child, wanted);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: report_demo_drive.exe LABEL [LINES]\n");
        return 1;
    }
    std::string wanted = argv[1];
    int lines = argc > 2 ? atoi(argv[2]) : 30;

    HWND main = waitForWindow("arbolens", "arbolens");
    if (main == nullptr) {
        fprintf(stderr, "report_demo_drive: no arbolens window\n");
        return 1;
    }
    HWND tree = FindWindowExA(main, nullptr, "SysTreeView32", nullptr);
    RemoteItem remote = {};
    if (tree == nullptr || openRemote(tree, &remote) != 0) {
        fprintf(stderr, "report_demo_drive: cannot reach the tree view\n");
        return 1;
    }
    // Menu command "Refresh Tree"; sent, so the walk has ended when it
    // returns. A command that arrives while the inspector is still binding
    // the bridge finds no Java window, so it is repeated until the tree has
    // items.
    HTREEITEM root = nullptr;
    for (int waited = 0; root == nullptr && waited < kWaitMs; waited += 250) {
        send(main, WM_COMMAND, 10101, 0);
        root = reinterpret_cast<HTREEITEM>(send(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        if (root == nullptr)
            Sleep(250);
    }
    HTREEITEM item = findItem(tree, &remote, root, wanted);
    if (item == nullptr) {
        fprintf(stderr, "report_demo_drive: no item \"%s\" in the tree; its roots:\n", wanted.c_str());
        for (HTREEITEM at = root; at != nullptr;
             at = reinterpret_cast<HTREEITEM>(send(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(at))))
            fprintf(stderr, "  %s\n", itemLabel(tree, &remote, at).c_str());
        return 1;
    }
    send(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    send(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    // "Display Accessibility Information" from the Panels menu.
    send(main, WM_COMMAND, 10201, 0);

    HWND info = waitForWindow("AccessInfoWin", "Java Accessibility API view");
    if (info == nullptr) {
        fprintf(stderr, "report_demo_drive: no information window\n");
        return 1;
    }
    HWND text = GetDlgItem(info, 2001);
    int length = static_cast<int>(send(text, WM_GETTEXTLENGTH, 0, 0));
    std::vector<char> report(length + 2);
    // WM_GETTEXT is carried across processes; GetWindowTextA would not ask
    // another process's control.
    send(text, WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(report.data()));

    printf("Information window for \"%s\", %d bytes of report; it begins:\n", wanted.c_str(), length);
    const char* p = report.data();
    for (int n = 0; n < lines && *p != '\0'; ++n) {
        const char* end = strstr(p, "\r\n");
        size_t size = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
        printf("  | %.*s\n", static_cast<int>(size), p);
        p = end != nullptr ? end + 2 : p + size;
    }
    VirtualFreeEx(remote.process, remote.base, 0, MEM_RELEASE);
    CloseHandle(remote.process);
    return length > 0 ? 0 : 1;
}
