// The sample application's windows, made in process with its own code: what
// they draw, read back as pixels at the components' bounds, and how Tab,
// Shift+Tab and clicks move the focus that the bridge simulator reads from
// the window property. The real program, followed by the real arbolens, is
// in track_follow_test.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "sample_focus.h"
#include "sample_paint.h"
#include "sample_window.h"
#include "sim_model.h"

namespace {

// Bounds are screen pixels; the window's client area shows them where they
// are. "far" has bounds that no screen shows and whose sums overflow.
const char kPixelFixture[] = R"({"windows":[{"class":"SampleAppTestFrame","title":"Sample Pixels",
  "bounds":[300,200,460,320],"root":
  {"id":"frame","name":"Sample Pixels","role":"frame","bounds":[300,200,460,320],"children":[
    {"id":"form","name":"Form","role":"panel","bounds":[310,230,440,280],"children":[
      {"id":"nameLabel","name":"Name:","role":"label","bounds":[320,240,60,20]},
      {"id":"name","name":"Name","role":"text","bounds":[390,240,150,22],"text":{"content":"Ada"}},
      {"id":"ok","name":"OK","role":"push button","bounds":[560,240,80,26]},
      {"id":"remember","name":"Remember","role":"check box","states":"enabled,focusable,visible,showing,checked",
       "bounds":[320,280,120,20]},
      {"id":"grid","name":"Grid","role":"table","bounds":[320,320,200,60],"children":[
        {"id":"a1","name":"A1","role":"label","bounds":[320,320,100,20]},
        {"id":"b1","name":"B1","role":"label","states":"enabled,visible,showing,selected",
         "bounds":[420,320,100,20]}]},
      {"id":"rows","name":"Rows","role":"tree","bounds":[540,320,180,100],"children":[
        {"id":"row","name":"Library","role":"label","states":"enabled,visible,showing,expandable,expanded",
         "bounds":[541,321,170,20]}]}]},
    {"id":"far","name":"Far","role":"label","bounds":[2147483647,-2147483648,2147483647,2147483647]}]},
  "focus":["name","ok","grid",{"null":true},"remember"]}]})";

// A bitmap of a window's client area as its procedure paints it
// (WM_PRINTCLIENT), read at screen points.
struct Snapshot {
    std::vector<uint32_t> pixels;   // top-down, 0x00RRGGBB
    int width = 0;
    int height = 0;
    POINT origin = {0, 0};          // screen position of the client area

    // CLR_INVALID outside the client area.
    COLORREF at(int x, int y) const {
        // Bounds and test points are in screen pixels while the bitmap starts at the client
        // corner, so the origin is taken off first: with an origin of (300, 200), the point (390,
        // 240) reads column 90 of row 40.
        int cx = x - origin.x;
        int cy = y - origin.y;
        if (cx < 0 || cy < 0 || cx >= width || cy >= height)
            return CLR_INVALID;
        // The bitmap keeps red in the high colour byte and a COLORREF keeps it in the low one, so
        // the channels are repacked before callers compare them with GetSysColor values.
        uint32_t p = pixels[static_cast<size_t>(cy) * width + cx];
        return RGB((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
    }
    // Pixels of the screen rectangle that differ from `background`.
    int countOtherThan(const RECT& r, COLORREF background) const {
        // Right and bottom edges are exclusive. Points outside the client area are skipped, so a
        // rectangle that lies wholly outside counts 0, just like a blank one.
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                COLORREF c = at(x, y);
                if (c != CLR_INVALID && c != background)
                    ++n;
            }
        }
        return n;
    }
};

