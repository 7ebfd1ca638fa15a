// The real arbolens.exe following the keyboard focus and the mouse pointer
// of a Java window, and inspecting the component under the pointer from the
// Track menu and the global hot key. The sample application plays the Java
// program: the test moves its focus (the simulator's "HalvaneSimFocus"
// window property), the pointer (SetCursorPos) and the foreground window.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "arbolens_session.h"
#include "sim_control_window.h"
#include "test_support.h"

namespace {

// The window at 100,100 (400 x 300); component bounds are screen pixels.
// "popup" can hold the focus but is not in the tree: its parent claims it
// as a child the tree does not have.
const char kFollowFixture[] = R"({"windows":[{"class":"SunAwtFrame","title":"Halvane Follow",
  "bounds":[100,100,400,300],"root":
  {"id":"frame","name":"Follow Frame","role":"frame","bounds":[100,100,400,300],"children":[
    {"name":"Form","role":"panel","bounds":[110,110,380,200],"children":[
      {"id":"name","name":"Name","role":"text","bounds":[120,120,100,20]},
      {"id":"save","name":"Save","role":"push button","bounds":[120,150,80,24]}]},
    {"id":"status","name":"Status","role":"label","bounds":[120,330,200,20]}]},
  "focus":["name","save","status",{"id":"popup","name":"Popup","role":"popup menu","parent":"frame",
    "indexInParent":5,"bounds":[300,300,50,50]}]}]})";

const int kTreeItems = 5;   // frame, form, name, save, status

void setFocus(HWND javaWindow, int entry) {
    SetPropA(javaWindow, "HalvaneSimFocus", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(entry)));
}

// The main window out of the Java window's way, the Java window in front.
void arrange(ArbolensSession* session) {
    SetWindowPos(session->mainWindow, nullptr, 640, 420, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    SetForegroundWindow(session->javaWindow);
    waitFor([&] { return GetForegroundWindow() == session->javaWindow; }, 5000);
}

bool selectionBecomes(ArbolensSession* session, const std::string& label) {
    return waitFor([&] { return session->selectedLabel() == label; }, 5000);
}

std::string rectText(HWND window) {
    RECT r = {};
    if (window == nullptr || !IsWindowVisible(window))
        return "no outline";
    GetWindowRect(window, &r);
    return "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + "]";
}

class TrackFollow : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(session.start(kFollowFixture, "Halvane Follow", &why)) << why;
        ASSERT_EQ(sendTo(session.treeView, TVM_GETCOUNT, 0, 0), kTreeItems);
        arrange(&session);
    }
    void TearDown() override {
        if (session.mainWindow != nullptr) {
            EXPECT_EQ(session.simQuery(kSimQueryBadReleases), 0);
            EXPECT_EQ(session.simQuery(kSimQueryStaleUses), 0);
            EXPECT_EQ(session.simQuery(kSimQueryUnknownUses), 0);
            EXPECT_EQ(session.exit(), 0);
        }
    }
    ArbolensSession session;
};

TEST_F(TrackFollow, FocusMovesTheSelectionAndTheOutline) {
    setFocus(session.javaWindow, 1);
    ASSERT_TRUE(session.command(10302));
    ASSERT_TRUE(selectionBecomes(&session, "Name [text]"));
    EXPECT_EQ(rectText(session.highlight()), "[117, 117, 223, 143]");

    setFocus(session.javaWindow, 2);
    ASSERT_TRUE(selectionBecomes(&session, "Save [push button]"));
    EXPECT_EQ(rectText(session.highlight()), "[117, 147, 203, 177]");
    EXPECT_EQ(session.title(), "arbolens");

    // A focused component the tree has no item for: nothing selected, and
    // the title says so until the next hit.
    setFocus(session.javaWindow, 4);
    ASSERT_TRUE(selectionBecomes(&session, ""));
    EXPECT_EQ(session.title(), "arbolens (not in the tree: choose Refresh Tree)");
    EXPECT_EQ(rectText(session.highlight()), "no outline");
    setFocus(session.javaWindow, 3);
    ASSERT_TRUE(selectionBecomes(&session, "Status [label]"));
    EXPECT_EQ(session.title(), "arbolens");

    // Only while a Java window is in front: with the inspector in front the
    // focus change is not followed.
    SetForegroundWindow(session.mainWindow);
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == session.mainWindow; }, 5000));
    setFocus(session.javaWindow, 1);
    Sleep(1000);
    EXPECT_EQ(session.selectedLabel(), "Status [label]");
    SetForegroundWindow(session.javaWindow);
    ASSERT_TRUE(selectionBecomes(&session, "Name [text]"));

    // Unchecked: no more following.
    ASSERT_TRUE(session.command(10302));
    setFocus(session.javaWindow, 2);
    Sleep(1000);
    EXPECT_EQ(session.selectedLabel(), "Name [text]");
}

