// Binds the bridge the way arbolens does and prints what happened, on one
// line: unbinding before any load, the binding's result and state, how many
// slots were filled in order, how often the DLL's Windows_run ran, and
// unbinding afterwards. Copied into scratch folders by inspector_binding_test.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "bridge_binding.h"

int main() {
    _setmode(_fileno(stdout), _O_BINARY);
    int unbindFirst = unbindBridge();
    int bound = bindBridge();
    int boundState = bridgeBound;
    int filled = 0;
    while (filled < kBridgeEntryCount && bridgeEntries[filled] != nullptr)
        ++filled;
    int windowsRun = -1;
    if (bridgeLibrary != nullptr) {
        typedef int (*CountFn)();
        CountFn count = reinterpret_cast<CountFn>(
            reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simWindowsRunCount")));
        windowsRun = count != nullptr ? count() : -2;
    }
    int loaded = bridgeLibrary != nullptr ? 1 : 0;
    int unbindAfter = unbindBridge();
    printf("unbind-first=%d bind=%d bound=%d filled=%d windows-run=%d loaded=%d unbind=%d bound-after=%d\n",
           unbindFirst, bound, boundState, filled, windowsRun, loaded, unbindAfter, bridgeBound);
    return 0;
}
