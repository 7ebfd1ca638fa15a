/*
 * Saves, rewrites and compares registry values around each test case, and runs pivotel.exe against
 * a scratch profile. SetUp copies the accessibility trees that exist to a backup key and remembers
 * one Wine value before clearing it; TearDown puts both back and then drops the backup. RegValue
 * is the common currency: noKey, noValue, sz and raw build one, readValue and writeValue move one
 * from and to the registry, and sameValue compares two and describes both on a mismatch.
 */
#include "switch_fixture.h"

#include <vector>

namespace sw {

const wchar_t kUserKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Accessibility";
// Parent of kSessionKey, so saving and restoring this one tree covers the session key as well.
const wchar_t kSessionParentKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Accessibility";
const wchar_t kSessionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Accessibility\\Session1";
const wchar_t kConfiguration[] = L"Configuration";

namespace {

const wchar_t kWineKey[] = L"Software\\Wine";
const wchar_t kWineVersion[] = L"Version";
// Where the saved trees wait for the end of a case, one subkey per tree.
const wchar_t kBackupKey[] = L"Software\\HalvaneTests\\switch_test";

std::wstring backupPath(int index) {
    return std::wstring(kBackupKey) + L"\\" + std::to_wstring(index);
}

// A key that cannot be opened for reading counts as absent too.
bool keyExists(HKEY root, const wchar_t* path) {
    HKEY key;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Copies the tree at root\from into a fresh key root2\to.
bool copyTree(HKEY fromRoot, const std::wstring& from, HKEY toRoot, const std::wstring& to) {
    HKEY source, target;
    if (RegOpenKeyExW(fromRoot, from.c_str(), 0, KEY_READ, &source) != ERROR_SUCCESS)
        return false;
    // Creating a key that already exists just opens it, and RegCopyTreeW merges into what is
    // there. Without this delete, entries left in the target would survive beside the copied ones.
    // It comes after the source is opened, so a missing source leaves the target untouched. A
    // target that does not exist makes the delete fail, which is harmless.
    RegDeleteTreeW(toRoot, to.c_str());
    bool ok = RegCreateKeyExW(toRoot, to.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target, nullptr) ==
              ERROR_SUCCESS;
    if (ok) {
        ok = RegCopyTreeW(source, nullptr, target) == ERROR_SUCCESS;
        RegCloseKey(target);
    }
    RegCloseKey(source);
    return ok;
}

std::string describe(const RegValue& value) {
    if (!value.keyExists)
        return "no key";
    if (!value.valueExists)
        return "no value";
    // Long values are cut for the message: 130 bytes print their true count, the first 120 bytes
    // and then "...".
    return "type " + std::to_string(value.type) + ", " + std::to_string(value.bytes.size()) + " bytes: " +
           ts::visible(value.bytes.substr(0, 120)) + (value.bytes.size() > 120 ? "..." : "");
}

// Wine's RegSetValueExW stores a string of an odd byte count one byte
// longer, taking that byte from past the caller's data; the native call
// underneath stores what it is given.
LONG setValueAsGiven(HKEY key, const wchar_t* name, const RegValue& value) {
    // Has the layout of the UNICODE_STRING that NtSetValueKey takes; both lengths count bytes, not
    // characters.
    struct CountedString {
        USHORT length;
        USHORT maximumLength;
        const wchar_t* buffer;
    };
    using SetValueKey = LONG(WINAPI*)(HANDLE, const CountedString*, ULONG, ULONG, const void*, ULONG);
    auto setValueKey = reinterpret_cast<SetValueKey>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetValueKey")));
    if (setValueKey == nullptr)
        return ERROR_PROC_NOT_FOUND;
    // The terminating zero is not counted: "Version" has 7 characters and gives 14 bytes.
    USHORT bytes = static_cast<USHORT>(wcslen(name) * sizeof(wchar_t));
    CountedString valueName = {bytes, bytes, name};
    LONG status = setValueKey(key, &valueName, 0, value.type, value.bytes.data(),
                              static_cast<ULONG>(value.bytes.size()));
    // A failure comes back as the raw NTSTATUS, so the number in a test message is not a Win32
    // error code.
    return status == 0 ? ERROR_SUCCESS : status;
}

}  // namespace

RegValue noKey() {
    return RegValue{};
}

RegValue noValue() {
    RegValue value;
    value.keyExists = true;
    return value;
}

RegValue raw(DWORD type, const std::string& bytes) {
    RegValue value;
    value.keyExists = true;
    value.valueExists = true;
    value.type = type;
    value.bytes = bytes;
    return value;
}

RegValue sz(const std::wstring& text) {
    // Takes the terminator along with the text: L"ab" becomes (2 + 1) * 2 = 6 bytes. c_str()
    // guarantees that the zero is there to read.
    std::string bytes(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
    return raw(REG_SZ, bytes);
}

// The flags tell how far the read got: both false when the key did not open, only keyExists set
// when the value could not be read, both set when type and bytes are filled in.
RegValue readValue(HKEY root, const std::wstring& path, const wchar_t* name) {
    RegValue value;
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    value.keyExists = true;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        // The spare byte keeps data() non-null for a value of zero bytes, since a null buffer
        // would only ask for the size again. The size passed on does not include it, so it never
        // ends up in value.bytes.
        std::vector<BYTE> data(size + 1);
        if (RegQueryValueExW(key, name, nullptr, &value.type, data.data(), &size) == ERROR_SUCCESS) {
            value.valueExists = true;
            value.bytes.assign(reinterpret_cast<const char*>(data.data()), size);
        }
    }
    RegCloseKey(key);
    return value;
}

void writeValue(HKEY root, const std::wstring& path, const wchar_t* name, const RegValue& value) {
    if (!value.keyExists) {
        RegDeleteTreeW(root, path.c_str());
        return;
    }
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // Only odd byte counts take the native route: 5 bytes go through setValueAsGiven, 6 through
    // RegSetValueExW.
    if (value.valueExists && value.bytes.size() % 2 == 1) {
        EXPECT_EQ(ERROR_SUCCESS, setValueAsGiven(key, name, value));
    } else if (value.valueExists) {
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, value.type,
                                                reinterpret_cast<const BYTE*>(value.bytes.data()),
                                                static_cast<DWORD>(value.bytes.size())));
    } else {
        // Reached for noValue(): the key now exists, created if need be, and the value is removed.
        // The result is ignored because a value that was already absent is the wanted state.
        RegDeleteValueW(key, name);
    }
    RegCloseKey(key);
}