// A left click at a screen point, as the user makes it.
void clickAt(int x, int y) {
    SetCursorPos(x, y);
    INPUT input[2] = {};
    input[0].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].type = INPUT_MOUSE;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof(INPUT));
}

int focusEntry(HWND javaWindow) {
    return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(javaWindow, "HalvaneSimFocus")));
}

// The sample application plays the Java program by itself: the keys and
// clicks typed into it move its focus, and Follow Focus follows.
TEST_F(TrackFollow, TabAndClicksInTheJavaWindowMoveTheFocusFollowed) {
    ASSERT_TRUE(session.command(10302));
    ASSERT_TRUE(selectionBecomes(&session, "Name [text]"));
    struct Step {
        const char* what;
        int key;            // 1 Tab, -1 Shift+Tab, 0 a click at x, y
        int x, y;
        int entry;
        const char* selected;
    } steps[] = {
        {"Tab", 1, 0, 0, 2, "Save [push button]"},
        {"Tab", 1, 0, 0, 3, "Status [label]"},
        {"Shift+Tab", -1, 0, 0, 2, "Save [push button]"},
        {"a click on the text field", 0, 170, 130, 1, "Name [text]"},
        {"a click on the label", 0, 300, 340, 3, "Status [label]"},
        {"a click on the panel, which cannot hold the focus", 0, 400, 250, 3, "Status [label]"},
        {"a click on the button", 0, 150, 160, 2, "Save [push button]"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        SetForegroundWindow(session.javaWindow);
        ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == session.javaWindow; }, 5000));
        if (step.key > 0)
            pressChord({VK_TAB});
        else if (step.key < 0)
            pressChord({VK_SHIFT, VK_TAB});
        else
            clickAt(step.x, step.y);
        EXPECT_TRUE(waitFor([&] { return focusEntry(session.javaWindow) == step.entry; }, 5000))
            << focusEntry(session.javaWindow);
        EXPECT_TRUE(selectionBecomes(&session, step.selected)) << session.selectedLabel();
    }
}

TEST_F(TrackFollow, UnchangedTicksCostAtMostFourCallsAndReferencesStayFlat) {
    setFocus(session.javaWindow, 2);
    ASSERT_TRUE(session.command(10302));
    ASSERT_TRUE(selectionBecomes(&session, "Save [push button]"));

    // The focus stays: count the calls of a few seconds of ticks.
    int ticksBefore = session.simCalls("getAccessibleContextWithFocus");
    int callsBefore = session.simTotalCalls();
    Sleep(2000);
    int ticks = session.simCalls("getAccessibleContextWithFocus") - ticksBefore;
    // The control window's own questions are no bridge calls: take the
    // second count first, then the ticks that passed meanwhile are extra.
    int calls = session.simTotalCalls() - callsBefore;
    int ticksAfter = session.simCalls("getAccessibleContextWithFocus") - ticksBefore;
    ASSERT_GE(ticks, 4);
    EXPECT_LE(calls, 4 * ticksAfter) << calls << " calls in " << ticks << " to " << ticksAfter << " ticks";

    // A long run with the focus moving at every tick or so: the references
    // out are what the tree holds and the one the follower keeps.
    for (int i = 0; i < 60; ++i) {
        setFocus(session.javaWindow, 1 + i % 4);
        Sleep(i % 3 == 0 ? 300 : 200);
        int held = session.simQuery(kSimQueryOutstanding);
        ASSERT_GE(held, kTreeItems);
        ASSERT_LE(held, kTreeItems + 1) << "after step " << i;
    }
    ASSERT_TRUE(session.command(10302));
    EXPECT_EQ(session.simQuery(kSimQueryOutstanding), kTreeItems);
}

TEST_F(TrackFollow, MouseMovesTheSelection) {
    ASSERT_TRUE(session.command(10303));
    SetCursorPos(150, 160);
    ASSERT_TRUE(selectionBecomes(&session, "Save [push button]"));
    EXPECT_EQ(rectText(session.highlight()), "[117, 147, 203, 177]");
    SetCursorPos(130, 125);
    ASSERT_TRUE(selectionBecomes(&session, "Name [text]"));
    SetCursorPos(400, 200);
    ASSERT_TRUE(selectionBecomes(&session, "Form [panel]"));
    SetCursorPos(480, 380);
    ASSERT_TRUE(selectionBecomes(&session, "Follow Frame [frame]"));

    // Over the inspector's own window and over the bare desktop: the
    // selection stays.
    SetCursorPos(900, 700);
    Sleep(1000);
    EXPECT_EQ(session.selectedLabel(), "Follow Frame [frame]");
    SetCursorPos(1200, 50);
    Sleep(1000);
    EXPECT_EQ(session.selectedLabel(), "Follow Frame [frame]");

    SetCursorPos(130, 125);
    ASSERT_TRUE(selectionBecomes(&session, "Name [text]"));
    ASSERT_TRUE(session.command(10303));
    EXPECT_EQ(session.simQuery(kSimQueryOutstanding), kTreeItems);
}

