// Where the real arbolens.exe puts its windows and what it remembers between
// runs in the registry: the main window at the right of the work area, clear
// of the Java window; information windows beside their component and
// cascaded; placements and the Track menu's checks back after a restart;
// a placement on a monitor that no longer exists, or a value that is not a
// placement, brought back on screen. Also the status bar before the first
// refresh.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "arbolens_session.h"
#include "test_support.h"

namespace {

// The Java window at the left, where a first start leaves it uncovered.
const char kPlaceFixture[] = R"({"windows":[{"class":"SunAwtFrame","title":"Halvane Place",
  "bounds":[40,60,420,300],"root":
  {"name":"Place Frame","role":"frame","bounds":[40,60,420,300],"children":[
    {"name":"OK","role":"push button","bounds":[80,200,80,24]},
    {"name":"Wide","role":"panel","bounds":[0,0,1280,900]}]}}]})";

std::string rectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

RECT windowRect(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

RECT workArea() {
    RECT work = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

class TrackPlace : public SessionTest {
protected:
    TrackPlace() : SessionTest(kPlaceFixture, "Halvane Place") {}
    bool restart() {
        if (session.exit() != 0)
            return false;
        std::string why;
        bool started = session.startInspector(&why);
        processId = session.inspector.info.dwProcessId;
        EXPECT_TRUE(started) << why;
        return started;
    }
    std::string setting(const char* name) {
        char text[256] = "";
        DWORD size = sizeof text;
        if (RegGetValueA(HKEY_CURRENT_USER, session.settingsKey.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) !=
            ERROR_SUCCESS)
            return "(none)";
        return text;
    }
    long flag(const char* name) {
        DWORD value = 0;
        DWORD size = sizeof value;
        if (RegGetValueA(HKEY_CURRENT_USER, session.settingsKey.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value,
                         &size) != ERROR_SUCCESS)
            return -1;
        return static_cast<long>(value);
    }
    void writeSetting(const char* name, const char* text) {
        RegSetKeyValueA(HKEY_CURRENT_USER, session.settingsKey.c_str(), name, REG_SZ, text,
                        static_cast<DWORD>(strlen(text) + 1));
    }
    // Opens one more window of `className` with `command`; null on timeout.
    HWND open(int command, const char* className) {
        size_t before = windows(className).size();
        if (!session.command(command))
            return nullptr;
        HWND found = nullptr;
        waitFor(
            [&] {
                std::vector<HWND> now = windows(className);
                if (now.size() <= before)
                    return false;
                for (HWND window : now) {
                    bool old = false;
                    for (HWND seen : openedBefore)
                        old = old || seen == window;
                    if (!old)
                        found = window;
                }
                return found != nullptr;
            },
            10000);
        if (found != nullptr)
            openedBefore.push_back(found);
        return found;
    }

    std::vector<HWND> openedBefore;
};

TEST_F(TrackPlace, FirstStartAtTheRightClearOfTheJavaWindowAndSaysToRefresh) {
    RECT main = windowRect(session.mainWindow);
    RECT java = windowRect(session.javaWindow);
    RECT work = workArea();
    RECT overlap = {};
    EXPECT_FALSE(IntersectRect(&overlap, &main, &java)) << rectText(main) << " over " << rectText(java);
    EXPECT_EQ(main.right, work.right);
    EXPECT_EQ(main.top, work.top);
    EXPECT_EQ(main.bottom, work.bottom);
    EXPECT_EQ(setting("Main Window"), "(none)");

    // What the status bar says before and after the first refresh (the
    // session's start refreshed already: a restart shows the first text).
    char text[256] = "";
    sendTo(GetDlgItem(session.mainWindow, 1002), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "1 Java window, 3 components");
    session.exit();
    ts::ChildProcess& inspector = session.inspector;
    ASSERT_TRUE(ts::startProcess(session.dir + L"\\arbolens.exe", L"", session.dir, &inspector,
                                 session.environment));
    HWND fresh = nullptr;
    ASSERT_TRUE(waitFor([&] { return (fresh = FindWindowA("arbolens", "arbolens")) != nullptr; }, 60000));
    session.mainWindow = fresh;
    HWND bar = GetDlgItem(fresh, 1002);
    ASSERT_TRUE(waitFor([&] { return bar != nullptr || (bar = GetDlgItem(fresh, 1002)) != nullptr; }, 10000));
    text[0] = '\0';
    sendTo(bar, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Choose Refresh Tree (F5) to list the Java windows and their components.");
}

TEST_F(TrackPlace, PlacementsAndTrackChecksComeBackAfterARestart) {
    SetWindowPos(session.mainWindow, nullptr, 500, 120, 520, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    HWND check = open(10203, "ArbolensCheck");
    ASSERT_NE(check, nullptr);
    SetWindowPos(check, nullptr, 30, 400, 700, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    PostMessageA(check, WM_CLOSE, 0, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindow(check); }, 10000));
    EXPECT_EQ(setting("Check Window"), "30,400,730,700");
    // Highlight Selection off, Follow Mouse on: kept as they change.
    ASSERT_TRUE(session.command(10301));
    ASSERT_TRUE(session.command(10303));
    EXPECT_EQ(flag("Highlight Selection"), 0);
    EXPECT_EQ(flag("Follow Mouse"), 1);
    EXPECT_EQ(flag("Follow Focus"), -1);
    ASSERT_TRUE(session.command(10303));
    EXPECT_EQ(flag("Follow Mouse"), 0);

    ASSERT_TRUE(restart());
    EXPECT_EQ(setting("Main Window"), "500,120,1020,520");
    EXPECT_EQ(rectText(windowRect(session.mainWindow)), "500,120,1020,520");
    check = open(10203, "ArbolensCheck");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(rectText(windowRect(check)), "30,400,730,700");
    // Highlight Selection is still off: a selection gets no outline.
    ASSERT_TRUE(session.select(session.itemLabelled("OK [push button]")));
    Sleep(500);
    HWND outline = session.highlight();
    EXPECT_TRUE(outline == nullptr || !IsWindowVisible(outline));
}

TEST_F(TrackPlace, PlacementOffEveryMonitorOrMalformedIsBroughtBack) {
    RECT work = workArea();
    struct Case {
        const char* value;
        const char* expected;  // null: the first start's place
    };
    // A monitor that has gone: the same size, where a first start puts it.
    auto atTheRight = [&](int width, int height) {
        return std::to_string(work.right - width) + "," + std::to_string(work.top) + "," +
               std::to_string(work.right) + "," + std::to_string(work.top + height);
    };
    const std::string below = atTheRight(400, 300);
    const std::string left = atTheRight(500, 400);
    const Case cases[] = {
        {"5000,5000,5400,5300", below.c_str()},
        {"-3000,100,-2500,500", left.c_str()},
        {"garbage", nullptr},
        {"1,2,3", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        session.exit();
        writeSetting("Main Window", c.value);
        std::string why;
        ASSERT_TRUE(session.startInspector(&why)) << why;
        RECT main = windowRect(session.mainWindow);
        RECT shown = {};
        EXPECT_TRUE(IntersectRect(&shown, &main, &work));
        EXPECT_GE(main.left, work.left);
        EXPECT_LE(main.right, work.right);
        if (c.expected == nullptr) {
            EXPECT_EQ(main.right, work.right);
            EXPECT_EQ(main.bottom - main.top, work.bottom - work.top);
        } else {
            EXPECT_EQ(rectText(main), c.expected);
        }
    }
}

TEST_F(TrackPlace, InformationWindowsOpenBesideTheComponentAndCascade) {
    ASSERT_TRUE(session.select(session.itemLabelled("OK [push button]")));
    HWND first = open(10201, "AccessInfoWin");
    ASSERT_NE(first, nullptr);
    RECT one = windowRect(first);
    // Right of the button (80,200 80 x 24), level with it.
    EXPECT_EQ(one.left, 168);
    EXPECT_EQ(one.top, 200);
    HWND second = open(10201, "AccessInfoWin");
    ASSERT_NE(second, nullptr);
    RECT two = windowRect(second);
    EXPECT_EQ(two.left, one.left + 28);
    EXPECT_EQ(two.top, one.top + 28);
    // A component as wide as the screen: no room beside it; still not on
    // top of the others.
    ASSERT_TRUE(session.select(session.itemLabelled("Wide [panel]")));
    HWND third = open(10201, "AccessInfoWin");
    ASSERT_NE(third, nullptr);
    RECT three = windowRect(third);
    for (const RECT& other : {one, two})
        EXPECT_FALSE(three.left == other.left && three.top == other.top) << rectText(three);
    RECT work = workArea();
    RECT inside = {};
    EXPECT_TRUE(IntersectRect(&inside, &three, &work) && EqualRect(&inside, &three)) << rectText(three);
}

}  // namespace