// Has the window procedure paint into a memory bitmap instead of copying the screen, so the result
// does not depend on the window being visible or uncovered. If the bitmap cannot be created,
// pixels stays empty, which is what callers assert on.
Snapshot snapshot(HWND window) {
    Snapshot shot;
    RECT client;
    GetClientRect(window, &client);
    // The origin goes in as client point (0, 0) and comes out as the screen position of that
    // corner.
    ClientToScreen(window, &shot.origin);
    shot.width = client.right;
    shot.height = client.bottom;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.width;
    // A negative height makes the bitmap top-down, so row 0 is the top row, as at() expects.
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows need no padding, which lets the whole image be copied below as
    // one run of width times height values.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr) {
        // The bitmap that was in the device context is kept so it can be put back, because a
        // bitmap cannot be deleted while it is still selected.
        HGDIOBJ old = SelectObject(memory, bitmap);
        SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
        // GDI may batch drawing calls, so they have to be finished before the bitmap's memory is
        // read directly.
        GdiFlush();
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        // The memory behind bits belongs to the bitmap and goes away with DeleteObject, hence the
        // copy.
        shot.pixels.assign(p, p + static_cast<size_t>(shot.width) * shot.height);
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
}

// Turns a fixture's x, y, width and height into edges, with right and bottom exclusive: (560, 240,
// 80, 26) becomes left 560, top 240, right 640, bottom 266.
RECT boundsRect(int x, int y, int w, int h) {
    return RECT{x, y, x + w, y + h};
}

// Gives each test a fresh window built from kPixelFixture, with no focus property set by an
// earlier test. The helpers send messages straight to the window procedure, so no message loop is
// needed.
class SampleApp : public ::testing::Test {
protected:
    void SetUp() override {
        char error[256] = "";
        // The size less one leaves out the literal's terminating NUL, so the parser gets only the
        // JSON text.
        ASSERT_EQ(parseFixture(kPixelFixture, sizeof kPixelFixture - 1, &fixture, error, sizeof error), 0) << error;
        fixture.tag = fixtureTag(kPixelFixture, sizeof kPixelFixture - 1);
        // A failed assertion here ends SetUp and skips the test body, but googletest still calls
        // TearDown, which then hands over whatever the list holds.
        ASSERT_EQ(createSampleWindows(GetModuleHandleW(nullptr), &fixture, &windows), 1);
        window = windows[0];
        ASSERT_NE(window, nullptr);
        // Keyboard state belongs to the thread and outlasts a test, so Shift is released before
        // the test begins as well as after it.
        pressShift(false);
    }
    void TearDown() override {
        pressShift(false);
        destroySampleWindows(&fixture, &windows);
    }
    // The shift key as this thread's keyboard state has it, which is what
    // the window procedure asks while it handles a key.
    static void pressShift(bool down) {
        // The full table of 256 keys is read first and written back with only the Shift entries
        // changed, so other keys keep their state.
        BYTE keys[256];
        GetKeyboardState(keys);
        // The high bit, 0x80, marks a key as held down.
        keys[VK_SHIFT] = down ? 0x80 : 0;
        keys[VK_LSHIFT] = keys[VK_SHIFT];
        SetKeyboardState(keys);
    }
    // Sends the key instead of posting it, so the window procedure has finished by the time this
    // returns and the caller can read the focus at once. Shift is set only around the message, so
    // it cannot leak into the next step.
    void tab(bool backwards) {
        pressShift(backwards);
        SendMessageW(window, WM_KEYDOWN, VK_TAB, 1);
        pressShift(false);
    }
    void click(int screenX, int screenY) {
        POINT p = {screenX, screenY};
        // Mouse messages carry client coordinates, while the tests name points in screen pixels
        // like the fixture's bounds.
        ScreenToClient(window, &p);
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
    // Entries count from 1. GetPropA returns null when the property is absent, so 0 means that no
    // focus has been set yet.
    int focusEntry() {
        return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(window, "HalvaneSimFocus")));
    }
    // The focus frame: the corner pixel of the component and the one inside
    // it in the highlight colour.
    bool framed(const Snapshot& shot, const RECT& r) {
        // Takes the outer and the next pixel at the top left, but just the last pixel inside the
        // exclusive bottom right corner. For the OK button these are (560, 240), (561, 241) and
        // (639, 265).
        COLORREF h = GetSysColor(COLOR_HIGHLIGHT);
        return shot.at(r.left, r.top) == h && shot.at(r.left + 1, r.top + 1) == h &&
               shot.at(r.right - 1, r.bottom - 1) == h;
    }

    Fixture fixture;
    std::vector<HWND> windows;
    // The first entry of windows, kept for the helpers; null until SetUp has created it.
    HWND window = nullptr;
};

