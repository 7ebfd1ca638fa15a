// The title a locator names a component's window by, read from the desktop.
#pragma once

#include <windows.h>

#include <string>

// The text of the top-level window that `window` is or belongs to (a Java
// window inside a browser frame takes the frame's title), so that arbolens
// and arbocheck write and find the same locators. "" for a window without
// one.
std::wstring topLevelTitle(HWND window);
