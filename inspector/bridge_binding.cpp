#include "bridge_binding.h"

#include <stddef.h>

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

const char kBridgeModuleName[] = "WINDOWSTESSEL-64";

}  // namespace

HMODULE bridgeLibrary = nullptr;
FARPROC bridgeEntries[kBridgeEntryCount] = {};
int bridgeBound = 0;

int bindBridge() {
    // Keep the current directory out of the search: a DLL planted in
    // whatever folder the inspector was started from must never run. The
    // application folder, the system folders and PATH are still searched.
    SetDllDirectoryA("");
    bridgeLibrary = LoadLibraryA(kBridgeModuleName);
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