// These rectangles repeat the bounds written in kPixelFixture and have to be changed together with
// them. The tests also use their addresses to tell components apart.
const RECT kForm = boundsRect(310, 230, 440, 280);
const RECT kNameLabel = boundsRect(320, 240, 60, 20);
const RECT kName = boundsRect(390, 240, 150, 22);
const RECT kOk = boundsRect(560, 240, 80, 26);
const RECT kRemember = boundsRect(320, 280, 120, 20);
const RECT kGrid = boundsRect(320, 320, 200, 60);
const RECT kA1 = boundsRect(320, 320, 100, 20);
const RECT kB1 = boundsRect(420, 320, 100, 20);
const RECT kRow = boundsRect(541, 321, 170, 20);

TEST_F(SampleApp, ComponentsAreDrawnAtTheirBounds) {
    Snapshot shot = snapshot(window);
    // Width and height are filled in even when no bitmap could be made, so the test must stop here
    // before at() indexes an empty list.
    ASSERT_FALSE(shot.pixels.empty());
    // The expected colours are asked of the system at run time, so the test does not depend on one
    // colour scheme.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF white = GetSysColor(COLOR_WINDOW);
    // The points are chosen clear of text and neighbouring edges. The tree's point, for instance,
    // is (641, 371): the only row ends at 341 and the tree itself at 420, so nothing but its
    // background should be there.
    struct Pixel {
        const char* what;
        int x, y;
        COLORREF expected;
    } pixels[] = {
        {"the panel's outline, left edge", kForm.left, kForm.top + 20, shadow},
        {"the panel's outline, bottom edge", kForm.left + 200, kForm.bottom - 1, shadow},
        {"inside the panel, where nothing is", kForm.left + 5, kForm.top + 5, face},
        {"outside the panel", kForm.left - 3, kForm.top + 20, face},
        {"the text field's inside", kName.right - 5, kName.bottom - 5, white},
        {"the button's face", kOk.left + 5, kOk.bottom - 6, face},
        {"the table's inside under its cells", kGrid.left + 50, kGrid.bottom - 5, white},
        {"the grid line between two cells", kA1.right - 1, kA1.top + 10, shadow},
        {"the grid line under a cell", kA1.left + 60, kA1.bottom - 1, shadow},
        {"a selected cell", kB1.right - 4, kB1.top + 4, GetSysColor(COLOR_HIGHLIGHT)},
        {"the tree's inside", kRow.left + 100, kRow.bottom + 30, white},
    };
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(shot.at(p.x, p.y), p.expected) << std::hex << shot.at(p.x, p.y);
    }
    // Text where labels, cells, rows and buttons have it, nothing where they
    // have none.
    struct Ink {
        // The rectangles are inset so that outlines do not count as text. The text field holds the
        // focus at the start and its frame is at least two pixels deep, so its rectangle begins
        // three pixels in.
        const char* what;
        RECT r;
        COLORREF background;
        bool inked;
    } inks[] = {
        {"the label's name", kNameLabel, face, true},
        {"the text field's content", {kName.left + 3, kName.top + 3, kName.left + 40, kName.bottom - 3}, white, true},
        {"the button's name", {kOk.left + 20, kOk.top + 5, kOk.right - 20, kOk.bottom - 5}, face, true},
        {"a cell's name", {kA1.left + 1, kA1.top + 1, kA1.left + 40, kA1.bottom - 1}, white, true},
        {"a tree row's name", {kRow.left + 14, kRow.top + 1, kRow.left + 80, kRow.bottom - 1}, white, true},
        {"the check box's name", {kRemember.left + 20, kRemember.top, kRemember.right, kRemember.bottom}, face, true},
        {"the panel's empty right part", {kForm.right - 20, kForm.top + 5, kForm.right - 5, kForm.top + 60}, face,
         false},
    };
    for (const Ink& ink : inks) {
        SCOPED_TRACE(ink.what);
        // Text is detected by counting pixels that differ from the background, not by shape, so
        // the check holds for any font. More than five are required, so a few stray pixels do not
        // pass as a name.
        int n = shot.countOtherThan(ink.r, ink.background);
        if (ink.inked)
            EXPECT_GT(n, 5);
        else
            EXPECT_EQ(n, 0);
    }
}