// The report's heading names the pointer's place.
std::string headingAt(int x, int y, const char* name) {
    return "\r\n\r\nAccessibleContext information at mouse point [" + std::to_string(x) + ", " + std::to_string(y) +
           "]:\r\n    Name:  " + name + "\r\n";
}

// The information windows shown: a window shows once its report is in.
std::vector<HWND> infoWindows(DWORD processId) {
    std::vector<HWND> found;
    HWND window = nullptr;
    while ((window = FindWindowExA(nullptr, window, "AccessInfoWin", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId && IsWindowVisible(window))
            found.push_back(window);
    }
    return found;
}

std::string reportText(HWND infoWindow) {
    HWND text = GetDlgItem(infoWindow, 2001);
    int length = static_cast<int>(sendTo(text, WM_GETTEXTLENGTH, 0, 0));
    std::vector<char> buffer(static_cast<size_t>(length) + 2);
    sendTo(text, WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(buffer.data()));
    return buffer.data();
}

// Information windows open where Windows puts them, which may be over the
// Java window: moved aside, so the pointer stays over the Java window.
void moveAside(const std::vector<HWND>& windows) {
    for (HWND window : windows)
        SetWindowPos(window, nullptr, 660, 0, 600, 400, SWP_NOZORDER | SWP_NOACTIVATE);
}

TEST_F(TrackFollow, InspectUnderMouseFromTheHotKeyAndFromTheMenu) {
    DWORD processId = session.inspector.info.dwProcessId;
    // The hot key, pressed while the Java window is in front.
    SetCursorPos(160, 162);
    pressChord({VK_CONTROL, VK_SHIFT, VK_F8});
    ASSERT_TRUE(waitFor([&] { return infoWindows(processId).size() == 1; }, 10000))
        << "no information window after the hot key; the log:\n"
        << ts::readFile(session.dir + L"\\arbolens.log").value_or("(none)");
    std::string report = reportText(infoWindows(processId)[0]);
    EXPECT_NE(report.find(headingAt(160, 162, "Save")), std::string::npos) << ts::visible(report);
    EXPECT_EQ(session.selectedLabel(), "Save [push button]");
    std::string log = ts::readFile(session.dir + L"\\arbolens.log").value_or("");
    EXPECT_EQ(log.find("hot key"), std::string::npos) << log;
    moveAside(infoWindows(processId));

    // A second arbolens (with a Java window of its own, gone with it) cannot
    // have the hot key: it says so once in its log, and its menu item still
    // works.
    {
        ArbolensSession second;
        std::string why;
        ASSERT_TRUE(second.start(kFollowFixture, "Halvane Follow", &why)) << why;
        SetWindowPos(second.mainWindow, nullptr, 640, 0, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE);
        SetCursorPos(130, 125);
        ASSERT_TRUE(second.command(10304));
        DWORD secondId = second.inspector.info.dwProcessId;
        ASSERT_EQ(infoWindows(secondId).size(), 1u);
        report = reportText(infoWindows(secondId)[0]);
        EXPECT_NE(report.find(headingAt(130, 125, "Name")), std::string::npos) << ts::visible(report);
        EXPECT_EQ(second.selectedLabel(), "Name [text]");
        moveAside(infoWindows(secondId));
        ASSERT_TRUE(second.command(10304));
        EXPECT_EQ(infoWindows(secondId).size(), 2u);
        EXPECT_EQ(second.exit(), 0);
        std::string secondLog = ts::readFile(second.dir + L"\\arbolens.log").value_or("");
        const std::string failure =
            "The hot key Ctrl+Shift+F8 could not be registered (error 1409); Inspect Under Mouse is still in the Track "
            "menu.\r\n";
        size_t at = secondLog.find(failure);
        EXPECT_NE(at, std::string::npos) << ts::visible(secondLog);
        EXPECT_EQ(secondLog.find(failure, at + 1), std::string::npos) << "said once";
    }

    // The first still has it, and each report is a reference given back.
    SetForegroundWindow(session.javaWindow);
    SetCursorPos(130, 125);
    pressChord({VK_CONTROL, VK_SHIFT, VK_F8});
    ASSERT_TRUE(waitFor([&] { return infoWindows(processId).size() == 2; }, 10000));
    EXPECT_EQ(session.selectedLabel(), "Name [text]");
    EXPECT_EQ(session.simQuery(kSimQueryOutstanding), kTreeItems);
}

// File > Exit while following: the references that following holds go back
// before the bridge is unloaded, as the simulator's last line says.
TEST(TrackExit, ExitWhileFollowingGivesEveryReferenceBack) {
    struct Case {
        const char* what;
        std::vector<int> commands;
        int held;   // references following holds before the exit
    };
    const Case cases[] = {
        {"Follow Focus", {10302}, 1},
        {"Follow Mouse", {10303}, 2},
        {"both", {10302, 10303}, 3},
    };
    const std::string summary =
        "simulator: unloaded with 0 references outstanding, 0 bad releases, 0 stale uses, 0 unknown uses\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArbolensSession session;
        std::string why;
        ASSERT_TRUE(session.start(kFollowFixture, "Halvane Follow", &why, {{L"HALVANE_SIM_CALL_LOG", L"calls.log"}}))
            << why;
        arrange(&session);
        setFocus(session.javaWindow, 2);
        SetCursorPos(150, 160);
        for (int command : c.commands)
            ASSERT_TRUE(session.command(command));
        ASSERT_TRUE(waitFor([&] { return session.simQuery(kSimQueryOutstanding) == kTreeItems + c.held; }, 10000))
            << session.simQuery(kSimQueryOutstanding) << " references outstanding";
        EXPECT_EQ(session.exit(), 0);
        std::string log = ts::readFile(session.dir + L"\\calls.log").value_or("");
        EXPECT_TRUE(log.size() >= summary.size() &&
                    log.compare(log.size() - summary.size(), summary.size(), summary) == 0)
            << ts::visible(log.substr(log.size() > 300 ? log.size() - 300 : 0));
    }
}

