// Where the outline goes for a component's rectangle: framed from outside by
// 3 pixels, kept within the monitors that show it, and no outline at all
// for an empty rectangle or one that no monitor shows.
#include <gtest/gtest.h>

#include <windows.h>

#include <limits.h>

#include "highlight_window.h"

namespace {

// One row of the table: a component's rectangle as origin and size, and the answer expected for it
// on the two monitors below.
struct OutlineCase {
    const char* what;
    int x, y, width, height;
    bool shown;
    // Right and bottom are exclusive: x 150 with width 80 gives 150 - 3 = 147 and 150 + 80 + 3 =
    // 233. Unchecked when `shown` is false, so those rows leave it empty.
    RECT outline;
};

// Side by side, sharing the edge x = 1280, so an outline may cross from one to the other uncut.
const RECT kTwoMonitors[] = {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}};

TEST(Outline, RectangleCases) {
    // The component itself must overlap a monitor, not just its frame: x -60 with width 60 ends at
    // 0, and the 3 pixels that would reach the screen don't count. INT_MIN + INT_MAX is -1, so
    // that row also ends left of the screen.
    const OutlineCase cases[] = {
        {"inside the first monitor", 150, 200, 80, 24, true, {147, 197, 233, 227}},
        {"one pixel", 10, 10, 1, 1, true, {7, 7, 14, 14}},
        {"inside the second monitor", 1400, 100, 50, 50, true, {1397, 97, 1453, 153}},
        {"as large as the first monitor: the frame stays on it", 0, 0, 1280, 1024, true, {0, 0, 1280, 1024}},
        {"over both monitors", 1200, 10, 200, 20, true, {1197, 7, 1403, 33}},
        {"over both monitors and above them", 1200, -10, 200, 20, true, {1197, 0, 1403, 13}},
        {"partly left of the screen", -20, 300, 60, 20, true, {0, 297, 43, 323}},
        {"touching the screen's left edge from outside", -60, 300, 60, 20, false, {}},
        {"below every monitor", 100, 1024, 50, 50, false, {}},
        {"far away", 5000, 5000, 50, 20, false, {}},
        {"zero width", 150, 200, 0, 24, false, {}},
        {"zero height", 150, 200, 80, 0, false, {}},
        {"negative width", 150, 200, -80, 24, false, {}},
        {"negative height", 150, 200, 80, -24, false, {}},
        {"huge, from the far corner: no overflow", INT_MAX, INT_MAX, INT_MAX, INT_MAX, false, {}},
        {"huge, over everything", INT_MIN, INT_MIN, INT_MAX, INT_MAX, false, {}},
        {"huge, from the origin: within both monitors", 0, 0, INT_MAX, INT_MAX, true, {0, 0, 2560, 1024}},
    };
    for (const OutlineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // No expected edge is -1, so a call that returns true without filling the rectangle fails
        // below.
        RECT outline = {-1, -1, -1, -1};
        ASSERT_EQ(outlineRect(c.x, c.y, c.width, c.height, kTwoMonitors, 2, &outline), c.shown);
        if (c.shown) {
            EXPECT_EQ(outline.left, c.outline.left);
            EXPECT_EQ(outline.top, c.outline.top);
            EXPECT_EQ(outline.right, c.outline.right);
            EXPECT_EQ(outline.bottom, c.outline.bottom);
        }
    }
}

// The rectangle is a valid one, so only the empty monitor list, passed as null with count 0, can
// rule the outline out.
TEST(Outline, NoMonitorNoOutline) {
    RECT outline = {};
    EXPECT_FALSE(outlineRect(10, 10, 50, 50, nullptr, 0, &outline));
}

}  // namespace
