// The Ease of Access "Configuration" lists in the registry, in which the
// Tessel appears under its assistive-technology name.
#pragma once

#include <windows.h>

#include <string>

// The list rules, on text that is already lower-cased.
bool holdsTesselName(const std::wstring& list);
void listWithTesselName(const std::wstring& list, std::wstring* out);
void listWithoutTesselName(const std::wstring& list, std::wstring* out);

// True once Windows has reported major version 5; the answer then sticks for
// the rest of the process.
bool isWindowsVersion5();

// Only a REG_SZ or REG_EXPAND_SZ value that is one string is changed, and it
// keeps its type. Each returns 0, a Windows error code from the registry,
// 234 for a value of 256 KiB or more (as read, or as the edit would make
// it), or 13 (ERROR_INVALID_DATA) for a value
// that is not one string. A value left
// alone for any reason but a missing key or value, and a write refused, get
// one line on standard error that names the value and says why.
int addToUserConfiguration();
int removeFromConfiguration(HKEY root, const wchar_t* keyPath);
int removeFromAllConfigurations();
