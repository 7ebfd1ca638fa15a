// The real arbolens.exe, started from a scratch folder with the bridge
// simulator beside it and the sample application showing the fixture's
// windows; driven by messages, then its exit code and log are checked.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

#include "inspector_remote.h"
#include "test_support.h"
#include "tree_reader.h"

namespace {

using ts::ChildProcess;

// Holds the folders and the two processes of one run. A test calls prepare() first, then
// startJavaApp(), then startInspector(); a test with several cases goes through this once per case
// and resets both processes in between.
class Arbolens : public ::testing::Test {
protected:
    // arbolens.exe and the simulator in `appDir`; the fixture file, which the
    // sample application and (through HALVANE_SIM_FIXTURE) the simulator read.
    void prepare(const std::string& fixture, bool withBridge = true) {
        // CreateDirectoryW below fails if `app` already exists, so each call needs a scratch
        // folder without the remains of the case before.
        dir = ts::makeScratchDir(L"arbolens_e2e");
        appDir = dir + L"\\app";
        ASSERT_TRUE(CreateDirectoryW(appDir.c_str(), nullptr));
        ASSERT_TRUE(CopyFileW((ts::binDir() + L"\\arbolens.exe").c_str(), (appDir + L"\\arbolens.exe").c_str(), FALSE));
        if (withBridge) {
            ASSERT_TRUE(CopyFileW((ts::simDir() + L"\\WINDOWSTESSEL-64.dll").c_str(),
                                  (appDir + L"\\WINDOWSTESSEL-64.dll").c_str(), FALSE));
        }
        fixturePath = dir + L"\\fixture.json";
        ASSERT_TRUE(ts::writeFile(fixturePath, fixture));
        // Set in the test's own environment, which child processes inherit when they start.
        // prepare() therefore has to come before both start functions.
        SetEnvironmentVariableW(L"HALVANE_SIM_FIXTURE", fixturePath.c_str());
    }
    // The variable would otherwise stay set for every later test in this process. TearDown also
    // runs after a failed assertion.
    void TearDown() override { SetEnvironmentVariableW(L"HALVANE_SIM_FIXTURE", nullptr); }

    // Returns only when the window is there, so that a refresh chosen afterwards has something to
    // find. `title` has to match the title in the fixture exactly.
    void startJavaApp(const char* title) {
        ASSERT_TRUE(ts::startProcess(ts::simDir() + L"\\sample_java_app.exe",
                                     L"\"" + fixturePath + L"\" --seconds 300", dir, &javaApp));
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32 ms.
        DWORD begin = GetTickCount();
        while (FindWindowA(nullptr, title) == nullptr) {
            ASSERT_LT(GetTickCount() - begin, 60000u) << "the sample application showed no window";
            Sleep(50);
        }
    }

    // The working directory is a parameter of its own, because several tests depend on it being
    // different from the program's folder.
    void startInspector(const std::wstring& workDir) {
        ASSERT_TRUE(ts::startProcess(appDir + L"\\arbolens.exe", L"", workDir, &inspector));
    }

    // Gives a text instead of a bool, so that a failed comparison prints the log it found.
    std::string startLinePattern(const std::string& log) {
        // "Starting arbolens.exe Www Mmm dd hh:mm:ss AM" and three line feeds.
        const std::string prefix = "Starting arbolens.exe ";
        // The log must hold this line and nothing else: 22 characters of prefix, 22 of time stamp
        // and 6 of line ends, 50 in all. The length is tested first, which keeps the subtraction
        // and the fixed positions below within the text.
        if (log.size() != prefix.size() + 22 + 6 || log.compare(0, prefix.size(), prefix) != 0 ||
            log.compare(log.size() - 6, 6, "\r\n\r\n\r\n") != 0)
            return "unexpected: " + ts::visible(log);
        std::string stamp = log.substr(prefix.size(), 22);
        // In "Mon Jan 05 09:07:03 AM" the spaces after the names are at 3 and 7, the colons at 13
        // and 16, and AM or PM starts at 20. Digits and names are not checked, as they vary with
        // the time of the run.
        bool shaped = stamp[3] == ' ' && stamp[7] == ' ' && stamp[13] == ':' && stamp[16] == ':' &&
                      (stamp.compare(20, 2, "AM") == 0 || stamp.compare(20, 2, "PM") == 0);
        return shaped ? "start line" : "unexpected stamp: " + stamp;
    }

