// The real arbolens.exe with the bridge simulator beside it and the sample
// application showing the Java window: "Display Accessibility Information"
// opens a window with the report and appends it to arbolens.log; each
// command opens another; closing one leaves arbolens running.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "report_fixture.h"
#include "test_support.h"

namespace {

const char kFixture[] = R"({
  "version": {"vm": "vm", "bridgeJavaClass": "cls", "bridgeJavaDll": "dll", "bridgeWindowsDll": "win"},
  "windows": [{"class": "SunAwtFrame", "title": "Report E2E", "root": {"name": "Main Frame", "role": "frame",
      "children": [{"name": "50% off %s", "role": "label", "bounds": [0, 0, 10, 10]}]}}]
})";

using rt::asStored;
using rt::countOf;
using rt::infoWindowsOf;

const std::string kReport = rt::labelReport("50% off %s");

using ts::ChildProcess;

HWND waitForWindow(const char* className, const char* title, DWORD processId) {
    for (int waited = 0; waited < 60000; waited += 100) {
        HWND window = FindWindowA(className, title);
        DWORD owner = 0;
        if (window != nullptr)
            GetWindowThreadProcessId(window, &owner);
        if (window != nullptr && (processId == 0 || owner == processId))
            return window;
        Sleep(100);
    }
    return nullptr;
}

// The control's text, asked of the other process with WM_GETTEXT.
std::string controlText(HWND window) {
    HWND text = GetDlgItem(window, 2001);
    DWORD_PTR length = 0;
    SendMessageTimeoutA(text, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length);
    std::vector<char> buffer(length + 2);
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(text, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(buffer.data()), SMTO_NORMAL, 10000,
                        &copied);
    return buffer.data();
}

TEST(ArbolensReport, CommandsOpenWindowsAndLogTheirReports) {
    std::wstring dir = ts::makeScratchDir(L"report-e2e");
    ASSERT_TRUE(CopyFileW((ts::binDir() + L"\\arbolens.exe").c_str(), (dir + L"\\arbolens.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((ts::simDir() + L"\\WINDOWSTESSEL-64.dll").c_str(),
                          (dir + L"\\WINDOWSTESSEL-64.dll").c_str(), FALSE));
    ASSERT_TRUE(ts::writeFile(dir + L"\\e2e.json", kFixture));

    ChildProcess javaApp;
    ASSERT_TRUE(ts::startProcess(ts::simDir() + L"\\sample_java_app.exe", L"e2e.json --seconds 120", dir, &javaApp));
    HWND javaWindow = waitForWindow("SunAwtFrame", "Report E2E", javaApp.info.dwProcessId);
    ASSERT_NE(nullptr, javaWindow);

    // The simulator inside arbolens reads the same fixture, so it takes the
    // sample application's window for its own.
    ChildProcess inspector;
    ASSERT_TRUE(ts::startProcess(dir + L"\\arbolens.exe", L"", dir, &inspector,
                                 {{L"HALVANE_SIM_FIXTURE", dir + L"\\e2e.json"}}));
    HWND main = waitForWindow("arbolens", "arbolens", inspector.info.dwProcessId);
    ASSERT_NE(nullptr, main);

    // Refresh, select the label, command 10201: as a user would.
    ts::RunOptions options;
    options.timeoutMs = 90000;
    ts::RunResult drive = ts::run(ts::testDir() + L"\\report_demo_drive.exe", L"\"50% off %s [label]\" 2", options);
    ASSERT_TRUE(drive.started);
    ASSERT_EQ(0u, drive.exitCode) << drive.err;

    DWORD thread = GetWindowThreadProcessId(main, nullptr);
    std::vector<HWND> windows = infoWindowsOf(thread);
    ASSERT_EQ(1u, windows.size());
    EXPECT_EQ(ts::visible(kReport), ts::visible(controlText(windows[0])));

    // A second command for the same component: a second window, a second
    // log entry.
    DWORD_PTR result = 0;
    SendMessageTimeoutA(main, WM_COMMAND, 10201, 0, SMTO_NORMAL, 30000, &result);
    windows = infoWindowsOf(thread);
    ASSERT_EQ(2u, windows.size());
    EXPECT_EQ(ts::visible(kReport), ts::visible(controlText(windows[1])));
    std::string log = ts::readFile(dir + L"\\arbolens.log").value_or("");
    EXPECT_EQ(2u, countOf(log, asStored("\n****************************************\n")));
    EXPECT_EQ(2u, countOf(log, asStored(kReport + "\n")));

    // Closing one information window leaves arbolens and the other window.
    SendMessageTimeoutA(windows[0], WM_CLOSE, 0, 0, SMTO_NORMAL, 30000, &result);
    EXPECT_FALSE(IsWindow(windows[0]));
    EXPECT_TRUE(IsWindow(windows[1]));
    EXPECT_TRUE(IsWindow(main));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(inspector.info.hProcess, 1000));

    // File > Exit ends it with exit code 0, the other window with it.
    PostMessageA(main, WM_COMMAND, 10103, 0);
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(inspector.info.hProcess, 30000));
    DWORD code = 99;
    GetExitCodeProcess(inspector.info.hProcess, &code);
    EXPECT_EQ(0u, code);

    PostMessageA(javaWindow, WM_CLOSE, 0, 0);
    WaitForSingleObject(javaApp.info.hProcess, 30000);
}

