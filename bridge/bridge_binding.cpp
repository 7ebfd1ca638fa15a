#include "bridge_binding.h"

#include "bridge_callbacks.h"

#include <stddef.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

// Names in resolution order; the slot of entry i is bridgeEntries[i].
const char* const kBridgeEntryNames[kBridgeEntryCount] = {
#define BRIDGE_START(name) #name,
#define BRIDGE_FN(result, name, params, args, notBound) #name,
#define BRIDGE_PROC(name, params, args) #name,
#include "bridge_entries.h"
#undef BRIDGE_START
#undef BRIDGE_FN
#undef BRIDGE_PROC
};

namespace {

enum BridgeSlot : int {
#define BRIDGE_START(name) kSlot_##name,
#define BRIDGE_FN(result, name, params, args, notBound) kSlot_##name,
#define BRIDGE_PROC(name, params, args) kSlot_##name,
#include "bridge_entries.h"
#undef BRIDGE_START
#undef BRIDGE_FN
#undef BRIDGE_PROC
    kSlotCount
};

static_assert(static_cast<int>(kSlotCount) == static_cast<int>(kBridgeEntryCount), "the entry table lists 96 entries");
static_assert(kSlot_setJavaShutdownFP == eventSetterEntry(kEventJavaShutdown) &&
                  kSlot_setPropertyTableModelChangeFP == eventSetterEntry(kEventTableModelChange),
              "event kind k is set by entry k + 1");

const wchar_t kBridgeFileName[] = L"WINDOWSTESSEL-64.dll";

// Folders are searched in the standard order minus the current directory:
// a DLL planted in whatever folder the inspector was started from must never
// run (Wine, unlike Windows, keeps searching it even after SetDllDirectory).
// PATH entries that are not absolute would also resolve against the current
// directory, so they are skipped. Everything is UTF-16: a folder named
// outside the ANSI code page must still be found.
bool isAbsoluteFolder(const wchar_t* folder, size_t length) {
    if (length >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/'))
        return true;
    return length >= 2 && (folder[0] == L'\\' || folder[0] == L'/') && (folder[1] == L'\\' || folder[1] == L'/');
}

// Loads the bridge by its full path. Its own dependencies come from its
// folder, the application folder and the system folder, never from the
// current directory or PATH. Windows 7 without the loader update lacks those
// flags (ERROR_INVALID_PARAMETER): there the altered search order puts the
// bridge's folder first, and SetDllDirectoryW(L"") (bindBridge) has taken
// the current directory out.
HMODULE loadByFullPath(const std::wstring& path) {
    HMODULE module =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module;
}

// Loads the bridge from `folder` (its first `length` units) when the file is
// there.
HMODULE loadFromFolder(const wchar_t* folder, size_t length) {
    while (length > 0 && (folder[length - 1] == L'\\' || folder[length - 1] == L'/'))
        --length;
    if (length == 0)
        return nullptr;
    std::wstring path(folder, length);
    path += L'\\';
    path += kBridgeFileName;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return nullptr;
    return loadByFullPath(path);
}

// The folder of this program, without its last separator's tail; empty when
// it cannot be had. Paths can be longer than MAX_PATH.
std::wstring applicationFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768)
            return std::wstring();
        path.resize(path.size() * 2);
    }
    size_t end = path.find_last_of(L"\\/");
    return end == std::wstring::npos ? std::wstring() : path.substr(0, end + 1);
}

// A folder that a Windows call fills into a MAX_PATH buffer; empty on failure.
std::wstring systemFolder(UINT (WINAPI* get)(LPWSTR, UINT)) {
    wchar_t folder[MAX_PATH + 1];
    UINT length = get(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

HMODULE loadBridgeLibrary() {
    // The application's own folder, the system folder, the Windows folder.
    const std::wstring folders[] = {applicationFolder(), systemFolder(GetSystemDirectoryW),
                                    systemFolder(GetWindowsDirectoryW)};
    for (const std::wstring& folder : folders) {
        if (HMODULE module = loadFromFolder(folder.c_str(), folder.size()))
            return module;
    }
    // PATH, entry by entry; PATH can be up to 32767 characters.
    std::vector<wchar_t> path(32768);
    DWORD length = GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size())
        return nullptr;
    const wchar_t* entry = path.data();
    const wchar_t* end = entry + length;
    while (entry < end) {
        const wchar_t* stop = wmemchr(entry, L';', static_cast<size_t>(end - entry));
        if (stop == nullptr)
            stop = end;
        // A quoted entry ("C:\\Program Files\\x") counts without its quotes.
        const wchar_t* first = entry;
        const wchar_t* last = stop;
        if (last - first >= 2 && *first == L'"' && last[-1] == L'"') {
            ++first;
            --last;
        }
        size_t entryLength = static_cast<size_t>(last - first);
        if (isAbsoluteFolder(first, entryLength)) {
            if (HMODULE module = loadFromFolder(first, entryLength))
                return module;
        }
        entry = stop + 1;
    }
    return nullptr;
}

}  // namespace

HMODULE bridgeLibrary = nullptr;
FARPROC bridgeEntries[kBridgeEntryCount] = {};
int bridgeBound = 0;

int bindBridge() {
    // The current directory leaves the process's DLL search for good: no DLL
    // loaded later (the bridge's own, delay-loaded system ones) comes from it.
    SetDllDirectoryW(L"");
    bridgeLibrary = loadBridgeLibrary();
    if (bridgeLibrary == nullptr)
        return 0;
    for (int i = 0; i < kBridgeEntryCount; ++i) {
        bridgeEntries[i] = GetProcAddress(bridgeLibrary, kBridgeEntryNames[i]);
        if (bridgeEntries[i] == nullptr)
            return 0;  // the library stays loaded; nothing else is looked up
    }
    typedef int(__cdecl * StartFn)();
    reinterpret_cast<StartFn>(reinterpret_cast<void*>(bridgeEntries[kSlot_Windows_run]))();
    bridgeBound = 1;
    return 1;
}

int unbindBridge() {
    bridgeBound = 0;
    if (bridgeLibrary == nullptr)
        return 0;
    FreeLibrary(bridgeLibrary);
    bridgeLibrary = nullptr;
    return 1;
}

// Forwarders: the slot is only read while the bridge is bound.
#define BRIDGE_START(name)
#define BRIDGE_FN(result, name, params, args, notBound)                                 \
    result name params {                                                                \
        if (bridgeBound != 1)                                                           \
            return notBound;                                                            \
        typedef result(__cdecl * EntryFn) params;                                       \
        return reinterpret_cast<EntryFn>(reinterpret_cast<void*>(bridgeEntries[kSlot_##name])) args; \
    }
#define BRIDGE_PROC(name, params, args)                                                 \
    void name params {                                                                  \
        if (bridgeBound != 1)                                                           \
            return;                                                                     \
        typedef void(__cdecl * EntryFn) params;                                         \
        reinterpret_cast<EntryFn>(reinterpret_cast<void*>(bridgeEntries[kSlot_##name])) args; \
    }
#include "bridge_entries.h"
#undef BRIDGE_START
#undef BRIDGE_FN
#undef BRIDGE_PROC

void setBridgeCallback(int kind, void* callback) {
    if (bridgeBound != 1 || kind < 0 || kind >= kEventKindCount)
        return;
    typedef void(__cdecl * SetterFn)(void*);
    reinterpret_cast<SetterFn>(reinterpret_cast<void*>(bridgeEntries[eventSetterEntry(kind)]))(callback);
}
