// What arbolens remembers between runs, in the current user's registry under
// HKCU\Software\Halvane\arbolens: window placements as text and the Track
// menu's checks as 0 or 1. HALVANE_ARBOLENS_SETTINGS names another key
// under HKCU instead (side-by-side copies, tests).
#pragma once

#include <stddef.h>

extern const char kSettingsKey[];   // "Software\Halvane\arbolens"

// The program has started: from now on the settings are read and written.
// Until then (windows made by a test in its own process) reading finds
// nothing and writing does nothing.
void openSettings();

// The key in use, under HKCU.
const char* settingsKeyPath();

// A text value; false when it is missing, not text, or does not fit `size`
// with its terminator.
bool readSettingText(const char* name, char* out, size_t size);
void writeSettingText(const char* name, const char* text);

// A DWORD value read as false (0) or true (anything else); false when it is
// missing or not a DWORD.
bool readSettingFlag(const char* name, bool* value);
void writeSettingFlag(const char* name, bool value);