TEST_F(SampleApp, TabShiftTabAndClicksMoveTheFocusShown) {
    // No property: the first entry, as the simulator reads it.
    EXPECT_EQ(focusEntry(), 0);
    // With no property set, the painting must still frame entry 1, the text field, to agree with
    // how the simulator reads the absence.
    Snapshot shot = snapshot(window);
    EXPECT_TRUE(framed(shot, kName));
    EXPECT_FALSE(framed(shot, kOk));

    // The steps run on one window, each starting from the focus the last one left, so their order
    // matters. An absent property counts as entry 1, so the first Tab gives 2, then 3, then 5
    // because entry 4 is null, then round to 1. Clicks that hit nothing focusable leave the entry
    // at 3.
    struct Step {
        const char* what;
        int key;            // 1 Tab, -1 Shift+Tab, 0 a click at x, y
        int x, y;
        int entry;          // the property afterwards
        const RECT* shown;  // the component framed afterwards
    } steps[] = {
        {"Tab", 1, 0, 0, 2, &kOk},
        {"Tab", 1, 0, 0, 3, &kGrid},
        {"Tab over the null entry", 1, 0, 0, 5, &kRemember},
        {"Tab round to the first", 1, 0, 0, 1, &kName},
        {"Shift+Tab round to the last", -1, 0, 0, 5, &kRemember},
        {"Shift+Tab over the null entry", -1, 0, 0, 3, &kGrid},
        {"a click on the button", 0, kOk.left + 10, kOk.top + 10, 2, &kOk},
        {"a click on a cell focuses its table", 0, kA1.left + 10, kA1.top + 10, 3, &kGrid},
        {"a click on a label that cannot hold the focus", 0, kNameLabel.left + 5, kNameLabel.top + 5, 3, &kGrid},
        {"a click on the empty panel", 0, kForm.right - 10, kForm.top + 10, 3, &kGrid},
        {"a click on the text field", 0, kName.left + 10, kName.top + 10, 1, &kName},
    };
    // Every focusable component is checked after each step, so a frame left behind on the old one
    // is caught as well as a missing one on the new.
    const RECT* all[] = {&kName, &kOk, &kGrid, &kRemember};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.key != 0)
            tab(step.key < 0);
        else
            click(step.x, step.y);
        EXPECT_EQ(focusEntry(), step.entry);
        shot = snapshot(window);
        // Comparing addresses is enough, since shown points at the same constants as this list.
        for (const RECT* r : all)
            EXPECT_EQ(framed(shot, *r), r == step.shown) << r->left << "," << r->top;
    }

    // Set by someone else (a test playing the program): shown at the next paint.
    SetPropA(window, "HalvaneSimFocus", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(2)));
    EXPECT_TRUE(framed(snapshot(window), kOk));
    // Past the list or on the null entry: nothing is framed, and Tab goes on
    // from there.
    SetPropA(window, "HalvaneSimFocus", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(4)));
    shot = snapshot(window);
    for (const RECT* r : all)
        EXPECT_FALSE(framed(shot, *r));
    // Entry 4 is the null one, so Tab moves from it to 5, the next entry that can be used.
    tab(false);
    EXPECT_EQ(focusEntry(), 5);
    // The list has five entries, so 9 lies past its end and Tab starts again at 1.
    SetPropA(window, "HalvaneSimFocus", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(9)));
    tab(false);
    EXPECT_EQ(focusEntry(), 1);
}

