// Messages that reach the inspector while a refresh or a report waits on the
// bridge, as a real bridge lets them in: the simulator delivers them at a
// chosen call (its "deliver" fixture setting), the real main window and
// information windows take them. Whatever arrives, no record or reference
// is used after it has gone or given back twice, and the references held
// end equal to what the tree shows.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string.h>

#include <string>
#include <vector>

#include "bridge_binding.h"
#include "info_window.h"
#include "inspector_fixture.h"
#include "inspector_main.h"
#include "inspector_tree.h"

namespace {

// 57 items: a tool bar, a list of 20, a chain of 30.
const char kTreeStart[] = R"({"windows":[{"class":"SunAwtFrame","vm":5,"root":
    {"name":"Main","role":"frame","children":[
        {"name":"Tools","role":"tool bar","children":[
            {"name":"Open","role":"push button"},{"name":"Save","role":"push button"}]},
        {"name":"List","role":"list","children":[{"generate":{"shape":"wide","width":20,"name":"Entry"}}]},
        {"name":"Deep","children":[{"generate":{"shape":"chain","depth":30}}]}]}}])";
const int kFullTreeItems = 57;

std::vector<HWND> infoWindowsOfThisThread() {
    std::vector<HWND> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM list) -> BOOL {
            char name[32] = "";
            GetClassNameA(window, name, sizeof name);
            if (strcmp(name, kInfoWindowClassName) == 0)
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

class Reentry : public InspectorTest {
protected:
    void SetUp() override {
        ensureMainWindow();
        InspectorTest::SetUp();
        ASSERT_EQ(registerInfoWindowClass(gInspector.instance), 0);
        quit = false;
    }
    void TearDown() override {
        settle();
        for (HWND window : infoWindowsOfThisThread())
            DestroyWindow(window);
        ensureMainWindow();
        InspectorTest::TearDown();
        EXPECT_EQ(sim.unknownUses(), 0);
    }
    static void ensureMainWindow() {
        if (gInspector.mainWindow == nullptr) {
            ASSERT_NE(createMainWindow(gInspector.instance), nullptr);
        }
    }
    // Runs what is queued, as the message loop would: commands put off, a
    // close put off. A quit message is noted, not acted on.
    void settle() {
        MSG message;
        for (int i = 0; i < 10000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (message.message == WM_QUIT) {
                quit = true;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    void loadWith(const std::string& deliver) {
        load(std::string(kTreeStart) + ",\"deliver\":[" + deliver + "]}");
    }
    // Refreshes and selects the "Tools" item, for the report cases.
    void refreshAndSelectTools() {
        SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
        std::vector<TreeItemInfo> all = items();
        ASSERT_EQ(all.size(), static_cast<size_t>(kFullTreeItems));
        ASSERT_EQ(all[1].label, "Tools [tool bar]");
        SendMessageA(gInspector.treeView, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(all[1].item));
        ASSERT_NE(gInspector.selectedNode, nullptr);
    }
    // Every reference the simulator has out is one that the tree shows.
    ::testing::AssertionResult referencesMatchTree() {
        int held = gInspector.treeView != nullptr ? heldReferences() : 0;
        if (sim.staleUses() != 0 || sim.unknownUses() != 0 || sim.badReleases() != 0)
            return ::testing::AssertionFailure() << sim.staleUses() << " stale uses, " << sim.unknownUses()
                                                 << " unknown uses, " << sim.badReleases() << " bad releases";
        if (sim.outstandingReferences() != held)
            return ::testing::AssertionFailure()
                   << sim.outstandingReferences() << " references outstanding, the tree holds " << held;
        if (gInspector.treeView == nullptr && liveRecordCount() != 0)
            return ::testing::AssertionFailure() << liveRecordCount() << " records left without a tree";
        return ::testing::AssertionSuccess();
    }

    bool quit = false;
};

enum Start {
    kRefresh,        // Refresh Tree
    kRefreshTwice,   // Refresh Tree twice: the second gives the first tree back
    kReport,         // Refresh Tree, select "Tools", Display Accessibility Information
};

enum Outcome {
    kFullTree,       // the tree is whole, the window alive
    kPartialTree,    // the walk stopped early, the window alive
    kWindowGone,     // the main window is gone and the quit message posted
};

struct Case {
    const char* what;
    const char* deliver;
    Start start;
    Outcome outcome;
    int walks;          // root lookups: one per walk of the one Java window
    int infoWindows;    // open at the end
};

const Case kCases[] = {
    {"close during a refresh",
     R"({"entry":"getAccessibleChildFromContext","call":10,"message":"close"})", kRefresh, kWindowGone, 1, 0},
    {"close during a refresh, posted and pumped inside the call",
     R"({"entry":"getAccessibleChildFromContext","call":10,"message":"close","mode":"post"})", kRefresh,
     kWindowGone, 1, 0},
    {"close while the root is looked up",
     R"({"entry":"getAccessibleContextFromHWND","message":"close"})", kRefresh, kWindowGone, 1, 0},
    {"destroy during a refresh", R"({"entry":"getAccessibleContextInfo","call":12,"message":"destroy"})",
     kRefresh, kWindowGone, 1, 0},
    {"destroy while a child is fetched",
     R"({"entry":"getAccessibleChildFromContext","call":40,"message":"destroy"})", kRefresh, kWindowGone, 1, 0},
    {"refresh during a refresh: once more afterwards",
     R"({"entry":"getAccessibleChildFromContext","call":5,"message":"refresh"},
        {"entry":"getAccessibleContextInfo","call":30,"message":"refresh","mode":"post"})",
     kRefresh, kFullTree, 2, 0},
    {"refresh while the previous tree is given back",
     R"({"entry":"releaseJavaObject","call":3,"message":"refresh"})", kRefreshTwice, kFullTree, 3, 0},
    {"exit during a refresh: the walk stops",
     R"({"entry":"getAccessibleContextInfo","call":20,"message":"exit"})", kRefresh, kPartialTree, 1, 0},
    {"display during a refresh: put off, then nothing selected",
     R"({"entry":"getAccessibleContextInfo","call":20,"message":"display"},
        {"entry":"getAccessibleContextInfo","call":21,"message":"displayPopup","mode":"post"})",
     kRefresh, kFullTree, 1, 0},
    {"resize during a refresh", R"({"entry":"getAccessibleChildFromContext","call":7,"message":"resize"})",
     kRefresh, kFullTree, 1, 0},
    {"right click during a refresh",
     R"({"entry":"getAccessibleContextInfo","call":9,"message":"rightClick","point":[5,5]})", kRefresh,
     kFullTree, 1, 0},
    {"close during a report: after it", R"({"entry":"getVersionInfo","message":"close"})", kReport, kWindowGone,
     1, 1},
    {"destroy during a report", R"({"entry":"getVersionInfo","message":"destroy"})", kReport, kWindowGone, 1, 1},
    {"refresh during a report: after it", R"({"entry":"getVersionInfo","message":"refresh"})", kReport, kFullTree,
     2, 1},
    {"another report during a report: after it",
     R"({"entry":"getVersionInfo","message":"display","mode":"post"})", kReport, kFullTree, 1, 2},
    {"the information window closed during its report",
     R"({"entry":"getVersionInfo","message":"close","to":"info"})", kReport, kFullTree, 1, 0},
    {"the information window destroyed during its report",
     R"({"entry":"getVisibleChildrenCount","message":"destroy","to":"info"})", kReport, kFullTree, 1, 0},
    {"refresh while the tree is given back on closing",
     R"({"entry":"getAccessibleChildFromContext","call":10,"message":"close"},
        {"entry":"releaseJavaObject","message":"refresh"})",
     kRefresh, kWindowGone, 1, 0},
};

TEST_F(Reentry, MessagesDuringRefreshesAndReports) {
    // The right click needs the tree on screen to hit an item.
    ShowWindow(gInspector.mainWindow, SW_SHOWNOACTIVATE);
    SetWindowPos(gInspector.mainWindow, nullptr, 0, 0, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ensureMainWindow();
        ShowWindow(gInspector.mainWindow, SW_SHOWNOACTIVATE);
        quit = false;
        loadWith(c.deliver);
        makeWindow("SunAwtFrame", 1);
        HWND mainWindow = gInspector.mainWindow;
        if (c.start != kReport) {
            SendMessageA(mainWindow, WM_COMMAND, 10101, 0);
            if (c.start == kRefreshTwice)
                SendMessageA(mainWindow, WM_COMMAND, 10101, 0);
        } else {
            refreshAndSelectTools();
            SendMessageA(mainWindow, WM_COMMAND, 10201, 0);
        }
        EXPECT_FALSE(inspectorBusy());
        settle();
        EXPECT_FALSE(inspectorBusy());

        EXPECT_EQ(IsWindow(mainWindow) != 0, c.outcome != kWindowGone);
        EXPECT_EQ(quit, c.outcome != kFullTree);
        if (c.outcome == kWindowGone) {
            EXPECT_EQ(gInspector.mainWindow, nullptr);
            EXPECT_EQ(gInspector.treeView, nullptr);
            EXPECT_EQ(sim.outstandingReferences(), 0);
        } else {
            size_t shown = items().size();
            if (c.outcome == kFullTree)
                EXPECT_EQ(shown, static_cast<size_t>(kFullTreeItems));
            else
                EXPECT_LT(shown, static_cast<size_t>(kFullTreeItems));
            EXPECT_TRUE(recordsMatchTree());
            // A remembered node is one of the tree's.
            for (const NodeRecord* node : {gInspector.selectedNode, gInspector.popupNode}) {
                if (node == nullptr)
                    continue;
                bool found = false;
                for (const TreeItemInfo& item : items())
                    found = found || reinterpret_cast<const NodeRecord*>(item.param) == node;
                EXPECT_TRUE(found) << "a remembered node is not in the tree";
            }
        }
        EXPECT_TRUE(referencesMatchTree());
        EXPECT_EQ(sim.callCount("getAccessibleContextFromHWND"), c.walks);
        EXPECT_EQ(infoWindowsOfThisThread().size(), static_cast<size_t>(c.infoWindows));
        for (HWND window : infoWindowsOfThisThread())
            DestroyWindow(window);
        for (HWND window : windows)
            DestroyWindow(window);
        windows.clear();
        // Exit ended the loop: what the inspector does then, and nothing
        // runs before it.
        if (quit && gInspector.mainWindow != nullptr) {
            SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
            EXPECT_EQ(sim.callCount("getAccessibleContextFromHWND"), c.walks) << "a command ran after Exit";
            shutDownInspector();
            EXPECT_EQ(sim.outstandingReferences(), 0);
        }
        if (gInspector.mainWindow != nullptr)
            refreshTree();
        EXPECT_EQ(sim.outstandingReferences(), 0);
    }
    ensureMainWindow();
    ShowWindow(gInspector.mainWindow, SW_HIDE);
}

}  // namespace