    std::wstring dir, appDir, fixturePath;
    ChildProcess javaApp, inspector;
};

const char kFixture[] = R"({"windows":[{"class":"SunAwtFrame","title":"Halvane E2E","root":
    {"name":"E2E Frame","role":"frame","children":[
        {"name":"OK","role":"push button"},
        {"name":"Caf\u00e9 \u20ac \u4f60","role":"label","children":[{"name":"100%s"}]}]}}]})";

// A way to end the inspector, given as the message posted to its main window.
struct EndCase {
    const char* what;
    UINT message;
    WPARAM wParam;
};

// Each case is a complete run: start both programs, refresh twice, end the inspector, then check
// its exit code and log.
TEST_F(Arbolens, RefreshShowsTheJavaWindowAndEveryWayOutEndsWithZero) {
    const EndCase cases[] = {
        {"File > Exit", WM_COMMAND, 10103},
        {"closing the main window", WM_CLOSE, 0},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(kFixture);
        startJavaApp("Halvane E2E");
        startInspector(appDir);
        // Searching by process ID keeps another arbolens that happens to be running from being
        // driven instead.
        HWND mainWindow = findInspectorWindow(inspector.info.dwProcessId, 60000);
        ASSERT_NE(mainWindow, nullptr);
        // Nothing fills the tree before the first refresh is chosen.
        EXPECT_EQ(treeText(inspectorTreeView(mainWindow)), "");
        ASSERT_TRUE(chooseRefresh(mainWindow, 60000));
        // The labels arrive in code page 1252: U+00E9 is E9, U+20AC is 80, and U+4F60 has no place
        // there and becomes "?". Each level is indented by two spaces.
        EXPECT_EQ(treeText(inspectorTreeView(mainWindow)),
                  "E2E Frame [frame]\n"
                  "  OK [push button]\n"
                  "  Caf\xe9 \x80 ? [label]\n"
                  "    100%s [panel]\n");
        // Again: the same tree, not two copies.
        ASSERT_TRUE(chooseRefresh(mainWindow, 60000));
        // A refresh that added to the old tree instead of replacing it would give 8.
        EXPECT_EQ(SendMessageA(inspectorTreeView(mainWindow), TVM_GETCOUNT, 0, 0), 4);
        // Posted, not sent: the window goes away in answer to it, and the test waits for the
        // process instead.
        PostMessageA(mainWindow, c.message, c.wParam, 0);
        EXPECT_EQ(inspector.waitExit(30000), 0);
        // Read only after the process has ended. The log is in `appDir` because that was the
        // working directory too.
        EXPECT_EQ(startLinePattern(ts::readFile(appDir + L"\\arbolens.log").value_or("")), "start line");
        PostMessageA(FindWindowA(nullptr, "Halvane E2E"), WM_CLOSE, 0, 0);
        EXPECT_EQ(javaApp.waitExit(30000), 0);
        // Both objects are used again by the next case, so they are cleared once their processes
        // have ended.
        javaApp.reset();
        inspector.reset();
    }
}

// The bridge knows no Java window until arbolens's thread has dispatched its
// start-up messages. arbolens gives them up to a second before its window
// takes commands, so a refresh chosen at once finds the window; with a slower
// start-up it finds nothing, and one chosen later finds the window, the main
// loop having dispatched them meanwhile.
TEST_F(Arbolens, RefreshWorksWhileAndAfterTheBridgeStarts) {
    // The table below points into this string, so it has to stay alive and unchanged for the whole
    // loop.
    const std::string tree = "E2E Frame [frame]\n"
                             "  OK [push button]\n"
                             "  Caf\xe9 \x80 ? [label]\n"
                             "    100%s [panel]\n";
    struct Case {
        // 600 ms lies within the second that arbolens waits, 2500 ms beyond it.
        const wchar_t* handshakeMs;
        const char* firstTree;   // of a refresh chosen as soon as the window is there
    } cases[] = {{L"600", tree.c_str()}, {L"2500", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ts::narrow(c.handshakeMs));
        prepare(kFixture);
        // Set only around the two starts. A process gets its copy of the environment when it is
        // created, so removing the variable afterwards does not affect the ones already running.
        SetEnvironmentVariableW(L"HALVANE_SIM_HANDSHAKE_MS", c.handshakeMs);
        startJavaApp("Halvane E2E");
        startInspector(appDir);
        SetEnvironmentVariableW(L"HALVANE_SIM_HANDSHAKE_MS", nullptr);
        HWND mainWindow = findInspectorWindow(inspector.info.dwProcessId, 60000);
        ASSERT_NE(mainWindow, nullptr);
        ASSERT_TRUE(chooseRefresh(mainWindow, 60000));
        EXPECT_EQ(treeText(inspectorTreeView(mainWindow)), c.firstTree);
        // An empty first tree marks the slow case. The 3000 ms are longer than its 2500 ms
        // start-up, which began before the first refresh, so the second refresh must find the
        // window.
        if (*c.firstTree == '\0') {
            Sleep(3000);
            ASSERT_TRUE(chooseRefresh(mainWindow, 60000));
            EXPECT_EQ(treeText(inspectorTreeView(mainWindow)), tree);
        }
        PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        EXPECT_EQ(inspector.waitExit(30000), 0);
        PostMessageA(FindWindowA(nullptr, "Halvane E2E"), WM_CLOSE, 0, 0);
        EXPECT_EQ(javaApp.waitExit(30000), 0);
        javaApp.reset();
        inspector.reset();
    }
}

