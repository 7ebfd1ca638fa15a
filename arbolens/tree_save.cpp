#include "tree_save.h"

#include <commdlg.h>
#include <stdio.h>
#include <wchar.h>

#include <vector>

#include "inspector_state.h"
#include "inspector_tree.h"
#include "tree_items.h"

namespace {

const wchar_t kFilter[] = L"Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
const wchar_t kDefaultName[] = L"arbolens-tree.txt";
// What the dialog may return: any path the system takes.
const size_t kPathUnits = 32768;
// Bytes gathered before each write.
const size_t kWriteChunk = 64 * 1024;
// Temporary names tried before giving up (each one taken already).
const int kTemporaryTries = 64;

// The form of `full` (an absolute path) that no length limit applies to.
std::wstring unlimitedPath(const std::wstring& full) {
    if (full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0)
        return full;
    if (full.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

DWORD fullPath(const wchar_t* path, std::wstring* full) {
    DWORD units = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (units == 0)
        return GetLastError();
    std::vector<wchar_t> buffer(units + 1);
    DWORD written = GetFullPathNameW(path, units + 1, buffer.data(), nullptr);
    if (written == 0 || written > units)
        return written == 0 ? GetLastError() : ERROR_BUFFER_OVERFLOW;
    *full = unlimitedPath(std::wstring(buffer.data(), written));
    return 0;
}

// A new file in `folder` (ending in a backslash) whose name no file had: a
// name already taken, or one whose file is being deleted, is passed over.
HANDLE createTemporary(const std::wstring& folder, std::wstring* name, DWORD* error) {
    unsigned seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
        wchar_t leaf[32];
        swprintf(leaf, 32, L"~al%08x.tmp", seed + static_cast<unsigned>(attempt) * 7919u);
        *name = folder + leaf;
        HANDLE file = CreateFileW(name->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        *error = GetLastError();
        if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS && *error != ERROR_ACCESS_DENIED)
            break;
    }
    return INVALID_HANDLE_VALUE;
}

// Lines gathered into one chunk, then written.
struct LineWriter {
    HANDLE file;
    std::string chunk;
    DWORD error;
};

void writeChunk(LineWriter* writer) {
    size_t done = 0;
    while (done < writer->chunk.size() && writer->error == 0) {
        DWORD written = 0;
        if (!WriteFile(writer->file, writer->chunk.data() + done, static_cast<DWORD>(writer->chunk.size() - done),
                       &written, nullptr) ||
            written == 0)
            writer->error = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
        done += written;
    }
    writer->chunk.clear();
}

DWORD writeItems(HANDLE file, const TreeItems* items) {
    LineWriter writer = {file, std::string(), 0};
    // Room for a whole chunk and the longest line after it (a 1023-byte
    // label of control characters, four bytes each), so that nothing is
    // allocated while the temporary file is open.
    writer.chunk.reserve(kWriteChunk + 8192);
    size_t count = treeItemCount(items);
    for (size_t i = 0; i < count && writer.error == 0; ++i) {
        size_t length = 0;
        const char* label = treeItemLabel(items, i, &length);
        appendSaveLine(items->items[i].depth, label, length, &writer.chunk);
        if (writer.chunk.size() >= kWriteChunk)
            writeChunk(&writer);
    }
    if (writer.error == 0)
        writeChunk(&writer);
    if (writer.error == 0 && !FlushFileBuffers(file))
        writer.error = GetLastError();
    return writer.error;
}

}  // namespace

void appendSaveLine(int depth, const char* label, size_t length, std::string* out) {
    static const char kHex[] = "0123456789ABCDEF";
    int indent = depth < kSaveIndentLevels ? depth : kSaveIndentLevels;
    out->append(static_cast<size_t>(indent > 0 ? indent : 0) * 2, ' ');
    if (depth > kSaveIndentLevels) {
        char level[32];
        snprintf(level, sizeof level, "(level %d) ", depth);
        *out += level;
    }
    // Control characters are single bytes in every ANSI code page: no trail
    // byte of a double-byte character is below 0x20 or 0x7F.
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(label[i]);
        if (c >= 0x20 && c != 0x7f) {
            *out += static_cast<char>(c);
        } else if (c == '\r') {
            *out += "\\r";
        } else if (c == '\n') {
            *out += "\\n";
        } else if (c == '\t') {
            *out += "\\t";
        } else {
            const char escaped[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
            out->append(escaped, 4);
        }
    }
    *out += "\r\n";
}

DWORD saveTreeItemsToFile(const TreeItems* items, const wchar_t* path) {
    if (path == nullptr || path[0] == L'\0')
        return ERROR_INVALID_NAME;
    std::wstring target;
    DWORD error = fullPath(path, &target);
    if (error != 0)
        return error;
    size_t slash = target.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash + 1 == target.size())
        return ERROR_INVALID_NAME;
    // Windows refuses to replace a read-only file only after the new one is
    // written (and Wine replaces it): asked first, it is left alone.
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return kSaveTargetIsFolder;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return kSaveTargetReadOnly;

    std::wstring temporary;
    HANDLE file = createTemporary(target.substr(0, slash + 1), &temporary, &error);
    if (file == INVALID_HANDLE_VALUE)
        return error;
    error = writeItems(file, items);
    if (!CloseHandle(file) && error == 0)
        error = GetLastError();
    if (error == 0 && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (error != 0)
        DeleteFileW(temporary.c_str());
    return error;
}

std::wstring saveFailureText(const wchar_t* path, DWORD error) {
    std::wstring reason;
    if (error == kSaveTargetReadOnly) {
        reason = L"The file is read-only; it was left as it was.";
    } else if (error == kSaveTargetIsFolder) {
        reason = L"A folder has this name; it was left as it was.";
    } else {
        wchar_t text[512] = L"";
        DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                     text, sizeof text / sizeof text[0], nullptr);
        while (units > 0 && (text[units - 1] == L'\r' || text[units - 1] == L'\n' || text[units - 1] == L' '))
            --units;
        reason.assign(text, units);
        if (reason.empty()) {
            swprintf(text, 512, L"Error %lu.", static_cast<unsigned long>(error));
            reason = text;
        }
    }
    return std::wstring(L"The tree could not be saved to ") + path + L".\r\n" + reason;
}

void onSaveTreeAs(HWND mainWindow) {
    if (gInspector.treeView == nullptr)
        return;
    beginBusy();
    std::vector<wchar_t> path(kPathUnits, L'\0');
    wcsncpy(path.data(), kDefaultName, kPathUnits - 1);
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = mainWindow;
    dialog.lpstrFilter = kFilter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(kPathUnits);
    dialog.lpstrDefExt = L"txt";
    dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // The main window may have gone while the dialog was open: then there
    // is no tree to write.
    if (GetSaveFileNameW(&dialog) && gInspector.treeView != nullptr) {
        DWORD error = saveTreeItemsToFile(shownTreeItems(), path.data());
        if (error != 0) {
            MessageBoxW(gInspector.mainWindow, saveFailureText(path.data(), error).c_str(), L"arbolens", MB_OK | MB_ICONERROR);
        }
    }
    endBusy();
}
