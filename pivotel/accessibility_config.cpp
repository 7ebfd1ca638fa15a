#include "accessibility_config.h"

#include <stdio.h>
#include <wchar.h>

#include <string>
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
const int kNotOneString = ERROR_INVALID_DATA;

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

// Names the value in the lines on standard error, such as
// "HKEY_CURRENT_USER\Software\...\Accessibility\Configuration".
std::string valueNameText(HKEY root, const wchar_t* keyPath) {
    std::string name = root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\";
    std::wstring rest = std::wstring(keyPath) + L"\\" + kValueName;
    // The key paths are ASCII.
    for (wchar_t c : rest)
        name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return name;
}

struct TypeName {
    DWORD type;
    const char* name;
};

const TypeName kTypeNames[] = {
    {REG_NONE, "REG_NONE"},
    {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},
    {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_RESOURCE_LIST, "REG_RESOURCE_LIST"},
    {REG_FULL_RESOURCE_DESCRIPTOR, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {REG_RESOURCE_REQUIREMENTS_LIST, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {REG_QWORD, "REG_QWORD"},
};

std::string typeNameText(DWORD type) {
    for (const TypeName& entry : kTypeNames) {
        if (entry.type == type)
            return entry.name;
    }
    return "type " + std::to_string(type);
}

// The one line on standard error for a value that is not changed.
void reportSkipped(const std::string& name, const std::string& reason) {
    fprintf(stderr, "Registry value %s left as it is: %s.\n", name.c_str(), reason.c_str());
}

// A missing key or value is how most systems are: nothing to report.
bool isMissing(LONG status) {
    return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

// Reads "Configuration" when it is one well-formed string: REG_SZ or
// REG_EXPAND_SZ, below 256 KiB, with no zero unit before its end. The text
// is lower-cased and `*type` is the stored type, kept when it is written
// back. 0, the query's status or kNotOneString; anything else than a missing
// value is reported on standard error.
int readLoweredConfiguration(HKEY key, const std::string& name, std::wstring* text, DWORD* type) {
    wchar_t dataBuffer[kFirstReadUnits];
    const wchar_t* data = dataBuffer;
    DWORD size = sizeof dataBuffer;
    LONG status = RegQueryValueExW(key, kValueName, nullptr, type, reinterpret_cast<BYTE*>(dataBuffer), &size);
    std::vector<wchar_t> largeBuffer;
    if (status == ERROR_MORE_DATA && size > 0 && size < kLargestValueBytes) {
        // An odd byte count still gets room for its last byte.
        largeBuffer.resize((size + 1) / sizeof(wchar_t));
        size = static_cast<DWORD>(largeBuffer.size() * sizeof(wchar_t));
        status = RegQueryValueExW(key, kValueName, nullptr, type, reinterpret_cast<BYTE*>(largeBuffer.data()),
                                  &size);
        data = largeBuffer.data();
    }
    if (status == ERROR_MORE_DATA && size >= kLargestValueBytes) {
        reportSkipped(name, "it holds 262144 bytes or more");
        return status;
    }
    if (status != ERROR_SUCCESS) {
        if (!isMissing(status))
            reportSkipped(name, "it could not be read (error " + std::to_string(status) + ")");
        return status;
    }
    if (*type != REG_SZ && *type != REG_EXPAND_SZ) {
        reportSkipped(name, "its type is " + typeNameText(*type) + ", not REG_SZ or REG_EXPAND_SZ");
        return kNotOneString;
    }
    if (size % sizeof(wchar_t) != 0) {
        reportSkipped(name, "its size is an odd number of bytes");
        return kNotOneString;
    }
    // A string may be stored without its terminating zero; what follows a
    // zero unit before the end would be lost in the text written back.
    size_t units = size / sizeof(wchar_t);
    const wchar_t* end = wmemchr(data, L'\0', units);
    if (end == nullptr)
        end = data + units;
    else if (end != data + units - 1) {
        reportSkipped(name, "it holds a zero character before its end");
        return kNotOneString;
    }
    text->assign(data, end);
    lowerAscii(text);
    return 0;
}

// The result of the write is not used: a refused write leaves the old value,
// and the switch's outcome is the file's. It is reported all the same.
void storeConfiguration(HKEY key, const std::string& name, DWORD type, const std::wstring* text) {
    DWORD bytes = static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t));
    LONG status = RegSetValueExW(key, kValueName, 0, type, reinterpret_cast<const BYTE*>(text->c_str()), bytes);
    if (status != ERROR_SUCCESS)
        fprintf(stderr, "Registry value %s could not be written (error %ld).\n", name.c_str(), status);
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
int changeConfiguration(HKEY key, const std::string& name, bool add) {
    std::wstring list;
    DWORD type = REG_NONE;
    int result = readLoweredConfiguration(key, name, &list, &type);
    if (result != 0)
        return result;
    if (holdsTesselName(list) == add)
        return 0;
    std::wstring updated;
    if (add)
        listWithTesselName(list, &updated);
    else
        listWithoutTesselName(list, &updated);
    // A value this long could not be read back, so the name could never be
    // taken out again.
    if ((updated.size() + 1) * sizeof(wchar_t) >= kLargestValueBytes) {
        reportSkipped(name, "with the Tessel's name it would hold 262144 bytes or more");
        return ERROR_MORE_DATA;
    }
    storeConfiguration(key, name, type, &updated);
    return 0;
}

void reportOpenFailure(const std::string& name, LONG status) {
    if (!isMissing(status))
        reportSkipped(name, "its key could not be opened (error " + std::to_string(status) + ")");
}

}  // namespace

int addToUserConfiguration() {
    std::string name = valueNameText(HKEY_CURRENT_USER, kUserKeyPath);
    KeyHolder holder;
    LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, kUserKeyPath, 0, KEY_READ | KEY_WRITE, &holder.key);
    if (status != ERROR_SUCCESS) {
        holder.key = nullptr;
        reportOpenFailure(name, status);
        return status;
    }
    return changeConfiguration(holder.key, name, true);
}

int removeFromConfiguration(HKEY root, const wchar_t* keyPath) {
    std::string name = valueNameText(root, keyPath);
    KeyHolder holder;
    LONG status = RegOpenKeyExW(root, keyPath, 0, KEY_READ | KEY_WRITE | KEY_WOW64_64KEY, &holder.key);
    if (status != ERROR_SUCCESS)
        status = RegOpenKeyExW(root, keyPath, 0, KEY_READ | KEY_WRITE, &holder.key);
    if (status != ERROR_SUCCESS) {
        holder.key = nullptr;
        reportOpenFailure(name, status);
        return status;
    }
    return changeConfiguration(holder.key, name, false);
}

int removeFromAllConfigurations() {
    removeFromConfiguration(HKEY_CURRENT_USER, kUserKeyPath);
    DWORD sessionId = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &sessionId);
    std::wstring sessionKeyPath = kSessionKeyPrefix + std::to_wstring(sessionId);
    return removeFromConfiguration(HKEY_LOCAL_MACHINE, sessionKeyPath.c_str());
}
