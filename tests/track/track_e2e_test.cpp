// The real arbolens.exe finding components: the outline window around the
// selection. Driven by messages from this process; the outline is read back
// with GetWindowRect and GetWindowLong.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "arbolens_session.h"

namespace {

// Starts the program on a simulated Java window, selects tree items by label and compares the
// outline window's edges, styles and visibility with a table. Both tests use this one fixture, a
// frame with five children whose bounds are x, y, width, height, and each starts its own session
// and ends it expecting exit code 0. Checks follow a selection or command directly, without
// polling, so its effect must be in place when the call returns; only the posted F5 is waited for.
const char kOutlineFixture[] = R"({"windows":[{"class":"SunAwtFrame","title":"Halvane Outline",
  "bounds":[100,100,400,300],"root":
  {"name":"Outline Frame","role":"frame","bounds":[100,100,400,300],"children":[
    {"name":"OK","role":"push button","bounds":[150,200,80,24]},
    {"name":"Empty","role":"label","bounds":[150,250,0,0]},
    {"name":"Far away","role":"label","bounds":[5000,5000,50,20]},
    {"name":"Partly off","role":"label","bounds":[-20,300,60,20]},
    {"name":"Unreadable","role":"label","bounds":[150,260,10,10],"results":{"getAccessibleContextInfo":0}}]}}]})";

struct OutlineCase {
    const char* label;
    bool shown;
    // Screen edges, not a width and height; not read when shown is false.
    RECT rect;
};

// Text lets EXPECT_EQ compare two RECTs, which have no operator==, and print both on a mismatch.
std::string rectText(const RECT& r) {
    return "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + "]";
}

// No outline window and a hidden one count the same.
bool visibleHighlight(ArbolensSession* session) {
    HWND outline = session->highlight();
    return outline != nullptr && IsWindowVisible(outline);
}

