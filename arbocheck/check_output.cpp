/*
 * Sends finished text to a standard stream or into a file. Both stream functions share one helper,
 * which chooses between UTF-16 console output and raw bytes by testing the handle. The file
 * function prepares the path, creates a temporary, writes, flushes and closes it, and only then
 * moves it onto the target, so the order of those steps is what protects the old content. Failures
 * come back as -1, and the file function also turns the Windows error code into text.
 */
#include "check_output.h"

#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include "ansi_text.h"
#include "check_report.h"

namespace {

int writeHandle(DWORD which, const std::string& bytes) {
    HANDLE handle = GetStdHandle(which);
    // GetStdHandle gives null when the process has no such stream and INVALID_HANDLE_VALUE when
    // the call itself fails.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return -1;
    DWORD mode = 0;
    // Succeeds only for a console; a redirected stream falls through to the loop below and
    // receives the UTF-8 bytes unchanged.
    if (GetConsoleMode(handle, &mode)) {
        int units = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
        std::wstring wide(static_cast<size_t>(units > 0 ? units : 0), L'\0');
        if (units > 0)
            MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0], units);
        DWORD written = 0;
        return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) ? 0 : -1;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // At most 1 MiB a call: 2,500,000 bytes go out as 1,048,576, 1,048,576 and 402,848 if each
        // chunk is taken whole.
        DWORD chunk = static_cast<DWORD>(bytes.size() - done > 1 << 20 ? 1 << 20 : bytes.size() - done);
        DWORD written = 0;
        // A call that succeeds but writes nothing counts as a failure, or the loop might never
        // end.
        if (!WriteFile(handle, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return -1;
        done += written;
    }
    return 0;
}

std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in `text`, hence the cast
    // of the address; LocalFree below releases it.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0 && text != nullptr) {
        // System messages usually end in a line break, which would split the one-line error.
        while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r' || text[length - 1] == L' '))
            --length;
        message = wideToUtf8(text, length);
    }
    LocalFree(text);
    if (message.empty()) {
        char number[32];
        snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(code));
        message = number;
    }
    return message;
}

}  // namespace

int writeStandardOutput(const std::string& bytes) {
    return writeHandle(STD_OUTPUT_HANDLE, bytes);
}

int writeStandardError(const std::string& bytes) {
    return writeHandle(STD_ERROR_HANDLE, bytes);
}

namespace {

// The target as the file functions should see it: a path too long for the
// plain form gets the "\\?\" form of its full path.
std::wstring usablePath(const std::wstring& path) {
    if (path.size() < MAX_PATH || path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    // The first call's size includes the terminator, the second's length does not, so a length of
    // `size` or more means the path did not fit.
    if (length == 0 || length >= size)
        return path;
    full.resize(length);
    // A share such as \\server\share\a.json becomes \\?\UNC\server\share\a.json, its two leading
    // backslashes dropped.
    if (full.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Creates a new file with a short name of its own in the target's folder
// (so the move stays on one volume and is a rename, and a target name of
// any legal length leaves room): "~ac" and eight hex digits. A name that is
// taken, by another run or a leftover of a killed one, is passed over.
HANDLE createTemporary(const std::wstring& target, std::wstring* temporary, DWORD* failure) {
    size_t slash = target.find_last_of(L"\\/");
    std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
    // "C:a.json" means the current directory of drive C, so the folder is "C:" with no slash
    // added.
    if (slash == std::wstring::npos && target.size() >= 2 && target[1] == L':')
        folder = target.substr(0, 2);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint32_t seed = static_cast<uint32_t>(now.QuadPart) ^ (GetCurrentProcessId() << 16) ^ GetTickCount();
    *failure = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        seed = seed * 1664525u + 1013904223u;
        wchar_t name[16];
        swprintf(name, 16, L"~ac%08x.tmp", seed);
        *temporary = folder + name;
        // CREATE_NEW makes the test for a taken name and its claim a single step; share mode 0
        // keeps others from opening the file until it is closed.
        HANDLE file = CreateFileW(temporary->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        *failure = GetLastError();
        // Taken, or a file still being deleted: try another name.
        if (*failure != ERROR_FILE_EXISTS && *failure != ERROR_ALREADY_EXISTS && *failure != ERROR_ACCESS_DENIED)
            break;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

int replaceFile(const std::wstring& givenPath, const std::string& bytes, std::string* error) {
    std::string shown = wideToUtf8(givenPath);
    std::wstring path = usablePath(givenPath);
    std::wstring temporary;
    DWORD createFailure = 0;
    HANDLE file = createTemporary(path, &temporary, &createFailure);
    if (file == INVALID_HANDLE_VALUE) {
        *error = "cannot write " + shown + ": " + systemMessage(createFailure);
        return -1;
    }
    bool written = true;
    size_t done = 0;
    while (written && done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(bytes.size() - done > 1 << 20 ? 1 << 20 : bytes.size() - done);
        DWORD count = 0;
        written = WriteFile(file, bytes.data() + done, chunk, &count, nullptr) && count > 0;
        done += count;
    }
    // Read at once, because the close and delete below may overwrite the thread's last error.
    DWORD failure = written ? 0 : GetLastError();
    if (written && !FlushFileBuffers(file)) {
        written = false;
        failure = GetLastError();
    }
    // The close runs even after a failed write, but its error is recorded only when nothing failed
    // earlier. It must precede the delete or move, which the unshared handle would block.
    if (!CloseHandle(file) && written) {
        written = false;
        failure = GetLastError();
    }
    if (!written) {
        DeleteFileW(temporary.c_str());
        *error = "cannot write " + shown + ": " + systemMessage(failure);
        return -1;
    }
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failure = GetLastError();
        DeleteFileW(temporary.c_str());
        *error = "cannot replace " + shown + ": " + systemMessage(failure);
        return -1;
    }
    return 0;
}
