// The real arbolens.exe with its Nth allocation failing (HALVANE_FAIL_ALLOCATION),
// N spread from the first allocation of WinMain to past the first refresh:
// a failure in the start-up is said once in its message box and the
// program ends with 0; one later is said at most once (the walk copes with
// it by cutting the tree short), and Refresh Tree then fills the tree and
// WM_CLOSE ends the program with 0. Never a crash.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "arbolens_session.h"
#include "inspector_remote.h"

namespace {

const char kFixture[] = R"({"windows":[{"class":"SunAwtFrame","title":"Halvane Failing","root":
    {"name":"Failing Frame","role":"frame","children":[
        {"name":"Form","role":"panel","children":[
            {"name":"Name","role":"text"},{"name":"Save","role":"push button"}]},
        {"name":"List","role":"list","children":[{"generate":{"shape":"wide","width":20,"name":"Entry"}}]}]}}]})";

const char kOutOfMemoryText[] = "There was not enough memory: the command was stopped and its work given back.";

// Closes the message boxes titled "arbolens" of one process from a thread
// of its own (the box's modal loop holds the program's thread) and keeps
// their texts.
struct BoxCloser {
    DWORD processId = 0;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<std::string> texts;
    std::thread thread;

    static BOOL CALLBACK closeOne(HWND window, LPARAM self) {
        auto* closer = reinterpret_cast<BoxCloser*>(self);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        char className[32] = "";
        char title[64] = "";
        GetClassNameA(window, className, sizeof className);
        GetWindowTextA(window, title, sizeof title);
        if (owner == closer->processId && strcmp(className, "#32770") == 0 && strcmp(title, "arbolens") == 0 &&
            IsWindowVisible(window)) {
            char text[512] = "";
            GetDlgItemTextA(window, 0xFFFF, text, sizeof text);
            {
                std::lock_guard<std::mutex> hold(closer->lock);
                closer->texts.push_back(text);
            }
            // Hidden at once so that the next sweep does not count it again
            // before IDOK has been handled.
            ShowWindow(window, SW_HIDE);
            PostMessageA(window, WM_COMMAND, IDOK, 0);
        }
        return TRUE;
    }

    void start(DWORD id) {
        processId = id;
        thread = std::thread([this] {
            while (!stop) {
                EnumWindows(closeOne, reinterpret_cast<LPARAM>(this));
                Sleep(20);
            }
        });
    }

    ~BoxCloser() {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
};

TEST(TrackFailureE2E, AnAllocationFailingAnywhereIsToldOnceAndTheProgramGoesOnOrEndsCleanly) {
    ArbolensSession session;
    std::string why;
    ASSERT_TRUE(session.start(kFixture, "Halvane Failing", &why)) << why;
    ASSERT_EQ(session.exit(), 0);

    int endedAtStart = 0;
    int wentOn = 0;
    for (long long n = 1; n <= 65536; n *= 2) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        std::vector<std::pair<std::wstring, std::wstring>> environment = session.environment;
        environment.push_back({L"HALVANE_FAIL_ALLOCATION", std::to_wstring(n)});
        ts::ChildProcess inspector;
        ASSERT_TRUE(ts::startProcess(session.dir + L"\\arbolens.exe", L"", session.dir, &inspector, environment));
        BoxCloser closer;
        closer.start(inspector.info.dwProcessId);

        // Either the main window comes up, or the program ends (the
        // failure came before or during its creation).
        HWND mainWindow = nullptr;
        bool ended = waitFor(
            [&] {
                if (WaitForSingleObject(inspector.info.hProcess, 0) == WAIT_OBJECT_0)
                    return true;
                mainWindow = findInspectorWindow(inspector.info.dwProcessId, 0);
                return mainWindow != nullptr;
            },
            60000);
        ASSERT_TRUE(ended) << "neither a main window nor an end";
        long long code = 0;
        if (mainWindow == nullptr) {
            ++endedAtStart;
            code = inspector.waitExit(10000);
        } else {
            ++wentOn;
            // The failure is spent (or the walk coped with it, a tree cut
            // short): the next commands work.
            HWND treeView = inspectorTreeView(mainWindow);
            bool filled = waitFor(
                [&] {
                    chooseRefresh(mainWindow, 60000);
                    return sendTo(treeView, TVM_GETCOUNT, 0, 0) > 0;
                },
                60000);
            EXPECT_TRUE(filled) << "Refresh Tree no longer fills the tree";
            PostMessageA(mainWindow, WM_CLOSE, 0, 0);
            code = inspector.waitExit(30000);
        }
        EXPECT_EQ(code, 0) << "exit code (-1: still running)";
        if (code == -1)
            TerminateProcess(inspector.info.hProcess, 1);

        std::lock_guard<std::mutex> hold(closer.lock);
        EXPECT_LE(closer.texts.size(), 1u) << "told more than once";
        for (const std::string& text : closer.texts)
            EXPECT_EQ(text, kOutOfMemoryText);
        if (mainWindow == nullptr)
            EXPECT_EQ(closer.texts.size(), 1u) << "an end at start-up without a word";
    }
    // The sweep reached both the start-up and the commands.
    EXPECT_GT(endedAtStart, 0);
    EXPECT_GT(wentOn, 0);
}

}  // namespace
