// Binding of the bridge DLL, and one forwarder per bridge entry: a function
// with the entry's own name and parameters that calls the entry while the
// bridge is bound and otherwise returns the entry's not-bound value.
#pragma once

#include <windows.h>

#include "bridge_types.h"
#include "report_records.h"

// The bridge's entries: Windows_run and the 95 that have forwarders.
enum : int { kBridgeEntryCount = 96 };

// Binding state, process-wide: the bridge is one DLL per process, and the
// forwarders have the entries' own signatures, so there is nowhere else to
// keep it. Slot i holds the address exported under kBridgeEntryNames[i]
// (resolution order); a slot is only called while bridgeBound is 1.
extern HMODULE bridgeLibrary;
extern FARPROC bridgeEntries[kBridgeEntryCount];
extern int bridgeBound;
extern const char* const kBridgeEntryNames[kBridgeEntryCount];

// Loads the bridge, resolves all 96 entries in order and starts it with
// Windows_run. 1 when bound; 0 (and nothing reported) otherwise.
int bindBridge();

// Unbinds: every forwarder returns its not-bound value from here on.
// 1 when a library was held (and has been released), 0 when none was.
int unbindBridge();

// Installs `callback` for event kind `kind` (bridge_callbacks.h) through
// its setter, or removes it with null. Nothing while unbound.
void setBridgeCallback(int kind, void* callback);

#define BRIDGE_START(name)
#define BRIDGE_FN(result, name, params, args, notBound) result name params;
#define BRIDGE_PROC(name, params, args) void name params;
#include "bridge_entries.h"
#undef BRIDGE_START
#undef BRIDGE_FN
#undef BRIDGE_PROC
