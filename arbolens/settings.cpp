/*
 * Reads and writes named values under one registry key of the current user, as text or as a flag.
 * openSettings picks the key path and sets gOpen, which the four read and write functions test
 * before they touch the registry. Each call opens the key for itself and lets a KeyHolder close
 * it, so no handle outlives a call. A write that fails is not reported.
 */
#include "settings.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

const char kSettingsKey[] = "Software\\Halvane\\arbolens";

namespace {

bool gOpen = false;
char gKeyPath[260] = "";

// Closes the key on every way out of a function; key stays null when the open failed, and then
// nothing is closed.
struct KeyHolder {
    HKEY key = nullptr;
    ~KeyHolder() {
        if (key != nullptr)
            RegCloseKey(key);
    }
};

}  // namespace

void openSettings() {
    gOpen = true;
    DWORD length = GetEnvironmentVariableA("HALVANE_ARBOLENS_SETTINGS", gKeyPath, sizeof gKeyPath);
    // The call returns 0 for a variable that is not set, and the size it would need when the value
    // does not fit; both lead to the default key.
    if (length == 0 || length >= sizeof gKeyPath)
        snprintf(gKeyPath, sizeof gKeyPath, "%s", kSettingsKey);
}

const char* settingsKeyPath() {
    return gKeyPath[0] != '\0' ? gKeyPath : kSettingsKey;
}

bool readSettingText(const char* name, char* out, size_t size) {
    if (size == 0)
        return false;
    out[0] = '\0';
    if (!gOpen)
        return false;
    KeyHolder holder;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, settingsKeyPath(), 0, KEY_QUERY_VALUE, &holder.key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>(size - 1);
    // One byte kept back: a stored value need not end in a terminator.
    if (RegQueryValueExA(holder.key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ || bytes > size - 1) {
        // A value of another type may already have put its bytes in out, so they are wiped.
        out[0] = '\0';
        return false;
    }
    out[bytes] = '\0';
    return true;
}

void writeSettingText(const char* name, const char* text) {
    if (!gOpen)
        return;
    KeyHolder holder;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, settingsKeyPath(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &holder.key,
                        nullptr) != ERROR_SUCCESS)
        return;
    // The size of a REG_SZ value counts its terminator: "abc" is stored as 4 bytes.
    RegSetValueExA(holder.key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(strlen(text) + 1));
}

// On failure *value is left untouched, so a caller such as loadTrackChecks keeps the state it had.
bool readSettingFlag(const char* name, bool* value) {
    if (!gOpen)
        return false;
    KeyHolder holder;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, settingsKeyPath(), 0, KEY_QUERY_VALUE, &holder.key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD data = 0;
    DWORD bytes = sizeof data;
    if (RegQueryValueExA(holder.key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &bytes) != ERROR_SUCCESS ||
        type != REG_DWORD || bytes != sizeof data)
        return false;
    *value = data != 0;
    return true;
}

void writeSettingFlag(const char* name, bool value) {
    if (!gOpen)
        return;
    KeyHolder holder;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, settingsKeyPath(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &holder.key,
                        nullptr) != ERROR_SUCCESS)
        return;
    DWORD data = value ? 1 : 0;
    RegSetValueExA(holder.key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
}