// Calls the focus functions directly on a parsed fixture, without a window, to reach values that
// keys and clicks would not easily produce.
TEST(SampleFocus, NextEntryAndEntryAtAPoint) {
    Fixture fixture;
    char error[256] = "";
    ASSERT_EQ(parseFixture(kPixelFixture, sizeof kPixelFixture - 1, &fixture, error, sizeof error), 0) << error;
    const WindowFixture* w = &fixture.windows[0];
    // The list is name 1, ok 2, grid 3, null 4, remember 5. Zero and negative entries count as the
    // first, so -3 goes forward to 2. Past the end, 9 goes forward to 1 and back to 5. From the
    // null entry 4, going back gives 3.
    struct Next {
        int from;
        bool backwards;
        int to;
    } nexts[] = {{0, false, 2}, {1, false, 2}, {3, false, 5}, {5, false, 1}, {1, true, 5}, {5, true, 3},
                 {4, true, 3},  {9, false, 1}, {9, true, 5},  {-3, false, 2}};
    for (const Next& n : nexts) {
        SCOPED_TRACE(std::to_string(n.from) + (n.backwards ? " back" : ""));
        EXPECT_EQ(nextFocusEntry(w, n.from, n.backwards), n.to);
    }
    // Cells are not in the focus list, so a point in one resolves to the table around it, entry 3,
    // while a label directly in the panel gives 0. The extreme points are compared with bounds
    // such as those of "far", whose left plus width does not fit in 32 bits.
    struct At {
        int x, y;
        int entry;
    } ats[] = {{395, 245, 1}, {330, 325, 3}, {430, 325, 3}, {325, 245, 0}, {299, 199, 0}, {0, 0, 0},
               {2147483647, 2147483647, 0}, {-2147483647 - 1, -2147483647 - 1, 0}, {600, 250, 2}};
    for (const At& a : ats) {
        SCOPED_TRACE(std::to_string(a.x) + "," + std::to_string(a.y));
        EXPECT_EQ(focusEntryAtPoint(&fixture, w, a.x, a.y), a.entry);
    }

    // Without a focus list the root alone holds the focus; a list of null
    // entries leaves Tab where it was.
    Fixture plain;
    // The first window has no focus list; the second has a list in which both entries are null.
    const char kPlain[] = R"({"windows":[{"root":{"name":"Root","bounds":[0,0,50,50],"children":[
        {"name":"Child","bounds":[10,10,5,5]}]}},
        {"root":{"name":"Other"},"focus":[{"null":true},{"null":true}]}]})";
    ASSERT_EQ(parseFixture(kPlain, sizeof kPlain - 1, &plain, error, sizeof error), 0) << error;
    EXPECT_EQ(focusEntryCount(&plain.windows[0]), 1);
    EXPECT_EQ(nextFocusEntry(&plain.windows[0], 1, false), 1);
    // The point lies in Child, but the root is the only holder of the focus, so the answer is
    // entry 1. The next point, at x 60, is outside the root's 50 pixels and gives 0.
    EXPECT_EQ(focusEntryAtPoint(&plain, &plain.windows[0], 12, 12), 1);
    EXPECT_EQ(focusEntryAtPoint(&plain, &plain.windows[0], 60, 12), 0);
    // With no usable entry to find, the search has to end and return the entry it was given, in
    // both directions.
    EXPECT_EQ(nextFocusEntry(&plain.windows[1], 2, false), 2);
    EXPECT_EQ(nextFocusEntry(&plain.windows[1], 1, true), 1);
}

