// What the switch's tests share: a scratch profile for each case, pivotel.exe
// started in it, and the registry values it touches, saved and put back.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_support.h"

namespace sw {

extern const wchar_t kUserKey[];
extern const wchar_t kSessionParentKey[];
extern const wchar_t kSessionKey[];
extern const wchar_t kConfiguration[];

// A registry value as stored: whether its key and the value exist, its type
// and its raw bytes.
struct RegValue {
    bool keyExists = false;
    bool valueExists = false;
    DWORD type = REG_NONE;
    std::string bytes;
};

RegValue noKey();
RegValue noValue();
RegValue sz(const std::wstring& text);                // REG_SZ, zero included
RegValue raw(DWORD type, const std::string& bytes);   // any type, bytes as given

RegValue readValue(HKEY root, const std::wstring& path, const wchar_t* name);
// Makes the registry hold `value`; a value without key removes the key's tree.
void writeValue(HKEY root, const std::wstring& path, const wchar_t* name, const RegValue& value);

testing::AssertionResult sameValue(const RegValue& actual, const RegValue& expected);
testing::AssertionResult sameBytes(const std::optional<std::string>& actual,
                                   const std::optional<std::string>& expected);

// Holds a file open with the given sharing, as another program would.
struct HeldFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    HeldFile(const std::wstring& path, DWORD access, DWORD share);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
};

class SwitchTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts pivotel.exe with `args` and USERPROFILE set to `profile`, or
    // removed when it is nullopt.
    ts::RunResult runPivotel(const std::wstring& args, const std::optional<std::wstring>& profile);
    ts::RunResult runPivotel(const std::wstring& args) { return runPivotel(args, profile_); }

    std::wstring propertiesPath() const { return profile_ + L"\\.accessibility.properties"; }
    std::wstring tempPath() const { return profile_ + L"\\.acce$$ibility.properties"; }

    // A fresh, empty profile folder; each case of a table takes its own.
    void newProfile();

    std::wstring profile_;

private:
    // The keys pivotel may change, copied aside whole before each case.
    struct SavedTree {
        HKEY root;
        const wchar_t* path;
        bool existed;
    };
    SavedTree savedTrees_[2] = {};
    RegValue savedWineVersion_;
};

}  // namespace sw
