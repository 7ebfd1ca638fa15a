#include "check_output.h"

#include <windows.h>

#include <stdio.h>

#include "check_report.h"

namespace {

int writeHandle(DWORD which, const std::string& bytes) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return -1;
    DWORD mode = 0;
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
        DWORD chunk = static_cast<DWORD>(bytes.size() - done > 1 << 20 ? 1 << 20 : bytes.size() - done);
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return -1;
        done += written;
    }
    return 0;
}

std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0 && text != nullptr) {
        while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r' || text[length - 1] == L' '))
            --length;
        message = toUtf8(text, length);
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

int replaceFile(const std::wstring& path, const std::string& bytes, std::string* error) {
    std::string shown = toUtf8(path.c_str(), path.size());
    // Beside the target, so the move stays on one volume and is a rename.
    wchar_t suffix[40];
    swprintf(suffix, 40, L".arbocheck-%lu.tmp", static_cast<unsigned long>(GetCurrentProcessId()));
    std::wstring temporary = path + suffix;
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = "cannot write " + shown + ": " + systemMessage(GetLastError());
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
    DWORD failure = written ? 0 : GetLastError();
    if (written && !FlushFileBuffers(file)) {
        written = false;
        failure = GetLastError();
    }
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