// A window of 100,000 generated components paints a bounded number of them.
TEST(SampleFocus, HugeTreesPaintABoundedPart) {
    Fixture fixture;
    char error[256] = "";
    // The children are described by one generate entry, so the fixture text stays short however
    // wide the tree is.
    const char kWide[] = R"({"windows":[{"class":"SampleAppTestWide","title":"Wide","bounds":[0,0,300,200],
        "root":{"name":"Root","bounds":[0,0,300,200],"children":[
          {"generate":{"shape":"wide","width":100000}}]}}]})";
    ASSERT_EQ(parseFixture(kWide, sizeof kWide - 1, &fixture, error, sizeof error), 0) << error;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // Made from the screen's device context because a new memory context holds a monochrome
    // bitmap, and a bitmap compatible with that would be monochrome too.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 200);
    HGDIOBJ old = SelectObject(memory, bitmap);
    PaintTarget target = {memory, {0, 0}, {0, 0, 300, 200}, nullptr};
    // Painted without a window, so the count of drawn components can be checked directly. More
    // than one shows that the painting went beyond the root, and the upper limit shows that it
    // stopped long before 100,000.
    int drawn = paintComponents(&target, &fixture, &fixture.windows[0], NodeId());
    EXPECT_GT(drawn, 1);
    EXPECT_LE(drawn, kMaxPaintedComponents);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// Random fixtures of every look, bounds at the limits of int32, tables that