TEST(TrackOutline, SelectionIsOutlinedByAWindowThatTakesNoFocusOrClicks) {
    ArbolensSession session;
    std::string why;
    ASSERT_TRUE(session.start(kOutlineFixture, "Halvane Outline", &why)) << why;
    EXPECT_FALSE(visibleHighlight(&session));

    // Edges lie 3 pixels outside the bounds: OK at 150, 200 sized 80 by 24 gives 147, 197, 233,
    // 227. Partly off would start at -23 and is cut to 0. Each hidden case follows a shown one, so
    // a leftover outline fails.
    const OutlineCase cases[] = {
        {"OK [push button]", true, {147, 197, 233, 227}},
        {"Empty [label]", false, {}},
        {"Outline Frame [frame]", true, {97, 97, 503, 403}},
        {"Far away [label]", false, {}},
        {"Partly off [label]", true, {0, 297, 43, 323}},
        // The error item: its bounds cannot be read.
        {"ERROR", false, {}},
    };
    for (const OutlineCase& c : cases) {
        SCOPED_TRACE(c.label);
        HTREEITEM item = session.itemLabelled(c.label);
        if (item == nullptr) {
            for (const TreeItemInfo& info : session.items()) {
                // Matches on the first five characters only, so an error label with more text
                // after them is found. Any other missing label stays null and stops the test
                // below.
                if (info.label.compare(0, 5, "ERROR") == 0 && std::string(c.label) == "ERROR")
                    item = info.item;
            }
        }
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(session.select(item));
        EXPECT_EQ(visibleHighlight(&session), c.shown);
        if (!c.shown)
            continue;
        HWND outline = session.highlight();
        RECT rect = {};
        GetWindowRect(outline, &rect);
        EXPECT_EQ(rectText(rect), rectText(c.rect));
        char className[64] = "";
        GetClassNameA(outline, className, sizeof className);
        EXPECT_STREQ(className, "ArbolensHighlight");
        LONG exStyle = GetWindowLongA(outline, GWL_EXSTYLE);
        // All five bits must be set; others may be too. Layered with transparent is what lets
        // mouse input through to the window beneath.
        const LONG wanted = WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
        EXPECT_EQ(exStyle & wanted, wanted);
        EXPECT_EQ(exStyle & WS_EX_APPWINDOW, 0);
        LONG style = GetWindowLongA(outline, GWL_STYLE);
        EXPECT_NE(style & WS_POPUP, 0);
        EXPECT_EQ(style & (WS_CAPTION | WS_CHILD | WS_THICKFRAME), 0);
        EXPECT_EQ(GetWindow(outline, GW_OWNER), nullptr);
        EXPECT_NE(GetForegroundWindow(), outline);
        // The pointer over the frame reaches the window beneath it.
        POINT onFrame = {rect.left + 1, rect.top + 1};
        // One pixel in from the corner is still on the 3-pixel band, even for Partly off, whose
        // left side is cut: its top band spans 297 to 300.
        EXPECT_NE(WindowFromPoint(onFrame), outline);
    }

    // Unchecking Highlight Selection takes the outline away; checking it
    // again outlines the selection at once.
    ASSERT_TRUE(session.select(session.itemLabelled("OK [push button]")));
    EXPECT_TRUE(visibleHighlight(&session));
    ASSERT_TRUE(session.command(10301));
    EXPECT_FALSE(visibleHighlight(&session));
    // The selection moves while highlighting is off, so the outline that returns must frame this
    // item, not OK.
    ASSERT_TRUE(session.select(session.itemLabelled("Outline Frame [frame]")));
    EXPECT_FALSE(visibleHighlight(&session));
    ASSERT_TRUE(session.command(10301));
    EXPECT_TRUE(visibleHighlight(&session));
    RECT rect = {};
    GetWindowRect(session.highlight(), &rect);
    EXPECT_EQ(rectText(rect), rectText({97, 97, 503, 403}));

    // Refresh Tree: the selected component is selected again in the new
    // tree, and outlined again.
    int walked = session.simCalls("getAccessibleChildFromContext");
    ASSERT_TRUE(session.command(10101));
    // More child calls than before prove that the tree was walked again rather than left standing.
    EXPECT_GT(session.simCalls("getAccessibleChildFromContext"), walked);
    EXPECT_EQ(session.selectedLabel(), "Outline Frame [frame]");
    EXPECT_TRUE(visibleHighlight(&session));
    GetWindowRect(session.highlight(), &rect);
    EXPECT_EQ(rectText(rect), rectText({97, 97, 503, 403}));
    EXPECT_EQ(session.title(), "arbolens");
    EXPECT_EQ(session.exit(), 0);
}

// The main window's keys reach their commands: F5 is Refresh Tree.
TEST(TrackKeys, F5RefreshesTheTree) {
    ArbolensSession session;
    std::string why;
    ASSERT_TRUE(session.start(kOutlineFixture, "Halvane Outline", &why)) << why;
    ASSERT_TRUE(session.select(session.itemLabelled("OK [push button]")));
    ASSERT_EQ(session.selectedLabel(), "OK [push button]");
    int walked = session.simCalls("getAccessibleChildFromContext");
    // Posted because accelerator keys are translated in the message loop, which a sent message
    // bypasses.
    PostMessageA(session.treeView, WM_KEYDOWN, VK_F5, 0);
    PostMessageA(session.treeView, WM_KEYUP, VK_F5, 0xC0000001);
    // The rebuilt tree has the same component selected.
    EXPECT_TRUE(waitFor([&] { return session.simCalls("getAccessibleChildFromContext") > walked; }, 10000));
    EXPECT_EQ(session.selectedLabel(), "OK [push button]");
    // The frame and its five children; the unreadable one still counts, as its error item.
    EXPECT_EQ(sendTo(session.treeView, TVM_GETCOUNT, 0, 0), 6);
    EXPECT_EQ(session.exit(), 0);
}

}  // namespace