// Depth is the point here: every node is the only child of the one above it, so building,
// replacing and destroying the tree all have to cope with 10000 levels.
TEST_F(Arbolens, ChainTenThousandDeepOnItsOwnStack) {
    // The chain is described by shape and depth, so the JSON itself need not be nested 10000 deep.
    prepare(R"({"windows":[{"title":"Halvane Deep","root":{"generate":{"shape":"chain","depth":10000}}}]})");
    startJavaApp("Halvane Deep");
    startInspector(appDir);
    HWND mainWindow = findInspectorWindow(inspector.info.dwProcessId, 60000);
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_TRUE(chooseRefresh(mainWindow, 300000));
    EXPECT_EQ(SendMessageA(inspectorTreeView(mainWindow), TVM_GETCOUNT, 0, 0), 10000);
    // The second refresh has to remove one deep tree before it builds the next; the count would be
    // 20000 if the first one stayed.
    ASSERT_TRUE(chooseRefresh(mainWindow, 300000));
    EXPECT_EQ(SendMessageA(inspectorTreeView(mainWindow), TVM_GETCOUNT, 0, 0), 10000);
    // Closing destroys the window with the deep tree in it.
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(inspector.waitExit(60000), 0);
}

// No message is sent to end it, so the wait succeeds only if arbolens gives up by itself. The
// sample application is not needed, since no refresh takes place.
TEST_F(Arbolens, WithoutBridgeItEndsByItselfAndIgnoresOneInTheWorkingDirectory) {
    prepare(kFixture, false);
    std::wstring workDir = dir + L"\\work";
    ASSERT_TRUE(CreateDirectoryW(workDir.c_str(), nullptr));
    // A complete bridge, so that only its place can be the reason for not loading it.
    ASSERT_TRUE(CopyFileW((ts::simDir() + L"\\WINDOWSTESSEL-64.dll").c_str(),
                          (workDir + L"\\WINDOWSTESSEL-64.dll").c_str(), FALSE));
    startInspector(workDir);
    EXPECT_EQ(inspector.waitExit(60000), 0);
    // The log lies in the working directory, not beside the program.
    EXPECT_EQ(startLinePattern(ts::readFile(workDir + L"\\arbolens.log").value_or("")), "start line");
    EXPECT_FALSE(ts::fileExists(appDir + L"\\arbolens.log"));
}

