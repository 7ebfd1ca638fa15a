#include "accessibility_config.h"

#include <wchar.h>

#include <vector>

namespace {

const wchar_t kTesselName[] = L"quillon_javatessel";
const wchar_t kValueName[] = L"Configuration";
const wchar_t kUserKeyPath[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Accessibility";
const wchar_t kSessionKeyPrefix[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Accessibility\\Session";

// First read into a path-sized buffer; only longer values take a second read,
// and values of 256 KiB or more are not taken at all.
const size_t kFirstReadUnits = 260;
const DWORD kLargestValueBytes = 0x40000;
const int kNoTerminator = -1;

// Set by isWindowsVersion5 and never cleared: the answer cannot change while
// the process runs.
bool gWindowsVersion5 = false;

// Closes the key on every return of the function that opened it.
struct KeyHolder {
    HKEY key = nullptr;
    ~KeyHolder() {
        if (key != nullptr)
            RegCloseKey(key);
    }
};

void lowerAscii(std::wstring* text) {
    for (wchar_t& c : *text) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
}

// Reads "Configuration" whatever its stored type, as UTF-16 up to its first
// zero, lower-cased. 0, the query's status, or kNoTerminator.
int readLoweredConfiguration(HKEY key, std::wstring* text) {
    wchar_t dataBuffer[kFirstReadUnits];
    const wchar_t* data = dataBuffer;
    DWORD size = sizeof dataBuffer;
    LONG status = RegQueryValueExW(key, kValueName, nullptr, nullptr, reinterpret_cast<BYTE*>(dataBuffer), &size);
    std::vector<wchar_t> largeBuffer;
    if (status == ERROR_MORE_DATA && size > 0 && size < kLargestValueBytes) {
        // An odd byte count still gets room for its last byte.
        largeBuffer.resize((size + 1) / sizeof(wchar_t));
        size = static_cast<DWORD>(largeBuffer.size() * sizeof(wchar_t));
        status = RegQueryValueExW(key, kValueName, nullptr, nullptr, reinterpret_cast<BYTE*>(largeBuffer.data()),
                                  &size);
        data = largeBuffer.data();
    }
    if (status != ERROR_SUCCESS)
        return status;
    size_t units = size / sizeof(wchar_t);
    const wchar_t* end = wmemchr(data, L'\0', units);
    if (end == nullptr)
        return kNoTerminator;
    text->assign(data, end);
    lowerAscii(text);
    return 0;
}

// The result of the write is not used: a refused write leaves the old value,
// which is all the caller could do about it anyway.
void storeConfiguration(HKEY key, const std::wstring* text) {
    DWORD bytes = static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t));
    RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()), bytes);
}

}  // namespace

bool holdsTesselName(const std::wstring& list) {
    return list.find(kTesselName) != std::wstring::npos;
}

void listWithTesselName(const std::wstring& list, std::wstring* out) {
    *out = list + L"," + kTesselName;
}

// Empty tokens vanish, and so does every token that holds the name anywhere.
void listWithoutTesselName(const std::wstring& list, std::wstring* out) {
    out->clear();
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(L',', start);
        if (comma == std::wstring::npos)
            comma = list.size();
        std::wstring token = list.substr(start, comma - start);
        if (!token.empty() && !holdsTesselName(token)) {
            if (!out->empty())
                out->push_back(L',');
            out->append(token);
        }
        start = comma + 1;
    }
}

bool isWindowsVersion5() {
    OSVERSIONINFOW osvi = {};
    osvi.dwOSVersionInfoSize = sizeof osvi;
    // A failed call leaves the major version at 0, which is not 5.
    GetVersionExW(&osvi);
    if (osvi.dwMajorVersion == 5)
        gWindowsVersion5 = true;
    return gWindowsVersion5;
}

namespace {

// Adds the name to the configuration of the open `key` (`add` set) or
// takes it out. A list that already is as wanted is not written: without
// the name the value keeps its own case.
int changeConfiguration(HKEY key, bool add) {
    std::wstring list;
    int result = readLoweredConfiguration(key, &list);
    if (result != 0)
        return result;
    if (holdsTesselName(list) == add)
        return 0;
    std::wstring updated;
    if (add)
        listWithTesselName(list, &updated);
    else
        listWithoutTesselName(list, &updated);
    storeConfiguration(key, &updated);
    return 0;
}

}  // namespace

int addToUserConfiguration() {
    KeyHolder holder;
    LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, kUserKeyPath, 0, KEY_READ | KEY_WRITE, &holder.key);
    if (status != ERROR_SUCCESS) {
        holder.key = nullptr;
        return status;
    }
    return changeConfiguration(holder.key, true);
}

int removeFromConfiguration(HKEY root, const wchar_t* keyPath) {
    KeyHolder holder;
    LONG status = RegOpenKeyExW(root, keyPath, 0, KEY_READ | KEY_WRITE | KEY_WOW64_64KEY, &holder.key);
    if (status != ERROR_SUCCESS)
        status = RegOpenKeyExW(root, keyPath, 0, KEY_READ | KEY_WRITE, &holder.key);
    if (status != ERROR_SUCCESS) {
        holder.key = nullptr;
        return status;
    }
    return changeConfiguration(holder.key, false);
}

int removeFromAllConfigurations() {
    removeFromConfiguration(HKEY_CURRENT_USER, kUserKeyPath);
    DWORD sessionId = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &sessionId);
    std::wstring sessionKeyPath = kSessionKeyPrefix + std::to_wstring(sessionId);
    return removeFromConfiguration(HKEY_LOCAL_MACHINE, sessionKeyPath.c_str());
}
