// Keys that no control of arbolens handles by itself, taken from the message
// loop before accelerators and translation: Shift+F10 and the Menu key open
// the popup menu of the tree or of a check window's list, F10 the menu bar,
// Escape closes an information or check window.
#pragma once

#include <windows.h>

// True when `message` was such a key and has been acted on (it is then not
// dispatched).
bool handleWindowKey(const MSG* message);

// Closes `window` (an information or check window) and, when it was the
// active one, hands the activation back to the main window, whose tree then
// has the keys.
void closeOwnWindow(HWND window);
