// Do Action and Request Focus through the real arbolens.exe: the popup
// opened by a real right click and chosen by its keys, actions that are
// done, fail, or block as a modal dialog would, the titles, the log, and
// every reference back at exit.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "arbolens_session.h"
#include "check_remote.h"
#include "sim_control_window.h"
#include "test_support.h"

namespace {

// Each test starts its own arbolens on a simulated window with three components: one with two
// actions, one whose only action blocks, and one with none. rightClickAndType opens the popup with
// real mouse and keyboard input, so the main window has to be in the foreground first. The tests
// then judge the outcome from outside the process, by the title, arbolens.log and the simulator's
// counters. These change after the keys are sent, so most checks poll with a time limit.
const char kFixture[] = R"({"windows": [{"title": "Halvane Actions", "vm": 2, "bounds": [40, 40, 300, 200],
  "root": {"id": "root", "name": "Orders", "role": "frame", "children": [
    {"id": "ok", "name": "OK", "role": "push button", "actions": ["click", "press"]},
    {"id": "open", "name": "Open", "role": "push button", "actions": ["click"]},
    {"id": "label", "name": "Total", "role": "label"}]}}],
  "actionEffects": [
    {"component": "ok", "action": "click", "states": "enabled,pressed",
     "play": [{"event": "focusGained", "vm": 2, "source": "ok"},
              {"event": "stateChange", "vm": 2, "source": "ok", "old": "enabled", "new": "enabled,pressed"}]},
    {"component": "ok", "action": "press", "result": "fail"},
    {"component": "open", "action": "click", "result": "block"}
  ]})";

class ActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // The call log's name is relative; the blocking test reads the file back from the
        // session's folder.
        ASSERT_TRUE(session.start(kFixture, "Halvane Actions", &why, {{L"HALVANE_SIM_CALL_LOG", L"calls.log"}}))
            << why;
        processId = session.inspector.info.dwProcessId;
        SetWindowPos(session.mainWindow, HWND_TOP, 500, 100, 400, 300, 0);
        // SendInput goes to whatever window is in front, so the popup's keys would reach another
        // program without this.
        SetForegroundWindow(session.mainWindow);
        waitFor([&] { return GetForegroundWindow() == session.mainWindow; }, 5000);
    }
    void TearDown() override {
        // googletest runs TearDown even after a fatal failure in SetUp, when there may be no
        // window to ask.
        if (session.mainWindow != nullptr) {
            EXPECT_EQ(session.simQuery(kSimQueryBadReleases), 0);
            EXPECT_EQ(session.simQuery(kSimQueryStaleUses), 0);
            EXPECT_EQ(session.simEvents(kSimEventWrongThread), 0);
        }
    }

    // The visible popup menu of arbolens, or null.
    HWND popup() {
        HWND window = nullptr;
        // "#32768" is the system's window class for menus. Each search goes on after the last
        // window found, so menus of other processes are passed over.
        while ((window = FindWindowExA(nullptr, window, "#32768", nullptr)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == processId && IsWindowVisible(window))
                return window;
        }
        return nullptr;
    }
    // A real right click on the item, then the keys typed in its popup.
    bool rightClickAndType(const char* label, std::initializer_list<WORD> keys) {
        HTREEITEM item = session.itemLabelled(label);
        RemoteBlock remote;
        if (item == nullptr || !openRemote(session.treeView, &remote))
            return false;
        // TVM_GETITEMRECT gives no rectangle for an item that is not visible, so the tree scrolls
        // to it first.
        sendTo(session.treeView, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
        SIZE_T moved = 0;
        // TVM_GETITEMRECT takes the item's handle from the first bytes of the RECT it fills, and
        // the pointer must be valid in the tree's own process. So the handle is written to the
        // remote block and the rectangle read back from the same place.
        WriteProcessMemory(remote.process, remote.base, &item, sizeof item, &moved);
        // TRUE asks for the rectangle of the text alone, not of the whole row, so its middle lies
        // on the label.
        sendTo(session.treeView, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remote.base));
        RECT rect = {};
        ReadProcessMemory(remote.process, remote.base, &rect, sizeof rect, &moved);
        // A rectangle from 40,20 to 100,36 gives the point 70,28 in the tree's client area;
        // SetCursorPos needs it in screen coordinates.
        POINT point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(session.treeView, &point);
        SetCursorPos(point.x, point.y);
        // Two clicks within the double-click time would make a double click.
        Sleep(GetDoubleClickTime() + 100);
        INPUT click[2] = {};
        click[0].type = click[1].type = INPUT_MOUSE;
        click[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
        click[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
        // Down and up go in one call, so that no other input can come between them.
        SendInput(2, click, sizeof(INPUT));
        if (!waitFor([&] { return popup() != nullptr; }, 5000)) {
            ADD_FAILURE() << "no popup after a right click at " << point.x << "," << point.y << " item rect "
                          << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom
                          << " window under it " << WindowFromPoint(point) << " tree " << session.treeView;
            return false;
        }
        for (WORD key : keys) {
            pressChord({key});
            // Leaves the popup time to act on one key, such as opening a submenu, before the next
            // arrives.
            Sleep(150);
        }
        // A closed popup only shows that the keys chose or dismissed something; what the action
        // did is for the caller to check.
        if (!waitFor([&] { return popup() == nullptr; }, 5000)) {
            ADD_FAILURE() << "the popup stays open";
            return false;
        }
        return true;
    }
    bool titleBecomes(const std::string& text, DWORD ms = 10000) {
        return waitFor([&] { return session.title() == text; }, ms);
    }
    // An unreadable log gives "", so a search in it fails instead of the read.
    std::string log() { return ts::readFile(session.dir + L"\\arbolens.log").value_or(""); }

    ArbolensSession session;
    DWORD processId = 0;
};

TEST_F(ActionsTest, DoneAndFailedActionsSayItInTheTitleAndTheLog) {
    struct Case {
        const char* component;
        std::initializer_list<WORD> keys;   // in the popup: A opens Do Action
        const char* title;
        int done;
        int failed;
    } cases[] = {
        {"OK [push button]", {'A', VK_RETURN}, "Doing \"click\" on OK [push button]... done", 1, 0},
        {"OK [push button]", {'A', VK_DOWN, VK_RETURN}, "Doing \"press\" on OK [push button]... failed at action index 0",
         1, 1},
    };
    // The cases share one session, so the counts add up: after the second, done is still 1 from
    // the first and failed is 1. Reordering the cases means changing the counts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(rightClickAndType(c.component, c.keys));
        EXPECT_TRUE(titleBecomes(c.title)) << session.title();
        EXPECT_EQ(session.simEvents(kSimEventActionsDone), c.done);
        EXPECT_EQ(session.simEvents(kSimEventActionsFailed), c.failed);
        // The log has a colon where the title has only a space: the space after the last "..."
        // becomes ": ", so "OK [push button]... done" is looked for as "OK [push button]...:
        // done".
        EXPECT_NE(log().find(std::string(c.title).replace(std::string(c.title).rfind("... ") + 3, 1, ": ")),
                  std::string::npos)
            << log();
    }
    // No actions: the one item is greyed, so Enter chooses nothing.
    ASSERT_TRUE(rightClickAndType("Total [label]", {'A', VK_RETURN, VK_ESCAPE, VK_ESCAPE}));
    // Nothing signals that a call did not happen, so a wrong one gets time to arrive before the
    // count.
    Sleep(300);
    // Both calls are from the cases above; the failed press counts as a call too.
    EXPECT_EQ(session.simCalls("doAccessibleActions"), 2);
}

