// Binding of the bridge DLL, and one forwarder per bridge entry: a function
// with the entry's own name and parameters that calls the entry while the
// bridge is bound and otherwise returns the entry's not-bound value.
#pragma once

#include <windows.h>

#include "bridge_types.h"
#include "report_records.h"

// Loads the bridge, resolves all 96 entries in order and starts it with
// Windows_run. 1 when bound; 0 (and nothing reported) otherwise.
int bindBridge();

// Unbinds: every forwarder returns its not-bound value from here on.
// 1 when a library was held (and has been released), 0 when none was.
int unbindBridge();

#define BRIDGE_START(name)
#define BRIDGE_FN(result, name, params, args, notBound) result name params;
#define BRIDGE_PROC(name, params, args) void name params;
#include "bridge_entries.h"
#undef BRIDGE_START
#undef BRIDGE_FN
#undef BRIDGE_PROC