testing::AssertionResult sameValue(const RegValue& actual, const RegValue& expected) {
    // Type and bytes count only when the value exists, because readValue can leave a type behind
    // even when its second query fails.
    bool same = actual.keyExists == expected.keyExists && actual.valueExists == expected.valueExists &&
                (!actual.valueExists || (actual.type == expected.type && actual.bytes == expected.bytes));
    if (same)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "registry holds " << describe(actual) << "\n expected " << describe(expected);
}

testing::AssertionResult sameBytes(const std::optional<std::string>& actual,
                                   const std::optional<std::string>& expected) {
    // A missing file equals only a missing file; an empty file is an empty string and differs from
    // nullopt.
    if (actual == expected)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "file holds\n"
                                       << (actual ? ts::visible(*actual) : "(no file)") << "\nexpected\n"
                                       << (expected ? ts::visible(*expected) : "(no file)");
}

HeldFile::HeldFile(const std::wstring& path, DWORD access, DWORD share) {
    // OPEN_EXISTING never creates the file. If the open fails, handle stays INVALID_HANDLE_VALUE,
    // which the destructor skips and a test can check.
    handle = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

HeldFile::~HeldFile() {
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
}

void SwitchTest::SetUp() {
    newProfile();
    savedTrees_[0] = {HKEY_CURRENT_USER, kUserKey, keyExists(HKEY_CURRENT_USER, kUserKey)};
    savedTrees_[1] = {HKEY_LOCAL_MACHINE, kSessionParentKey, keyExists(HKEY_LOCAL_MACHINE, kSessionParentKey)};
    for (int i = 0; i < 2; i++) {
        if (savedTrees_[i].existed) {
            ASSERT_TRUE(copyTree(savedTrees_[i].root, savedTrees_[i].path, HKEY_CURRENT_USER, backupPath(i)));
        }
    }
    // Has to be read before the next write removes it. If the Wine key itself is missing, this
    // holds no key, and TearDown then removes the key that the write creates.
    savedWineVersion_ = readValue(HKEY_CURRENT_USER, kWineKey, kWineVersion);
    // Every case starts from Windows as Wine reports it by default.
    writeValue(HKEY_CURRENT_USER, kWineKey, kWineVersion, noValue());
}

void SwitchTest::TearDown() {
    writeValue(HKEY_CURRENT_USER, kWineKey, kWineVersion, savedWineVersion_);
    for (int i = 0; i < 2; i++) {
        // Runs even for a tree that did not exist before, so one created by the case disappears.
        // For a tree that did exist, copyTree then rebuilds it from the backup.
        RegDeleteTreeW(savedTrees_[i].root, savedTrees_[i].path);
        if (savedTrees_[i].existed) {
            EXPECT_TRUE(copyTree(HKEY_CURRENT_USER, backupPath(i), savedTrees_[i].root, savedTrees_[i].path));
        }
    }
    // Must come after the loop, which still reads the backups below this key.
    RegDeleteTreeW(HKEY_CURRENT_USER, kBackupKey);
}

void SwitchTest::newProfile() {
    profile_ = ts::makeScratchDir(L"profile");
}

ts::RunResult SwitchTest::runPivotel(const std::wstring& args, const std::optional<std::wstring>& profile) {
    ts::RunOptions options;
    options.env.push_back({L"USERPROFILE", profile});
    // Stays the case's own profile folder even when `profile` names another one or is nullopt.
    options.workingDir = profile_;
    ts::RunResult r = ts::run(ts::binDir() + L"\\pivotel.exe", args, options);
    // EXPECT rather than ASSERT, because a fatal assertion can only return from a void function;
    // the caller still gets the result after a failure.
    EXPECT_TRUE(r.started) << "pivotel.exe did not start: error " << r.startError;
    EXPECT_FALSE(r.timedOut) << "pivotel.exe did not end";
    return r;
}

}  // namespace sw