// claim more rows and columns than they have, focus lists with null entries:
// painting, Tab, Shift+Tab and clicks anywhere never fail, and the focus
// entry stays one that the window's list has.
TEST(SampleFocus, RandomFixturesPaintAndMoveTheFocusSafely) {
    // The seed changes from run to run to cover new fixtures, and is traced so that a failure
    // reports the one it used.
    unsigned seed = static_cast<unsigned>(GetTickCount());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Returns 0 to n - 1, so n must be positive. The literal counts passed below, 17 roles, 6
    // states and 9 edges, have to follow the arrays when those change.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* roles[] = {"frame",     "panel",      "label", "push button", "check box", "radio button",
                           "text",      "table",      "list",  "tree",        "menu bar",  "menu",
                           "slider",    "scroll bar", "icon",  "",            "Weird Role"};
    const char* states[] = {"", "enabled,focusable,visible,showing", "selected", "checked,pressed",
                            "expandable,collapsed", ",,selected,"};
    // Held as long long because both limits of int32 and the ordinary values share one type when
    // they are written into the JSON.
    const long long edges[] = {0, 1, -1, 2147483647LL, -2147483648LL, 65535, -65536, 300, 500};
    // One coordinate in three is an edge value; the rest run from 250 to 649, near the window at
    // (250, 150), so that many components can actually be seen and clicked.
    auto coordinate = [&]() { return pick(3) == 0 ? edges[pick(9)] : 250 + pick(400); };
    // One size in four is an edge value, which includes zero and negative widths and heights; the
    // others run from 0 to 299.
    auto size = [&]() { return pick(4) == 0 ? edges[pick(9)] : pick(300); };
    for (int run = 0; run < 25; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        int components = 0;
        std::string ids;
        // Builds the JSON of one component and, through itself, of its children. It is a
        // std::function because a lambda held in an auto variable could not name itself in its own
        // body. As a side effect it adds one focus entry to ids for each component.
        std::function<std::string(int)> component = [&](int depth) {
            int id = components++;
            // About one focus entry in six is null, although the component itself still exists in
            // the tree.
            std::string entry = pick(6) == 0 ? "{\"null\":true}" : "\"c" + std::to_string(id) + "\"";
            ids += (ids.empty() ? "" : ",") + entry;
            std::string json = "{\"id\":\"c" + std::to_string(id) + "\",\"name\":\"N" + std::to_string(id) +
                               "\",\"role\":\"" + roles[pick(17)] + "\",\"states\":\"" + states[pick(6)] +
                               "\",\"bounds\":[" + std::to_string(coordinate()) + "," + std::to_string(coordinate()) +
                               "," + std::to_string(size()) + "," + std::to_string(size()) + "]";
            // The current value runs from -50 to 149 and the maximum is -1, 0 or 1 against a
            // minimum of 0, so empty and reversed ranges and values outside the range all occur.
            if (pick(5) == 0)
                json += ",\"value\":{\"current\":\"" + std::to_string(pick(200) - 50) +
                        "\",\"maximum\":\"" + std::to_string(pick(3) - 1) + "\",\"minimum\":\"0\"}";
            if (pick(5) == 0)
                json += ",\"text\":{\"content\":\"line one\\nline two\"}";
            // Added whatever the role is, and the claimed counts may be negative or huge while a
            // single cell is given.
            if (pick(6) == 0)
                json += ",\"table\":{\"rows\":" + std::to_string(edges[pick(9)]) + ",\"columns\":" +
                        std::to_string(edges[pick(9)]) + ",\"cells\":[[{\"name\":\"x\"}]]}";
            // The root has depth 0 and components at depth 5 get no children. With at most four
            // children each, a tree has no more than 1 + 4 + 16 + 64 + 256 + 1024 = 1365
            // components.
            int children = depth < 5 ? pick(5) : 0;
            if (children > 0) {
                json += ",\"children\":[";
                for (int i = 0; i < children; ++i)
                    json += (i > 0 ? "," : "") +
                            (pick(10) == 0 ? std::string("{\"null\":true}") : component(depth + 1));
                json += "]";
            }
            return json + "}";
        };
        // Must run before the text below is put together, because building the tree is what fills
        // ids.
        std::string root = component(0);
        std::string fixtureText = "{\"windows\":[{\"class\":\"SampleAppTestRandom\",\"title\":\"Random\","
                                  "\"bounds\":[250,150,500,400],\"root\":" + root + ",\"focus\":[" + ids + "]}]}";
        Fixture fixture;
        char error[256] = "";
        ASSERT_EQ(parseFixture(fixtureText.data(), fixtureText.size(), &fixture, error, sizeof error), 0)
            << error << "\n" << fixtureText;
        fixture.tag = fixtureTag(fixtureText.data(), fixtureText.size());
        std::vector<HWND> windows;
        // Hidden: showing and destroying a window costs seconds under Wine.
        ASSERT_EQ(createSampleWindows(GetModuleHandleW(nullptr), &fixture, &windows, false), 1);
        HWND window = windows[0];
        int count = focusEntryCount(&fixture.windows[0]);
        for (int step = 0; step < 40; ++step) {
            // The entry before each step is kept because a step may rightly change nothing, as
            // when it only paints or a click hits no focusable component.
            int before = sampleFocusEntry(window);
            // Painting and Tab each get about a quarter of the steps, clicks the remaining half.
            int what = pick(4);
            if (what == 0) {
                ASSERT_FALSE(snapshot(window).pixels.empty());
            } else if (what == 1) {
                BYTE keys[256];
                GetKeyboardState(keys);
                // Shift is held for about half of the Tabs and cleared again after the message, so
                // it does not carry over to later steps.
                keys[VK_SHIFT] = pick(2) ? 0x80 : 0;
                SetKeyboardState(keys);
                SendMessageW(window, WM_KEYDOWN, VK_TAB, 1);
                keys[VK_SHIFT] = 0;
                SetKeyboardState(keys);
            } else {
                // The points run from -10 to 509 across and -10 to 409 down, in client
                // coordinates, so some fall just outside a window of 500 by 400 on every side.
                SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pick(520) - 10, pick(420) - 10));
            }
            int after = sampleFocusEntry(window);
            // An unchanged entry is accepted whatever it is, since the starting one may stand for
            // a null node. Once a step changes the entry, it must lie within 1 to count and name a
            // real component.
            EXPECT_TRUE(after == before || (after >= 1 && after <= count &&
                                            !isNullNode(focusEntryNode(&fixture.windows[0], after))))
                << "step " << step << ": " << before << " -> " << after << "\n" << fixtureText;
        }
        // The windows were created with a pointer to this run's fixture, so they are destroyed
        // before it goes out of scope.
        destroySampleWindows(&fixture, &windows);
    }
}

}  // namespace
