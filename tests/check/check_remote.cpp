/*
 * Reads list views and tree views of another process by having them fill memory that lies in that
 * process. openRemote must succeed first; it allocates a RemoteBlock holding a control record at
 * its start and text from byte 512. The readers write a request there, send the control its
 * address, then copy the answer back. They all reuse the same block, so one read must finish
 * before the next begins. Window text, thread windows and the tree selection need no block.
 */
#include "check_remote.h"

namespace {

const size_t kTextSize = 4096;
const DWORD kWaitMs = 20000;

LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, kWaitMs, &result);
    return static_cast<LRESULT>(result);
}

std::string readText(RemoteBlock* remote, const char* at) {
    // One byte more than is read: even if all 4096 bytes come back non-zero, the last stays zero
    // and ends the string.
    std::vector<char> text(kTextSize + 1, '\0');
    SIZE_T moved = 0;
    ReadProcessMemory(remote->process, at, text.data(), kTextSize, &moved);
    return text.data();
}

// Runs before each text request, so a control that writes nothing yields "" and not the previous
// item's text.
void clearText(RemoteBlock* remote, char* at) {
    std::vector<char> zero(kTextSize, '\0');
    SIZE_T moved = 0;
    WriteProcessMemory(remote->process, at, zero.data(), zero.size(), &moved);
}

}  // namespace

RemoteBlock::~RemoteBlock() {
    // The memory is freed through the process handle, so this must come before CloseHandle.
    // MEM_RELEASE requires a size of 0.
    if (base != nullptr)
        VirtualFreeEx(process, base, 0, MEM_RELEASE);
    if (process != nullptr)
        CloseHandle(process);
}

bool openRemote(HWND window, RemoteBlock* remote) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    remote->process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (remote->process == nullptr)
        return false;
    remote->base = static_cast<char*>(
        VirtualAllocEx(remote->process, nullptr, 512 + kTextSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    // On failure the process handle stays in the block, and its destructor closes it.
    return remote->base != nullptr;
}

std::string listCell(HWND list, RemoteBlock* remote, int row, int column) {
    char* text = remote->base + 512;
    LVITEMA item = {};
    item.iSubItem = column;
    // An address in the other process: the control writes there, and this process must not
    // dereference it.
    item.pszText = text;
    item.cchTextMax = static_cast<int>(kTextSize);
    SIZE_T moved = 0;
    WriteProcessMemory(remote->process, remote->base, &item, sizeof item, &moved);
    clearText(remote, text);
    send(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote->base));
    return readText(remote, text);
}

std::string listRows(HWND list, RemoteBlock* remote) {
    int rows = static_cast<int>(send(list, LVM_GETITEMCOUNT, 0, 0));
    HWND header = reinterpret_cast<HWND>(send(list, LVM_GETHEADER, 0, 0));
    int columns = static_cast<int>(send(header, HDM_GETITEMCOUNT, 0, 0));
    std::string result;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // The separator goes before every column but the first, so cells a, b and c give "a |
            // b | c".
            if (column > 0)
                result += " | ";
            result += listCell(list, remote, row, column);
        }
        result += "\n";
    }
    return result;
}

RECT listRowRect(HWND list, RemoteBlock* remote, int row) {
    RECT rect = {};
    // The message takes the wanted part of the row from left, then overwrites the whole rectangle,
    // hence the write before and the read after.
    rect.left = LVIR_LABEL;
    SIZE_T moved = 0;
    WriteProcessMemory(remote->process, remote->base, &rect, sizeof rect, &moved);
    send(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote->base));
    ReadProcessMemory(remote->process, remote->base, &rect, sizeof rect, &moved);
    return rect;
}

std::string treeItemLabel(HWND treeView, RemoteBlock* remote, HTREEITEM item) {
    if (item == nullptr)
        return "";
    char* text = remote->base + 512;
    TVITEMA query = {};
    query.mask = TVIF_TEXT;
    query.hItem = item;
    query.pszText = text;
    query.cchTextMax = static_cast<int>(kTextSize);
    SIZE_T moved = 0;
    WriteProcessMemory(remote->process, remote->base, &query, sizeof query, &moved);
    clearText(remote, text);
    send(treeView, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote->base));
    return readText(remote, text);
}

HTREEITEM selectedTreeItem(HWND treeView) {
    return reinterpret_cast<HTREEITEM>(send(treeView, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

std::vector<HWND> windowsOfThread(DWORD threadId, const char* className) {
    struct Search {
        const char* className;
        std::vector<HWND> found;
    } search = {className, {}};
    EnumThreadWindows(
        threadId,
        [](HWND window, LPARAM extra) -> BOOL {
            Search* s = reinterpret_cast<Search*>(extra);
            char name[64] = "";
            GetClassNameA(window, name, sizeof name);
            if (strcmp(name, s->className) == 0)
                s->found.push_back(window);
            // TRUE keeps the enumeration going, so every match is collected.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string windowText(HWND window) {
    char text[1024] = "";
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, kWaitMs,
                        &copied);
    return text;
}