// A table whose bridge claims 2,000,000 cells and 2^31 - 1 selected rows,
// with null children and targets and a key outside the code page, reported
// by the real arbolens.exe with 50 us per bridge call: the report ends in
// its notice after the first cells, asks for nothing more, misuses no
// reference, and the process goes on and ends with exit code 0.
const char kHostileFixture[] = R"({
  "windows": [{"class": "SunAwtFrame", "title": "Report E2E hostile", "root": {"name": "Main Frame",
      "role": "frame", "children": [
        {"id": "lbl", "name": "Label", "role": "label"},
        {"name": "Grid", "role": "table", "visibleChildren": [{"null": true}, "lbl"],
         "keyBindings": [{"character": "\u0416", "modifiers": 1}],
         "relations": [{"key": "labelFor", "targets": [{"null": true}, "lbl"]}],
         "table": {"rows": 100000, "columns": 20, "columnHeader": {"rows": 1, "columns": 20},
                   "rowSelections": [1], "rowSelectionCount": 2147483647}}]}}]
})";

TEST(ArbolensReport, HostileTableUnderLatency) {
    std::wstring dir = ts::makeScratchDir(L"report-e2e-hostile");
    ASSERT_TRUE(CopyFileW((ts::binDir() + L"\\arbolens.exe").c_str(), (dir + L"\\arbolens.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((ts::simDir() + L"\\WINDOWSTESSEL-64.dll").c_str(),
                          (dir + L"\\WINDOWSTESSEL-64.dll").c_str(), FALSE));
    ASSERT_TRUE(ts::writeFile(dir + L"\\hostile.json", kHostileFixture));

    ChildProcess javaApp;
    ASSERT_TRUE(
        ts::startProcess(ts::simDir() + L"\\sample_java_app.exe", L"hostile.json --seconds 120", dir, &javaApp));
    HWND javaWindow = waitForWindow("SunAwtFrame", "Report E2E hostile", javaApp.info.dwProcessId);
    ASSERT_NE(nullptr, javaWindow);

    ChildProcess inspector;
    ASSERT_TRUE(ts::startProcess(dir + L"\\arbolens.exe", L"", dir, &inspector,
                                 {{L"HALVANE_SIM_FIXTURE", dir + L"\\hostile.json"},
                                  {L"HALVANE_SIM_CALL_LOG", dir + L"\\calls.log"},
                                  {L"HALVANE_SIM_LATENCY_US", L"50"}}));
    HWND main = waitForWindow("arbolens", "arbolens", inspector.info.dwProcessId);
    ASSERT_NE(nullptr, main);

    ts::RunOptions options;
    options.timeoutMs = 90000;
    ts::RunResult drive = ts::run(ts::testDir() + L"\\report_demo_drive.exe", L"\"Grid [table]\" 2", options);
    ASSERT_TRUE(drive.started);
    ASSERT_EQ(0u, drive.exitCode) << drive.err;

    std::vector<HWND> windows = infoWindowsOf(GetWindowThreadProcessId(main, nullptr));
    ASSERT_EQ(1u, windows.size());
    std::string text = controlText(windows[0]);
    EXPECT_EQ(20479u, text.size());
    const char* const shown[] = {
        "\r\n    Visible descendents count:  2\r\n    Descendent 0:  null reference\r\n    Descendent 1 name:  Label",
        "\r\n    Key binding 0 character: ?\r\n    Key binding 0 modifiers: 1",
        "\r\n    Relation 0 target count:  2\r\n        Target 0:  null reference\r\n        Target 1 name:  Label",
        "\r\n    table row count:  100000\r\n    table column count:  20",
        "\r\n\r\n    AccessibleTable cell[0,0] info:",
    };
    for (const char* piece : shown)
        EXPECT_EQ(1u, countOf(text, piece)) << piece;
    // The text ends in the notice (or its first part), with its bare line feeds.
    EXPECT_NE(std::string::npos, text.find("\nNot enough buffer"));

    PostMessageA(main, WM_COMMAND, 10103, 0);
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(inspector.info.hProcess, 30000));
    DWORD code = 99;
    GetExitCodeProcess(inspector.info.hProcess, &code);
    EXPECT_EQ(0u, code);

    std::string log = ts::readFile(dir + L"\\arbolens.log").value_or("");
    EXPECT_EQ(1u, countOf(log, asStored(text + "\n"))) << "the log holds the report";
    std::string calls = ts::readFile(dir + L"\\calls.log").value_or("");
    EXPECT_NE(0u, countOf(calls, "getAccessibleTableInfo(")) << "no call log";
    EXPECT_LE(countOf(calls, "getAccessibleTableCellInfo("), 200u) << "2,000,000 cells claimed";
    EXPECT_EQ(0u, countOf(calls, "getAccessibleTableRowSelections(")) << "asked after the text was full";
    const char* const faults[] = {"BAD-RELEASE", "STALE", "UNKNOWN", "NOT-A-"};
    for (const char* fault : faults)
        EXPECT_EQ(0u, countOf(calls, fault)) << fault;

    PostMessageA(javaWindow, WM_CLOSE, 0, 0);
    WaitForSingleObject(javaApp.info.hProcess, 30000);
}

}  // namespace
