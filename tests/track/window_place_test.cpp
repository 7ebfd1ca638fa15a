// The placement rules as plain functions of rectangles: the text a placement
// is kept as (and every malformed text refused), the main window's first
// place, what counts as reachable, fitting into a work area, beside a
// component, and cascading.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>

#include <string>

#include "settings.h"
#include "window_place.h"

namespace {

std::string text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

TEST(PlacementText, ReadBackAsWrittenAndMalformedTextRefused) {
    struct Case {
        const char* text;
        bool ok;
        const char* rect;
        bool maximized;
    };
    const Case cases[] = {
        {"100,120,600,520", true, "100,120,600,520", false},
        {"-1200,-5,-700,400,maximized", true, "-1200,-5,-700,400", true},
        {"0,0,1,1", true, "0,0,1,1", false},
        {"", false, "", false},
        {"1,2,3", false, "", false},
        {"1,2,3,4,", false, "", false},
        {"1,2,3,4,minimized", false, "", false},
        {"1,2,3,4 ", false, "", false},
        {" 1,2,3,4", false, "", false},
        {"1,,3,4", false, "", false},
        {"a,b,c,d", false, "", false},
        {"10,10,10,20", false, "", false},       // no width
        {"10,20,30,5", false, "", false},        // inverted
        {"0,0,100001,10", false, "", false},     // beyond any screen
        {"0,0,99999999999999999999,10", false, "", false},
        {"0x10,0,20,20", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Placement placement = {{7, 7, 7, 7}, false};
        ASSERT_EQ(parsePlacement(c.text, &placement), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(text(placement.rect), c.rect);
        EXPECT_EQ(placement.maximized, c.maximized);
        char written[128];
        formatPlacement(&placement, written, sizeof written);
        EXPECT_STREQ(written, c.text);
    }
    EXPECT_FALSE(parsePlacement(nullptr, nullptr));
}

TEST(PlacementRules, MainWindowStartsAtTheRightOfTheWorkArea) {
    struct Case {
        RECT work;
        const char* expected;
    };
    const Case cases[] = {
        {{0, 0, 1280, 1024}, "854,0,1280,1024"},      // a third
        {{0, 0, 800, 600}, "440,0,800,600"},          // at least 360
        {{0, 30, 3840, 2160}, "3280,30,3840,2160"},   // at most 560, below a top task bar
        {{-1024, 0, -724, 768}, "-1024,0,-724,768"},  // narrower than 360: all of it
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(defaultMainRect(c.work)), c.expected);
}

TEST(PlacementRules, ReachableOnlyWithTheTopEdgeOnAMonitor) {
    const RECT monitors[] = {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}};
    struct Case {
        RECT rect;
        int monitorCount;
        bool reachable;
    };
    const Case cases[] = {
        {{100, 100, 500, 400}, 1, true},
        {{1300, 100, 1700, 400}, 2, true},     // on the second monitor
        {{1300, 100, 1700, 400}, 1, false},    // ...which has gone
        {{5000, 5000, 5400, 5300}, 2, false},
        {{1240, 100, 1640, 400}, 1, false},    // 40 pixels of its width only
        {{1232, 100, 1632, 400}, 1, true},     // 48
        {{100, -300, 500, 10}, 1, false},      // title bar above the screen
        {{100, 1000, 500, 1300}, 1, true},     // top edge just on it
        {{100, 1010, 500, 1300}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.rect));
        EXPECT_EQ(reachable(c.rect, monitors, c.monitorCount), c.reachable);
    }
}

TEST(PlacementRules, FitIntoShrinksThenMoves) {
    const RECT work = {0, 0, 1280, 1024};
    EXPECT_EQ(text(fitInto({5000, 5000, 5400, 5300}, work)), "880,724,1280,1024");
    EXPECT_EQ(text(fitInto({-50, -20, 350, 280}, work)), "0,0,400,300");
    EXPECT_EQ(text(fitInto({100, 100, 2100, 1300}, work)), "0,0,1280,1024");
    EXPECT_EQ(text(fitInto({10, 10, 20, 20}, work)), "10,10,20,20");
}

TEST(PlacementRules, BesideTheComponentRightThenLeftElseNot) {
    const RECT work = {0, 0, 1280, 1024};
    const SIZE size = {600, 750};
    struct Case {
        RECT component;
        bool fits;
        const char* expected;
    };
    const Case cases[] = {
        {{100, 100, 500, 400}, true, "508,100,1108,850"},     // right
        {{700, 100, 1000, 400}, true, "92,100,692,850"},      // no room right: left
        {{100, 600, 500, 700}, true, "508,274,1108,1024"},    // moved up into the work area
        {{300, 100, 1000, 400}, false, ""},                   // room on neither side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.component));
        RECT out = {};
        ASSERT_EQ(besideRect(c.component, size, work, &out), c.fits);
        if (c.fits) {
            EXPECT_EQ(text(out), c.expected);
        }
    }
    RECT out = {};
    EXPECT_FALSE(besideRect({0, 0, 10, 10}, {2000, 100}, work, &out));
}

TEST(PlacementRules, CascadeStepsOffOpenWindowsAndWrapsInTheWorkArea) {
    const RECT work = {0, 0, 1280, 1024};
    const RECT wanted = {100, 100, 700, 850};
    const POINT none[1] = {};
    EXPECT_EQ(text(cascadeRect(wanted, none, 0, work)), "100,100,700,850");
    const POINT one[] = {{100, 100}};
    EXPECT_EQ(text(cascadeRect(wanted, one, 1, work)), "128,128,728,878");
    const POINT two[] = {{100, 100}, {128, 128}};
    EXPECT_EQ(text(cascadeRect(wanted, two, 2, work)), "156,156,756,906");
    // Not close enough to count.
    const POINT distant[] = {{200, 100}};
    EXPECT_EQ(text(cascadeRect(wanted, distant, 1, work)), "100,100,700,850");
    // Leaving the work area: back to its corner.
    const POINT low[] = {{600, 250}};
    EXPECT_EQ(text(cascadeRect({600, 250, 1200, 1000}, low, 1, work)), "0,0,600,750");
}

}  // namespace