TEST_F(Arbolens, BridgeInAFolderNamedOutsideTheCodePageIsFoundWithItsOwnDependency) {
    prepare(kFixture, false);
    // Program, bridge and the bridge's dependency in a folder that code page
    // 1252 cannot spell ("приложение 应用"); another copy of the dependency
    // planted in the working directory.
    appDir = dir + L"\\\x043F\x0440\x0438\x043B\x043E\x0436\x0435\x043D\x0438\x0435 \x5E94\x7528";
    // prepare() has already made a plain `app` folder; `appDir` now names another one, and
    // startInspector() takes the program from there.
    std::wstring workDir = dir + L"\\work";
    std::wstring variantDir = ts::simDir() + L"\\with-dependency";
    ASSERT_TRUE(CreateDirectoryW(appDir.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(workDir.c_str(), nullptr));
    // The dependency is copied twice, beside the bridge and into the working directory, so the
    // trace can tell which of them was taken.
    const std::pair<std::wstring, std::wstring> copies[] = {
        {ts::binDir() + L"\\arbolens.exe", appDir + L"\\arbolens.exe"},
        {variantDir + L"\\WINDOWSTESSEL-64.dll", appDir + L"\\WINDOWSTESSEL-64.dll"},
        {variantDir + L"\\sim_dependency.dll", appDir + L"\\sim_dependency.dll"},
        {variantDir + L"\\sim_dependency.dll", workDir + L"\\sim_dependency.dll"},
    };
    for (const auto& [from, to] : copies)
        ASSERT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE));
    std::wstring trace = dir + L"\\loaded.txt";
    SetEnvironmentVariableW(L"HALVANE_SIM_DEPENDENCY_TRACE", trace.c_str());

    startJavaApp("Halvane E2E");
    startInspector(workDir);
    SetEnvironmentVariableW(L"HALVANE_SIM_DEPENDENCY_TRACE", nullptr);
    HWND mainWindow = findInspectorWindow(inspector.info.dwProcessId, 60000);
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_TRUE(chooseRefresh(mainWindow, 60000)) << "arbolens did not bind the bridge beside it";
    EXPECT_EQ(treeText(inspectorTreeView(mainWindow)),
              "E2E Frame [frame]\n"
              "  OK [push button]\n"
              "  Caf\xe9 \x80 ? [label]\n"
              "    100%s [panel]\n");
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(inspector.waitExit(30000), 0);

    std::string loaded = ts::readFile(trace).value_or("");
    int units = MultiByteToWideChar(CP_UTF8, 0, loaded.data(), static_cast<int>(loaded.size()), nullptr, 0);
    std::wstring lines(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, loaded.data(), static_cast<int>(loaded.size()), &lines[0], units);
    // Equal only if the trace is this one path and a line feed, whatever its case; a line for the
    // planted copy would make it differ.
    EXPECT_EQ(_wcsicmp(lines.c_str(), (appDir + L"\\sim_dependency.dll\n").c_str()), 0)
        << "dependencies loaded: " << ts::visible(loaded);
    PostMessageA(FindWindowA(nullptr, "Halvane E2E"), WM_CLOSE, 0, 0);
    EXPECT_EQ(javaApp.waitExit(30000), 0);
}

