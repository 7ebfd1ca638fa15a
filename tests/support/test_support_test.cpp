// The process runner is what every end-to-end test stands on: check that it
// passes the command line, the environment and the exit code through, and
// keeps output bytes as written.
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

std::wstring cmdExe() {
    wchar_t sys[MAX_PATH];
    GetSystemDirectoryW(sys, MAX_PATH);
    return std::wstring(sys) + L"\\cmd.exe";
}

TEST(Run, PassesExitCodeAndOutput) {
    ts::RunResult r = ts::run(cmdExe(), L"/c echo hello& exit /b 7");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(7u, r.exitCode);
    EXPECT_EQ("hello\r\n", r.out);
}

TEST(Run, AppliesEnvironmentChanges) {
    ts::RunOptions options;
    options.env = {{L"HALVANE_PROBE", L"set-value"}};
    ts::RunResult r = ts::run(cmdExe(), L"/c echo %HALVANE_PROBE%", options);
    EXPECT_EQ("set-value\r\n", r.out);
}

TEST(Run, ReportsMissingProgram) {
    ts::RunResult r = ts::run(ts::binDir() + L"\\no-such-program.exe", L"");
    EXPECT_FALSE(r.started);
    EXPECT_NE(0u, r.startError);
}

TEST(Files, RoundTripBytes) {
    std::wstring dir = ts::makeScratchDir(L"support");
    std::string bytes("a\r\nb\nc\0d", 8);
    ASSERT_TRUE(ts::writeFile(dir + L"\\f.bin", bytes));
    EXPECT_EQ(bytes, ts::readFile(dir + L"\\f.bin").value());
    EXPECT_FALSE(ts::readFile(dir + L"\\missing").has_value());
}

}  // namespace