TEST_F(ActionsTest, ABlockingActionLeavesArbolensAnsweringAndSaysItStillWaits) {
    ASSERT_TRUE(rightClickAndType("Open [push button]", {'A', VK_RETURN}));
    const std::string what = "Doing \"click\" on Open [push button]...";
    EXPECT_TRUE(titleBecomes(what)) << session.title();
    // Probing starts only once the simulator holds the action; before that, quick answers would
    // prove nothing.
    ASSERT_TRUE(waitFor([&] { return session.simEvents(kSimEventActionsWaiting) == 1; }, 5000));
    // arbolens answers within 100 ms all along, and works: a refresh.
    for (int i = 0; i < 20; ++i) {
        DWORD_PTR result = 0;
        DWORD start = GetTickCount();
        // WM_NULL does nothing, but it is answered only when the window's thread handles messages,
        // so a timely reply shows that the thread is not stuck in the action.
        EXPECT_TRUE(SendMessageTimeoutA(session.mainWindow, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 100, &result));
        EXPECT_LE(GetTickCount() - start, 100u);
        Sleep(50);
    }
    EXPECT_TRUE(session.command(10101));
    // A second action waits for the first: its item is greyed.
    ASSERT_TRUE(rightClickAndType("OK [push button]", {'A', VK_RETURN, VK_ESCAPE, VK_ESCAPE}));
    EXPECT_TRUE(titleBecomes(what + " still waiting: the application may be showing a modal dialog", 8000))
        << session.title();
    // Still the first call alone: Enter on the greyed item sent none.
    EXPECT_EQ(session.simCalls("doAccessibleActions"), 1);
    // Lets the held action return, which moves the title on to done.
    ASSERT_EQ(session.simCommand("{\"release\": true}"), 0);
    EXPECT_TRUE(titleBecomes(what + " done")) << session.title();
    std::string text = log();
    EXPECT_NE(text.find("Doing \"click\" on Open [push button]...: started"), std::string::npos) << text;
    EXPECT_NE(text.find("Doing \"click\" on Open [push button]...: still waiting"), std::string::npos) << text;
    EXPECT_NE(text.find("Doing \"click\" on Open [push button]...: done"), std::string::npos) << text;
    // The worker's reference went back; every other one at exit.
    EXPECT_EQ(session.exit(), 0);
    std::string calls = ts::readFile(session.dir + L"\\calls.log").value_or("");
    EXPECT_NE(calls.find("simulator: unloaded with 0 references outstanding, 0 bad releases, 0 stale uses"),
              std::string::npos)
        << calls.substr(calls.size() > 300 ? calls.size() - 300 : 0);
}

TEST_F(ActionsTest, RequestFocus) {
    // F alone chooses the item and closes the popup, with no submenu and no Enter.
    ASSERT_TRUE(rightClickAndType("OK [push button]", {'F'}));
    EXPECT_TRUE(titleBecomes("Request Focus on OK [push button]: done")) << session.title();
    EXPECT_EQ(session.simCalls("requestFocus"), 1);
    EXPECT_NE(log().find("Request Focus on OK [push button]: done"), std::string::npos) << log();
}

}  // namespace