namespace {

// Whatever text the registry holds: a placement is either refused or a
// rectangle with area within the limits, written back as text that reads
// as the same placement.
TEST(PlacementText, RandomTextsAreRefusedOrReadBackTheSame) {
    unsigned seed = GetTickCount();
    srand(seed);
    const char pieces[][12] = {"0", "1", "-", ",", "99999", "100000", "100001", "-7", "12", "maximized",
                               ",maximized", " ", "x", "00", "4294967296", "\t", "+3", "5,"};
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        int count = rand() % 12;
        for (int i = 0; i < count; ++i)
            text += pieces[rand() % (sizeof pieces / sizeof pieces[0])];
        Placement placement = {};
        if (!parsePlacement(text.c_str(), &placement))
            continue;
        const RECT& r = placement.rect;
        ASSERT_TRUE(r.right > r.left && r.bottom > r.top) << "seed " << seed << ": " << text;
        ASSERT_TRUE(r.left >= -100000 && r.right <= 100000 && r.top >= -100000 && r.bottom <= 100000)
            << "seed " << seed << ": " << text;
        char written[128];
        formatPlacement(&placement, written, sizeof written);
        Placement again = {};
        ASSERT_TRUE(parsePlacement(written, &again)) << "seed " << seed << ": " << text;
        ASSERT_TRUE(EqualRect(&again.rect, &placement.rect) && again.maximized == placement.maximized)
            << "seed " << seed << ": " << text;
    }
}

}  // namespace

namespace {

// The settings as the registry hands them over, whatever a user or another
// program stored there: only text values that fit are text, only DWORDs are
// flags. A key of this test's own, removed afterwards.
TEST(Settings, OnlyWellFormedValuesAreRead) {
    const char key[] = "Software\\Halvane\\arbolens-tests\\settings-logic";
    RegDeleteTreeA(HKEY_CURRENT_USER, key);
    ASSERT_TRUE(SetEnvironmentVariableA("HALVANE_ARBOLENS_SETTINGS", key));
    openSettings();
    EXPECT_STREQ(settingsKeyPath(), key);

    char text[16] = "unchanged";
    bool flag = true;
    EXPECT_FALSE(readSettingText("Main Window", text, sizeof text));  // no key yet
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(readSettingFlag("Follow Focus", &flag));
    EXPECT_TRUE(flag);

    writeSettingText("Main Window", "1,2,3,4");
    writeSettingFlag("Follow Focus", true);
    EXPECT_TRUE(readSettingText("Main Window", text, sizeof text));
    EXPECT_STREQ(text, "1,2,3,4");
    flag = false;
    EXPECT_TRUE(readSettingFlag("Follow Focus", &flag));
    EXPECT_TRUE(flag);

    // Stored by someone else: no terminator, too long, binary, a short DWORD.
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_SET_VALUE, &opened), ERROR_SUCCESS);
    RegSetValueExA(opened, "Unterminated", 0, REG_SZ, reinterpret_cast<const BYTE*>("5,6,7,8"), 7);
    RegSetValueExA(opened, "Long", 0, REG_SZ, reinterpret_cast<const BYTE*>("123456789012345678901234567890"), 31);
    RegSetValueExA(opened, "Binary", 0, REG_BINARY, reinterpret_cast<const BYTE*>("1,2,3,4"), 8);
    BYTE one = 1;
    RegSetValueExA(opened, "Short", 0, REG_BINARY, &one, 1);
    RegSetValueExA(opened, "Text flag", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    RegCloseKey(opened);
    EXPECT_TRUE(readSettingText("Unterminated", text, sizeof text));
    EXPECT_STREQ(text, "5,6,7,8");
    EXPECT_FALSE(readSettingText("Long", text, sizeof text));
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(readSettingText("Binary", text, sizeof text));
    flag = false;
    EXPECT_FALSE(readSettingFlag("Short", &flag));
    EXPECT_FALSE(readSettingFlag("Text flag", &flag));
    EXPECT_FALSE(flag);

    RegDeleteTreeA(HKEY_CURRENT_USER, key);
    SetEnvironmentVariableA("HALVANE_ARBOLENS_SETTINGS", nullptr);
}

}  // namespace