// Messages that reach arbolens.exe while a bridge call waits (the
// simulator's "deliver" setting): however the inspector ends, it ends with
// 0, and the simulator, unloaded, saw every reference back exactly once.
size_t countOf(const std::string& text, const char* piece) {
    size_t count = 0;
    // Moves on by one character after each hit, so overlapping hits count as well: "aa" is found
    // twice in "aaa".
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// What to deliver and at which bridge call, together with the steps that lead there and the way
// the run is to end.
struct DeliveryCase {
    const char* what;
    // A JSON object, put as it stands into the fixture's "deliver" list.
    const char* deliver;
    bool report;        // refresh, select the root, then Display Accessibility Information
    bool thenExit;      // the delivery leaves the inspector running: File > Exit
};

// The simulator's call log is the witness: it shows that the message was delivered, how many
// refreshes ran and whether every reference was given back before the DLL was unloaded.
TEST_F(Arbolens, MessagesDuringARefreshOrAReportEndWithZeroAndEveryReferenceBack) {
    const DeliveryCase cases[] = {
        {"close during a refresh", R"({"entry":"getAccessibleChildFromContext","call":2,"message":"close"})", false,
         false},
        {"destroy during a refresh", R"({"entry":"getAccessibleContextInfo","call":3,"message":"destroy"})", false,
         false},
        {"refresh during a refresh, posted",
         R"({"entry":"getAccessibleContextInfo","call":2,"message":"refresh","mode":"post"})", false, true},
        {"close during a report", R"({"entry":"getVersionInfo","message":"close"})", true, false},
    };
    for (const DeliveryCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string fixture = kFixture;
        // The last brace closes the outer object. It is cut off, the new member is added and the
        // object closed again, so {"windows":[...]} becomes {"windows":[...],"deliver":[...]}.
        prepare(fixture.substr(0, fixture.rfind('}')) + ",\"deliver\":[" + c.deliver + "]}");
        std::wstring callLog = dir + L"\\calls.log";
        SetEnvironmentVariableW(L"HALVANE_SIM_CALL_LOG", callLog.c_str());
        startJavaApp("Halvane E2E");
        startInspector(appDir);
        SetEnvironmentVariableW(L"HALVANE_SIM_CALL_LOG", nullptr);
        HWND mainWindow = findInspectorWindow(inspector.info.dwProcessId, 60000);
        ASSERT_NE(mainWindow, nullptr);
        // This delivery is tied to getVersionInfo, so the refresh that fills the tree has to
        // finish undisturbed before the report is asked for.
        if (c.report) {
            ASSERT_TRUE(chooseRefresh(mainWindow, 60000));
            HWND treeView = inspectorTreeView(mainWindow);
            DWORD_PTR root = 0;
            // Item handles are plain values, so they can cross to another process in a message
            // without any shared memory. They mean something only to this tree view.
            SendMessageTimeoutA(treeView, TVM_GETNEXTITEM, TVGN_ROOT, 0, SMTO_NORMAL, 10000, &root);
            ASSERT_NE(root, 0u);
            DWORD_PTR selected = 0;
            // The report is about the selected item, so the root has to be selected before the
            // command is posted.
            SendMessageTimeoutA(treeView, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(root), SMTO_NORMAL, 10000,
                                &selected);
            PostMessageA(mainWindow, WM_COMMAND, 10201, 0);
        } else {
            // Posted directly instead of through chooseRefresh(), which waits for a refresh to
            // finish; here the window may be gone before it does.
            PostMessageA(mainWindow, WM_COMMAND, 10101, 0);
        }
        // The fixture has a single window, so each refresh asks for a root once, and counting
        // these calls counts the refreshes. The parenthesis limits the search to the call itself.
        const char kLookup[] = "getAccessibleContextFromHWND(";
        if (c.thenExit) {
            // The refresh put off runs after the first: a second root lookup.
            DWORD begin = GetTickCount();
            // Exit must not be chosen before the second refresh has begun, or it could end the
            // program first. Running out of time is not reported here; the count of lookups
            // further down fails instead.
            while (countOf(ts::readFile(callLog).value_or(""), kLookup) < 2 && GetTickCount() - begin < 60000)
                Sleep(50);
            PostMessageA(mainWindow, WM_COMMAND, 10103, 0);
        }
        EXPECT_EQ(inspector.waitExit(60000), 0);
        // Read after the process has ended, because the summary is written when the simulator is
        // unloaded.
        std::string log = ts::readFile(callLog).value_or("");
        // Without this check a delivery that never took place would let the case pass as an
        // ordinary run.
        EXPECT_NE(log.find("deliver "), std::string::npos) << "nothing was delivered";
        // Two where the refresh was put off and run later, one where the inspector ended or only
        // the report followed.
        EXPECT_EQ(countOf(log, kLookup), c.thenExit ? 2u : 1u);
        for (const char* fault : {"STALE", "UNKNOWN", "BAD-RELEASE"})
            EXPECT_EQ(log.find(fault), std::string::npos) << fault;
        // Has to be the very end of the log: the DLL was unloaded, and no bridge call was logged
        // after that.
        const std::string summary =
            "simulator: unloaded with 0 references outstanding, 0 bad releases, 0 stale uses, 0 unknown uses\r\n";
        // The size is compared first, so that the subtraction cannot wrap on a short log. On
        // failure only the last 300 characters are shown, as the log lists many calls.
        EXPECT_TRUE(log.size() >= summary.size() && log.compare(log.size() - summary.size(), summary.size(),
                                                                 summary) == 0)
            << ts::visible(log.substr(log.size() > 300 ? log.size() - 300 : 0));
        // Closing during the report must not lose it: the text still has to reach the log before
        // the program ends.
        if (c.report) {
            std::string written = ts::readFile(appDir + L"\\arbolens.log").value_or("");
            EXPECT_NE(written.find("E2E Frame"), std::string::npos) << "the report is not in the log";
        }
        PostMessageA(FindWindowA(nullptr, "Halvane E2E"), WM_CLOSE, 0, 0);
        EXPECT_EQ(javaApp.waitExit(30000), 0);
        javaApp.reset();
        inspector.reset();
    }
}

}  // namespace
