#include "bridge_binding.h"

#include <stddef.h>
#include <string.h>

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

const char kBridgeFileName[] = "WINDOWSTESSEL-64.dll";

// Folders are searched in the standard order minus the current directory:
// a DLL planted in whatever folder the inspector was started from must never
// run (Wine, unlike Windows, keeps searching it even after SetDllDirectory).
// PATH entries that are not absolute would also resolve against the current
// directory, so they are skipped.
bool isAbsoluteFolder(const char* folder, size_t length) {
    if (length >= 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/'))
        return true;
    return length >= 2 && (folder[0] == '\\' || folder[0] == '/') && (folder[1] == '\\' || folder[1] == '/');
}

// Loads the bridge from `folder` (its first `length` bytes) when the file is
// there. The name stays within MAX_PATH; longer candidates are skipped.
HMODULE loadFromFolder(const char* folder, size_t length) {
    char path[MAX_PATH];
    while (length > 0 && (folder[length - 1] == '\\' || folder[length - 1] == '/'))
        --length;
    if (length == 0 || length + 1 + sizeof kBridgeFileName > sizeof path)
        return nullptr;
    memcpy(path, folder, length);
    path[length] = '\\';
    memcpy(path + length + 1, kBridgeFileName, sizeof kBridgeFileName);
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return nullptr;
    return LoadLibraryA(path);
}

HMODULE loadBridgeLibrary() {
    char folder[MAX_PATH + 1];
    // The application's own folder.
    DWORD length = GetModuleFileNameA(nullptr, folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        while (length > 0 && folder[length - 1] != '\\' && folder[length - 1] != '/')
            --length;
        if (HMODULE module = loadFromFolder(folder, length))
            return module;
    }
    // The system folder, then the Windows folder.
    length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        if (HMODULE module = loadFromFolder(folder, length))
            return module;
    }
    length = GetWindowsDirectoryA(folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        if (HMODULE module = loadFromFolder(folder, length))
            return module;
    }
    // PATH, entry by entry; PATH can be up to 32767 characters.
    std::vector<char> path(32768);
    length = GetEnvironmentVariableA("PATH", path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size())
        return nullptr;
    const char* entry = path.data();
    const char* end = entry + length;
    while (entry < end) {
        const char* stop = static_cast<const char*>(memchr(entry, ';', static_cast<size_t>(end - entry)));
        if (stop == nullptr)
            stop = end;
        // A quoted entry ("C:\\Program Files\\x") counts without its quotes.
        const char* first = entry;
        const char* last = stop;
        if (last - first >= 2 && *first == '"' && last[-1] == '"') {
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
