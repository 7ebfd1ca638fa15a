#include "tree_save.h"

#include <commdlg.h>
#include <stdio.h>

#include "inspector_state.h"

namespace {

const char kFilter[] = "Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
const char kDefaultName[] = "arbolens-tree.txt";

DWORD writeAll(const char* path, const std::string& bytes) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD error = 0;
    size_t done = 0;
    while (done < bytes.size() && error == 0) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            error = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
        done += written;
    }
    if (error == 0 && !FlushFileBuffers(file))
        error = GetLastError();
    if (!CloseHandle(file) && error == 0)
        error = GetLastError();
    return error;
}

}  // namespace

std::string treeSaveText(const std::vector<TreeLine>& lines) {
    std::string text;
    for (const TreeLine& line : lines) {
        text.append(static_cast<size_t>(line.depth) * 2, ' ');
        text += line.label;
        text += "\r\n";
    }
    return text;
}

DWORD saveTreeToFile(HWND treeView, const char* path) {
    if (path == nullptr || path[0] == '\0')
        return ERROR_INVALID_NAME;
    std::vector<TreeLine> lines;
    readTreeLines(treeView, &lines);
    std::string temporary = std::string(path) + ".saving";
    DWORD error = writeAll(temporary.c_str(), treeSaveText(lines));
    if (error == 0 && !MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (error != 0)
        DeleteFileA(temporary.c_str());
    return error;
}

void onSaveTreeAs(HWND mainWindow) {
    if (gInspector.treeView == nullptr)
        return;
    char path[MAX_PATH] = "";
    snprintf(path, sizeof path, "%s", kDefaultName);
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = mainWindow;
    dialog.lpstrFilter = kFilter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.lpstrDefExt = "txt";
    dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameA(&dialog))
        return;
    DWORD error = saveTreeToFile(gInspector.treeView, path);
    if (error == 0)
        return;
    char reason[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason,
                   sizeof reason, nullptr);
    std::string message = std::string("The tree could not be saved to ") + path + ".\r\n" + reason;
    MessageBoxA(mainWindow, message.c_str(), "arbolens", MB_OK | MB_ICONERROR);
}
