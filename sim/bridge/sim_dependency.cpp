// "sim_dependency.dll": a DLL that one simulator variant imports, as a real
// bridge may import DLLs of its own folder. When loaded it appends its own
// full path (UTF-8) and a line feed to the file that the environment
// variable HALVANE_SIM_DEPENDENCY_TRACE names, so a test sees which copy the
// loader took.
#include <windows.h>

#include <string>

extern "C" __declspec(dllexport) int simDependencyMark(void) {
    return 1;
}

namespace {

void traceLoad(HMODULE self) {
    wchar_t traceFile[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"HALVANE_SIM_DEPENDENCY_TRACE", traceFile, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    std::wstring path(32768, L'\0');
    DWORD pathLength = GetModuleFileNameW(self, &path[0], static_cast<DWORD>(path.size()));
    if (pathLength == 0 || pathLength >= path.size())
        return;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(pathLength), nullptr, 0, nullptr,
                                    nullptr);
    std::string line(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(pathLength), &line[0], bytes, nullptr, nullptr);
    line += '\n';
    HANDLE file = CreateFileW(traceFile, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        traceLoad(self);
    return TRUE;
}