// The hot key pressed while a refresh runs waits for it and then inspects
// where the pointer was when the key went down, not where it went since; a
// key held down (repeating) opens one window, not one per repeat.
TEST(TrackHotKey, PutOffInspectTakesThePointOfThePressAndAHeldKeyOpensOneWindow) {
    // The second refresh's last read, a second or more into it, pumps the
    // queue (the hot key is there by then) and resizes the main window: the
    // sign that the press has been seen.
    std::string fixture = kFollowFixture;
    fixture = fixture.substr(0, fixture.rfind('}')) +
              R"(,"deliver":[{"entry":"getAccessibleContextInfo","call":10,"message":"resize","mode":"post",
                 "size":[520,420]}]})";
    ArbolensSession session;
    std::string why;
    // 100 ms per bridge call: a refresh takes seconds.
    ASSERT_TRUE(session.start(fixture, "Halvane Follow", &why, {{L"HALVANE_SIM_LATENCY_US", L"100000"}})) << why;
    ASSERT_EQ(session.simCalls("getAccessibleContextInfo"), kTreeItems) << "one refresh so far";
    arrange(&session);
    DWORD processId = session.inspector.info.dwProcessId;
    SetCursorPos(130, 125);
    PostMessageA(session.mainWindow, WM_COMMAND, 10101, 0);
    pressChord({VK_CONTROL, VK_SHIFT, VK_F8});
    ASSERT_TRUE(waitFor(
        [&] {
            RECT r = {};
            GetWindowRect(session.mainWindow, &r);
            return r.right - r.left == 520;
        },
        30000));
    SetCursorPos(160, 162);
    ASSERT_TRUE(waitFor([&] { return infoWindows(processId).size() == 1; }, 30000))
        << "no information window after the hot key; the log:\n"
        << ts::readFile(session.dir + L"\\arbolens.log").value_or("(none)");
    std::string report = reportText(infoWindows(processId)[0]);
    EXPECT_NE(report.find(headingAt(130, 125, "Name")), std::string::npos) << ts::visible(report);
    moveAside(infoWindows(processId));

    // Held: the key goes down three times before it comes up.
    std::vector<INPUT> input;
    auto key = [&](WORD vk, bool up) {
        INPUT one = {};
        one.type = INPUT_KEYBOARD;
        one.ki.wVk = vk;
        one.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        input.push_back(one);
    };
    key(VK_CONTROL, false);
    key(VK_SHIFT, false);
    for (int i = 0; i < 3; ++i)
        key(VK_F8, false);
    key(VK_F8, true);
    key(VK_SHIFT, true);
    key(VK_CONTROL, true);
    SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
    ASSERT_TRUE(waitFor([&] { return infoWindows(processId).size() >= 2; }, 30000));
    Sleep(3000);
    EXPECT_EQ(infoWindows(processId).size(), 2u) << "a held key opened a window per repeat";
    EXPECT_EQ(session.exit(), 0);
}

}  // namespace
