// The tree walk through the real main window and tree view, against the
// bridge simulator: labels, nesting, error items, browser frames and empty
// shells, references, and the limits on deep and cyclic hierarchies.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "bridge_binding.h"
#include "test_support.h"
#include "info_window.h"
#include "inspector_fixture.h"
#include "failure.h"
#include "inspector_main.h"
#include "inspector_tree.h"

namespace {

// Two nodes have a childrenCount that disagrees with their list. "Ends" reports -1, so "Hidden"
// must never show; "Short" reports 2 but has one child, so asking for the second gives a null
// child. The vm number 171 is the AB of the expected error text.
const char kBasicFixture[] = R"({"windows":[{"class":"SunAwtFrame","vm":171,"root":
    {"name":"Main","role":"frame","children":[
        {"name":"Tools","role":"tool bar","children":[
            {"name":"Open","role":"push button"},{"name":"Save","role":"push button"}]},
        {"name":"","role":"label"},
        {"name":"Ends","role":"panel","childrenCount":-1,"children":[{"name":"Hidden"}]},
        {"name":"Short","role":"panel","childrenCount":2,"children":[{"name":"Only","role":"label"}]}]}}]})";

// An item with an empty name keeps the blank before its role, so the third child reads as two
// blanks of indentation, one separating blank and "[label]". The last line is the missing second
// child of "Short", shown as an item of its own with a zero context.
const char kBasicTree[] =
    "Main [frame]\n"
    "  Tools [tool bar]\n"
    "    Open [push button]\n"
    "    Save [push button]\n"
    "   [label]\n"
    "  Ends [panel]\n"
    "  Short [panel]\n"
    "    Only [label]\n"
    "    ERROR calling GetAccessibleContextInfo; vmID = AB, context = 0000000000000000\n";

using TreeWalk = InspectorTest;

// The Java window exists before the checks, so the zeros show that neither creating the main
// window nor the appearance of a Java window starts a walk.
TEST_F(TreeWalk, TreeIsEmptyAndBridgeUntouchedUntilRefresh) {
    load(kBasicFixture);
    makeWindow("SunAwtFrame", 1);
    EXPECT_EQ(SendMessageA(gInspector.treeView, TVM_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(sim.callCount("isJavaWindow"), 0);
    EXPECT_EQ(sim.referencesIssued(), 0);
}

// The number given to makeWindow is the position of a window in the fixture, counted from 1 and
// depth first. With 0 the window stands for none of them, so the simulator does not take it for a
// Java window although its class name looks like one.
TEST_F(TreeWalk, NoJavaWindowLeavesTreeEmpty) {
    load(kBasicFixture);
    makeWindow("SunAwtFrame", 0);
    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
    EXPECT_EQ(tree(), "");
}

TEST_F(TreeWalk, RefreshCommandBuildsLabelledNestedTree) {
    load(kBasicFixture);
    makeWindow("SunAwtFrame", 1);
    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
    EXPECT_EQ(tree(), kBasicTree);
    EXPECT_TRUE(recordsMatchTree());
    // The items come in display order, parents before their children: 0 Main, 1 Tools, 2 Open, 3
    // Save, 4 the unnamed label, 5 Ends, 6 Short, 7 Only, 8 the error item. The indexes used below
    // depend on this order.
    std::vector<TreeItemInfo> all = items();
    ASSERT_EQ(all.size(), 9u);
    // The item data of a tree item is the pointer to its NodeRecord, which is how the program gets
    // from an item back to its component.
    const NodeRecord* save = reinterpret_cast<const NodeRecord*>(all[3].param);
    EXPECT_STREQ(save->name, "Save");
    EXPECT_STREQ(save->role, "push button");
    EXPECT_EQ(save->vmId, 171);
    const NodeRecord* error = reinterpret_cast<const NodeRecord*>(all[8].param);
    EXPECT_EQ(error->context, 0);
    EXPECT_STREQ(error->name, "");
    // Eight components were handed out, the null child was not, and it was
    // never asked about.
    EXPECT_EQ(sim.outstandingReferences(), 8);
    EXPECT_EQ(sim.unknownUses(), 0);
    EXPECT_EQ(sim.callCount("getAccessibleContextInfo"), 8);
}

// Here the child does have a reference and only the query for its information fails, unlike the
// null child of the basic fixture. The vm number -2 must be printed as unsigned 32-bit
// hexadecimal, FFFFFFFE.
TEST_F(TreeWalk, ErrorItemShowsVmAndReferenceAndHasNoChildren) {
    load(R"({"windows":[{"vm":-2,"root":{"name":"Top","children":[
        {"name":"Broken","childrenCount":3,"results":{"getAccessibleContextInfo":0}},{"name":"Next"}]}}]})");
    makeWindow("SunAwtFrame", 1);
    refreshTree();
    std::vector<TreeItemInfo> all = items();
    ASSERT_EQ(all.size(), 3u);
    const NodeRecord* broken = reinterpret_cast<const NodeRecord*>(all[1].param);
    ASSERT_NE(broken, nullptr);
    ASSERT_NE(broken->context, 0);
    // The simulator chooses the reference at run time, so the expected text can only be put
    // together after the walk, from the record of the failed item.
    char expected[200];
    snprintf(expected, sizeof expected,
             "Top [panel]\n  ERROR calling GetAccessibleContextInfo; vmID = FFFFFFFE, context = %016llX\n"
             "  Next [panel]\n",
             static_cast<unsigned long long>(broken->context));
    EXPECT_EQ(tree(), expected);
    // Both calls are for the children of "Top". "Broken" claims three children, and asking for
    // those as well would make five calls; without its information the count must not be used.
    EXPECT_EQ(sim.callCount("getAccessibleChildFromContext"), 2);
}

// The label is listed apart from name and role because their limits differ: text cut in the record
// may still be whole in the label, and the other way round.
struct LabelCase {
    const char* what;
    const char* component;  // JSON members of the window's root
    std::string label;
    std::string name;
    std::string role;
};

TEST_F(TreeWalk, LabelsAreNameAndRoleInAnsiText) {
    // The lengths sit on the edges of the buffers. With 1015 bytes of name, the 8 bytes " [push b"
    // bring the label to exactly 1023, while the record keeps "push button" whole. A name of 1030
    // bytes is cut to 1023 and leaves the label no room for a role. The byte \x80 for the euro
    // sign holds for code page 1252, so that case depends on the ANSI code page of the machine.
    const LabelCase cases[] = {
        {"empty name", R"("name":"","role":"label")", " [label]", "", "label"},
        {"percent signs stay text", R"("name":"100% %s %n %ls","role":"text")", "100% %s %n %ls [text]",
         "100% %s %n %ls", "text"},
        {"characters outside the code page become ?, the rest stays",
         R"("name":"Caf\u00e9 \u20ac \u4f60 end","role":"r\u00f4le")", "Caf\xe9 \x80 ? end [r\xf4le]",
         "Caf\xe9 \x80 ? end", "r\xf4le"},
        {"unpaired surrogates become ?, nothing after them is lost", R"("name":"a\ud800b\udc00c","role":"r\udbff")",
         "a?b?c [r?]", "a?b?c", "r?"},
        {"label cut at 1023 bytes", R"("name":{"repeat":"a","count":1015},"role":"push button")",
         std::string(1015, 'a') + " [push b", std::string(1015, 'a'), "push button"},
        {"name at its capacity", R"("name":{"repeat":"b","count":1030},"role":"x")", std::string(1023, 'b'),
         std::string(1023, 'b'), "x"},
        {"unterminated name", R"("name":{"fill":"N"},"role":"x")", std::string(1023, 'N'),
         std::string(1023, 'N'), "x"},
        {"unterminated role: record keeps 255 bytes, label the whole role", R"("name":"n","role":{"fill":"R"})",
         "n [" + std::string(256, 'R') + "]", "n", std::string(255, 'R')},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The members of the case are spliced into the root object of a single window, so a case
        // has to be a list of JSON members without the enclosing braces.
        load(std::string(R"({"windows":[{"root":{)") + c.component + "}}]}");
        HWND window = makeWindow("SunAwtFrame", 1);
        refreshTree();
        std::vector<TreeItemInfo> all = items();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].label, c.label);
        const NodeRecord* record = reinterpret_cast<const NodeRecord*>(all[0].param);
        EXPECT_EQ(std::string(record->name), c.name);
        EXPECT_EQ(std::string(record->role), c.role);
        // Each case must leave nothing behind for the next. With its window gone, the refresh
        // below empties the tree and gives back the references of this fixture before load()
        // replaces it.
        DestroyWindow(window);
        windows.clear();
        refreshTree();
    }
}

TEST_F(TreeWalk, TwoJavaWindowsGiveTwoRootsInEnumerationOrder) {
    load(R"({"windows":[{"root":{"name":"First","role":"frame"}},{"root":{"name":"Second","role":"frame"}}]})");
    HWND first = makeWindow("SunAwtFrame", 1);
    HWND second = makeWindow("SunAwtFrame", 2);
    // The platform's order of top-level windows decides the order of roots.
    struct Order {
        // The counter `seen` advances only for these two windows, so whatever other top-level
        // windows lie between them has no influence. A position of -1 means that the window was
        // not met.
        HWND first, second;
        int firstSeen, secondSeen, seen;
    } order = {first, second, -1, -1, 0};
    // A lambda can be passed as a Windows callback only if it captures nothing, so the state
    // travels through the LPARAM. Returning TRUE keeps the enumeration going to the end.
    EnumWindows(
        [](HWND window, LPARAM extra) -> BOOL {
            Order* o = reinterpret_cast<Order*>(extra);
            if (window == o->first)
                o->firstSeen = o->seen++;
            if (window == o->second)
                o->secondSeen = o->seen++;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&order));
    refreshTree();
    // Either order is right as long as it is the one EnumWindows gave, so the expected text is
    // chosen from the positions noted above instead of from the order of creation.
    EXPECT_EQ(roots(), order.firstSeen < order.secondSeen ? "First [frame]\nSecond [frame]\n"
                                                          : "Second [frame]\nFirst [frame]\n");
    EXPECT_TRUE(recordsMatchTree());
}

// The first root has the shape that counts as an empty shell inside a browser frame, yet at top
// level it is shown. The other two windows are Java windows whose context call does not answer
// with success: 2 is refused just as 0 is, although it is not zero.
TEST_F(TreeWalk, TopLevelBlankFrameIsTakenAndWindowsNotAcceptedAreSkipped) {
    load(R"({"windows":[
        {"root":{"role":"frame"}},
        {"root":{"name":"Refused"},"results":{"getAccessibleContextFromHWND":2}},
        {"root":{"name":"Failed"},"results":{"getAccessibleContextFromHWND":0}}]})");
    makeWindow("SunAwtFrame", 1);
    makeWindow("SunAwtFrame", 2);
    makeWindow("SunAwtFrame", 3);
    refreshTree();
    EXPECT_EQ(tree(), " [frame]\n");
    // The root that came with the refused answer went back at once.
    EXPECT_EQ(sim.outstandingReferences(), 1);
}

TEST_F(TreeWalk, RefreshReplacesTreeAndReleasesThePreviousReferences) {
    load(kBasicFixture);
    makeWindow("SunAwtFrame", 1);
    // Several rounds are needed to see a leak or a double release: the references issued grow to
    // 32 while those outstanding must stay at 8 after each refresh. Zero stale uses shows that no
    // reference was used after it had been given back.
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        refreshTree();
        EXPECT_EQ(tree(), kBasicTree);
        EXPECT_EQ(sim.outstandingReferences(), heldReferences());
        EXPECT_EQ(heldReferences(), 8);
        EXPECT_EQ(sim.badReleases(), 0);
        EXPECT_EQ(sim.staleUses(), 0);
    }
    EXPECT_EQ(sim.referencesIssued(), 4 * 8);
}

// Windows inside a browser frame: a Java window is taken unless it is an
// empty shell; a shell is looked into. The frame holds Outer (its root as
// given), which holds Inner.
struct ShellCase {
    const char* what;
    const char* outerWindow;  // JSON members of the outer window
    const char* roots;        // expected root labels
};

// In the names of the shapes the number in brackets is the count of children. The first eight
// cases are passed over, and only Inner is left. Those after them each miss a shape by one
// property, so the outer window becomes a root too, with Inner still found beneath it. The last
// case is no Java window. Inner is given no role and shows the simulator's default, panel.
const ShellCase kShellCases[] = {
    {"shape 1: frame[0]", R"("root":{"role":"frame"})", "Inner [panel]\n"},
    {"shape 2: frame[1] canvas[0]", R"("root":{"role":"frame","children":[{"role":"canvas"}]})",
     "Inner [panel]\n"},
    {"shape 3: frame[1] panel[1] frame[0]",
     R"("root":{"role":"frame","children":[{"role":"panel","children":[{"role":"frame"}]}]})", "Inner [panel]\n"},
    {"shape 4: frame[1] panel[1] panel[1] frame[0]",
     R"("root":{"role":"frame","children":[{"role":"panel","children":[{"role":"panel","children":[
        {"role":"frame"}]}]}]})",
     "Inner [panel]\n"},
    {"shape 5: panel[1] frame[0]", R"("root":{"role":"panel","children":[{"role":"frame"}]})", "Inner [panel]\n"},
    {"shape 6: panel[1] panel[1] frame[0]",
     R"("root":{"role":"panel","children":[{"role":"panel","children":[{"role":"frame"}]}]})", "Inner [panel]\n"},
    {"roles compared in en_US", R"("root":{"role":"Rahmen","roleEnUS":"frame"})", "Inner [panel]\n"},
    {"no accessible context: looked into", R"("root":{"role":"frame"},"results":{"getAccessibleContextFromHWND":0})",
     "Inner [panel]\n"},
    {"frame with two children", R"("root":{"role":"frame","children":[{"role":"canvas"},{"role":"canvas"}]})",
     " [frame]\nInner [panel]\n"},
    {"frame with a description", R"("root":{"role":"frame","description":"applet"})",
     " [frame]\nInner [panel]\n"},
    {"frame with a name", R"("root":{"name":"Applet","role":"frame"})", "Applet [frame]\nInner [panel]\n"},
    {"named canvas", R"("root":{"role":"frame","children":[{"name":"c","role":"canvas"}]})",
     " [frame]\nInner [panel]\n"},
    {"canvas with a child",
     R"("root":{"role":"frame","children":[{"role":"canvas","children":[{"role":"label"}]}]})",
     " [frame]\nInner [panel]\n"},
    {"frame panel canvas is no shape",
     R"("root":{"role":"frame","children":[{"role":"panel","children":[{"role":"canvas"}]}]})",
     " [frame]\nInner [panel]\n"},
    {"five levels are more than the test reads",
     R"("root":{"role":"frame","children":[{"role":"panel","children":[{"role":"panel","children":[
        {"role":"panel","children":[{"role":"frame"}]}]}]}]})",
     " [frame]\nInner [panel]\n"},
    {"three panels then a frame",
     R"("root":{"role":"panel","children":[{"role":"panel","children":[{"role":"panel","children":[
        {"role":"frame"}]}]}]})",
     " [panel]\nInner [panel]\n"},
    {"role compared case-sensitively", R"("root":{"role":"Frame"})", " [Frame]\nInner [panel]\n"},
    {"localized frame, en_US window", R"("root":{"role":"frame","roleEnUS":"window"})",
     " [frame]\nInner [panel]\n"},
    {"missing first child", R"("root":{"role":"frame","childrenCount":1})", " [frame]\nInner [panel]\n"},
    {"unreadable child", R"("root":{"role":"frame","children":[{"role":"canvas",
        "results":{"getAccessibleContextInfo":0}}]})",
     " [frame]\nInner [panel]\n"},
    {"negative children count", R"("root":{"role":"frame","childrenCount":-1})", " [frame]\nInner [panel]\n"},
    {"not a Java window: looked into", R"("java":false)", "Inner [panel]\n"},
};

TEST_F(TreeWalk, EmptyShellsInsideBrowserFramesAreLookedInto) {
    for (const ShellCase& c : kShellCases) {
        SCOPED_TRACE(c.what);
        // The case is wrapped in a browser frame, with Inner appended as a child of the outer
        // window. Depth first that makes the frame window 1, the outer window 2 and Inner window
        // 3, the numbers used below; the frame itself is made with 0 and so is not a Java window.
        load(std::string(R"({"windows":[{"class":"IEFrame","children":[{)") + c.outerWindow +
             R"(,"children":[{"root":{"name":"Inner"}}]}]}]})");
        HWND frame = makeWindow("IEFrame", 0);
        HWND outer = makeWindow("Java Outer", 2, frame);
        makeWindow("Java Inner", 3, outer);
        refreshTree();
        EXPECT_EQ(roots(), c.roots);
        EXPECT_TRUE(recordsMatchTree());
        // Deciding whether a window is an empty shell takes references to its root and to the
        // components below it. They all have to be given back whichever way the decision falls,
        // and a leak on any of these paths would make the two counts differ.
        EXPECT_EQ(sim.outstandingReferences(), heldReferences());
        // Destroying the frame destroys the windows inside it as well, so the whole list of
        // handles can be cleared at once.
        DestroyWindow(frame);
        windows.clear();
        refreshTree();
    }
}

struct FrameClassCase {
    const char* className;
    const char* roots;
};

// The two longer names begin with an accepted class name, so a comparison of the beginning alone
// would let them through. SunAwtFrame is looked for as a Java window of its own, but its children
// are not searched when it is not one.
TEST_F(TreeWalk, OnlyTheTwoBrowserFramesAreLookedInto) {
    const FrameClassCase cases[] = {
        {"IEFrame", "Inside [panel]\n"},
        {"MozillaUIWindowClass", "Inside [panel]\n"},
        {"IEFrame2", ""},
        {"MozillaUIWindowClassic", ""},
        {"SunAwtFrame", ""},
    };
    for (const FrameClassCase& c : cases) {
        SCOPED_TRACE(c.className);
        load(R"({"windows":[{"children":[{"root":{"name":"Inside"}}]}]})");
        HWND frame = makeWindow(c.className, 0);
        makeWindow("Java Child", 2, frame);
        refreshTree();
        EXPECT_EQ(roots(), c.roots);
        DestroyWindow(frame);
        windows.clear();
        refreshTree();
    }
}

// EnumChildWindows delivers descendants of all levels by itself. A walk that also descended from
// each window it was given would meet w2 once, w3 twice, w4 four times and w5 eight times.
TEST_F(TreeWalk, WindowNestedInPlainWindowsIsVisitedOnce) {
    load(R"({"windows":[{"class":"MozillaUIWindowClass","children":[{"children":[{"children":[{"children":[
        {"root":{"name":"Deep","children":[{"name":"Leaf"}]}}]}]}]}]}]})");
    // a, b and c are marked as the fixture's plain (non-Java) windows 2 to 4,
    // so that the call log names them; other processes of a test run may add
    // top-level windows at any moment, so only these windows are counted.
    HWND frame = makeWindow("MozillaUIWindowClass", 0);
    HWND a = makeWindow("Plain", 2, frame);
    HWND b = makeWindow("Plain", 3, a);
    HWND c = makeWindow("Plain", 4, b);
    makeWindow("Java Deep", 5, c);
    typedef int (*SetCallLog)(const char* path);
    // GetModuleHandleA finds the simulator that is already loaded and does not load another, so
    // the log is switched on in the same instance that the walk talks to. The cast through void*
    // avoids a direct conversion between unrelated function pointer types.
    auto setCallLog = reinterpret_cast<SetCallLog>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("WINDOWSTESSEL-64.dll"), "simSetCallLog")));
    ASSERT_NE(setCallLog, nullptr);
    std::string logPath = ts::narrow(ts::makeScratchDir(L"visit-once")) + "\\calls.log";
    ASSERT_EQ(setCallLog(logPath.c_str()), 0);
    refreshTree();
    setCallLog(nullptr);
    EXPECT_EQ(tree(), "Deep [panel]\n  Leaf [panel]\n");
    // A log that cannot be read becomes an empty text, so the counts below come out as 0 and the
    // test fails with a message for each window.
    std::string log = ts::readFile(ts::widen(logPath)).value_or("");
    for (const char* window : {"w2", "w3", "w4", "w5"}) {
        SCOPED_TRACE(window);
        // The closing bracket is part of the search text, so that "w2" does not also match a
        // longer number such as "w20".
        std::string call = std::string("isJavaWindow(") + window + ")";
        size_t count = 0;
        for (size_t at = log.find(call); at != std::string::npos; at = log.find(call, at + 1))
            ++count;
        EXPECT_EQ(count, 1u);
    }
    EXPECT_EQ(sim.outstandingReferences(), 2);
}

// Destroys the information windows of this thread; returns how many there were.
int closeInformationWindows() {
    // The windows are collected first and destroyed afterwards, so that the enumeration does not
    // run over a list that is changing under it.
    std::vector<HWND> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM list) -> BOOL {
            char name[32] = "";
            GetClassNameA(window, name, sizeof name);
            if (strcmp(name, "AccessInfoWin") == 0)
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    for (HWND window : found)
        DestroyWindow(window);
    return static_cast<int>(found.size());
}

TEST_F(TreeWalk, SelectionAndRightClickNameRecordsUntilTheNextRefresh) {
    load(kBasicFixture);
    makeWindow("SunAwtFrame", 1);
    refreshTree();
    std::vector<TreeItemInfo> all = items();
    ASSERT_EQ(all.size(), 9u);
    HWND treeView = gInspector.treeView;

    // The tree view notifies its parent of the new selection before SendMessageA returns, so
    // selectedNode can be checked directly, without running a message loop.
    SendMessageA(treeView, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(all[3].item));
    ASSERT_EQ(gInspector.selectedNode, reinterpret_cast<NodeRecord*>(all[3].param));
    EXPECT_STREQ(gInspector.selectedNode->name, "Save");

    // Right click over "Tools": the popup opens (a timer closes it), then the
    // item under the cursor is remembered; the selection stays.
    ShowWindow(gInspector.mainWindow, SW_SHOWNOACTIVATE);
    // The click positions are computed from the real layout, so the window needs a size that shows
    // "Tools" and still leaves blank space below the last item.
    SetWindowPos(gInspector.mainWindow, nullptr, 0, 0, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    // This expands the collapsed parents and scrolls as needed. Without it "Tools" could be hidden
    // under "Main", and the request for its rectangle would fail.
    SendMessageA(treeView, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(all[1].item));
    // TVM_GETITEMRECT takes the item handle in the rectangle it fills.
    RECT rect = {};
    HTREEITEM wanted = all[1].item;
    memcpy(&rect, &wanted, sizeof wanted);
    // TRUE asks for the rectangle of the text alone. Its middle therefore lies on the label and
    // not in the empty part of the row to the right of it.
    ASSERT_TRUE(SendMessageA(treeView, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)));
    POINT onItem = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(treeView, &onItem);

    // The timer can only fire inside the popup's own message loop: nothing
    // else dispatches messages before the notification returns.
    static bool menuWasOpen;
    // The notification carries no position, so the cursor itself has to be moved first. The flag
    // is static because the timer procedure must be a plain function and cannot capture a local
    // variable.
    auto rightClick = [&](POINT point) {
        SetCursorPos(point.x, point.y);
        menuWasOpen = false;
        // A timer without a window gets its number from the system, and KillTimer needs that
        // returned number. EndMenu closes the popup, which lets the SendMessageA below return;
        // without it the test would hang in the menu.
        UINT_PTR timer = SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR, DWORD) {
            menuWasOpen = true;
            EndMenu();
        });
        // The notification is built by hand and sent to the main window, as the tree view would do
        // it: the sender's handle, its control number 1001 and the code for a right click.
        NMHDR header = {treeView, 1001, static_cast<UINT>(NM_RCLICK)};
        SendMessageA(gInspector.mainWindow, WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&header));
        KillTimer(nullptr, timer);
        EXPECT_TRUE(menuWasOpen) << "no popup menu was tracking";
    };
    rightClick(onItem);
    ASSERT_EQ(gInspector.popupNode, reinterpret_cast<NodeRecord*>(all[1].param));
    EXPECT_STREQ(gInspector.popupNode->name, "Tools");
    EXPECT_EQ(gInspector.selectedNode, reinterpret_cast<NodeRecord*>(all[3].param));

    // Away from every item nothing is remembered, so the popup's command
    // cannot report "Tools", which this click did not touch.
    RECT client = {};
    GetClientRect(treeView, &client);
    // Five pixels in from the lower right corner lies clear of the few items at the top, as long
    // as they do not fill the height of the window.
    POINT below = {client.right - 5, client.bottom - 5};
    ClientToScreen(treeView, &below);
    rightClick(below);
    EXPECT_EQ(gInspector.popupNode, nullptr);
    EXPECT_EQ(gInspector.selectedNode, reinterpret_cast<NodeRecord*>(all[3].param));
    // The class has to be registered before the command is sent. Otherwise an information window
    // could not be created in any case, and counting none would prove nothing.
    registerInfoWindowClass(gInspector.instance);
    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10202, 0);
    EXPECT_EQ(closeInformationWindows(), 0) << "the popup's command reported a component";
    // The counterpart of the check above: the same command, after a click on "Tools", does open
    // one window, so the earlier zero came from the missing item.
    rightClick(onItem);
    EXPECT_EQ(gInspector.popupNode, reinterpret_cast<NodeRecord*>(all[1].param));
    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10202, 0);
    EXPECT_EQ(closeInformationWindows(), 1);

    // Both pointers refer to records that the refresh releases, so they must be null afterwards or
    // later commands would read records that no longer belong to an item.
    refreshTree();
    EXPECT_EQ(gInspector.selectedNode, nullptr);
    EXPECT_EQ(gInspector.popupNode, nullptr);
    ShowWindow(gInspector.mainWindow, SW_HIDE);
}

TEST_F(TreeWalk, ExitCommandPostsQuitAndSizeFitsTheTreeView) {
    load(kBasicFixture);
    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10103, 0);
    MSG message;
    bool quit = false;
    // Peeking does not block when no quit message was posted, so a failure shows as `quit` still
    // false and not as a hang. Taking WM_QUIT out of the queue also keeps it from ending a message
    // loop of a later test.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit = message.wParam == 0;
            break;
        }
        DispatchMessageA(&message);
    }
    EXPECT_TRUE(quit);
    // The message is sent by hand with a client size of 321 by 123. The tree view must take the
    // full width and the height that the status bar leaves.
    SendMessageA(gInspector.mainWindow, WM_SIZE, 0, MAKELPARAM(321, 123));
    RECT rect = {}, bar = {};
    GetWindowRect(gInspector.treeView, &rect);
    GetWindowRect(GetDlgItem(gInspector.mainWindow, 1002), &bar);
    EXPECT_EQ(rect.right - rect.left, 321);
    EXPECT_EQ(rect.bottom - rect.top, 123 - (bar.bottom - bar.top));
    // Without this, a status bar of no height would pass the check above, since 123 minus 0 is
    // consistent too.
    EXPECT_GT(bar.bottom - bar.top, 10);
    // Nothing runs after Exit: the next tests get a main window of their own.
    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
    // A walk asks about top-level windows whether or not they are Java, so a count of zero means
    // that no walk began, and not just that none was found.
    EXPECT_EQ(sim.callCount("isJavaWindow"), 0) << "a refresh ran after Exit";
    DestroyWindow(gInspector.mainWindow);
    ASSERT_NE(createMainWindow(gInspector.instance), nullptr);
}

}  // namespace

namespace {

// Creation of the main window fails (a CBT hook refuses one window class):
// runInspector returns quietly, before binding.
const char* gRefusedClass = nullptr;

// At HCBT_CREATEWND wParam is the handle of the new window, so its class can be asked for by name,
// where the class in the creation data may be an atom. A non-zero return makes the creation fail
// with a null handle. Window class names ignore case, hence _stricmp. gRefusedClass must be set
// before the hook is installed.
LRESULT CALLBACK refuseCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const CBT_CREATEWNDA* create = reinterpret_cast<const CBT_CREATEWNDA*>(lParam);
        char className[64] = {};
        GetClassNameA(reinterpret_cast<HWND>(wParam), className, sizeof className);
        (void)create;
        if (_stricmp(className, gRefusedClass) == 0)
            return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(TreeWalk, FailedWindowCreationEndsQuietlyBeforeBinding) {
    // The first case refuses the main window itself. The second lets it begin and refuses the tree
    // view inside it, so failure is covered at both levels.
    const char* const refused[] = {"arbolens", "SysTreeView32"};
    for (const char* className : refused) {
        SCOPED_TRACE(className);
        // runInspector works on the global state that the other tests share. The copy brings back
        // the fixture's main window and tree view after the run.
        InspectorState saved = gInspector;
        gRefusedClass = className;
        // A hook limited to the current thread needs no module handle when its procedure lies in
        // the same process, and it leaves windows of other threads alone.
        HHOOK hook = SetWindowsHookExA(WH_CBT, refuseCreation, nullptr, GetCurrentThreadId());
        ASSERT_NE(hook, nullptr);
        sim.resetCounters();
        runInspector(SW_HIDE);
        UnhookWindowsHookEx(hook);
        EXPECT_EQ(sim.windowsRunCount(), 0);
        // The fixture's own binding must still be in place: a run that ends this early has nothing
        // to unbind.
        EXPECT_EQ(bridgeBound, 1);
        gInspector = saved;
    }
}

// The order of start-up: InitCommonControlsEx, as this program imports it,
// is replaced by a recorder, and a CBT hook notes (and refuses) the creation
// of the main window, so that runInspector returns before binding.
void* replaceImport(const char* dll, const char* function, void* replacement) {
    BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    const IMAGE_NT_HEADERS* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (const IMAGE_IMPORT_DESCRIPTOR* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         d->Name != 0; ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), dll) != 0)
            continue;
        // The two arrays run in parallel: the first still holds the names, while the loader has
        // overwritten the second with addresses. The position of a name therefore gives the slot
        // to change, and both pointers must advance together.
        const IMAGE_THUNK_DATA* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        IMAGE_THUNK_DATA* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An entry imported by number has no name record, and treating its value as an offset
            // would read from a meaningless address.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const IMAGE_IMPORT_BY_NAME* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0)
                continue;
            // Import tables are normally read-only once a program is loaded, so the slot is made
            // writable for the one store. The second VirtualProtect needs a valid place for the
            // old protection as well, and reuses the variable.
            DWORD protection = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return previous;
        }
    }
    return nullptr;
}

// Positions are taken from one counter that starts at 0 and is raised before it is stored. The
// first event thus gets 1, and 0 is left to mean that the event never came.
struct StartupOrder {
    int events;
    int initialisedAt;     // 0: never
    DWORD initialisedClasses;
    DWORD recordSize;
    int mainWindowAt;      // 0: never
    // Kept both to pass the recorded call on and to restore the import afterwards.
    BOOL(WINAPI* realInit)(const INITCOMMONCONTROLSEX*);
};
StartupOrder gOrder;

// The call still goes to the real function, so start-up gets its control classes and its return
// value as usual while the arguments are noted.
BOOL WINAPI recordInit(const INITCOMMONCONTROLSEX* controls) {
    gOrder.initialisedAt = ++gOrder.events;
    gOrder.initialisedClasses = controls->dwICC;
    gOrder.recordSize = controls->dwSize;
    return gOrder.realInit(controls);
}

// Refusing the window right after noting it makes runInspector give up there, so it neither enters
// its message loop nor binds the bridge again.
LRESULT CALLBACK noteMainWindow(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        char className[64] = {};
        GetClassNameA(reinterpret_cast<HWND>(wParam), className, sizeof className);
        if (strcmp(className, "arbolens") == 0) {
            gOrder.mainWindowAt = ++gOrder.events;
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(TreeWalk, CommonControlsAreInitialisedBeforeTheMainWindowIsCreated) {
    InspectorState saved = gInspector;
    gOrder = {};
    gOrder.realInit = reinterpret_cast<BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*)>(
        replaceImport("comctl32.dll", "InitCommonControlsEx", reinterpret_cast<void*>(&recordInit)));
    ASSERT_NE(gOrder.realInit, nullptr) << "InitCommonControlsEx is not imported by name";
    HHOOK hook = SetWindowsHookExA(WH_CBT, noteMainWindow, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    runInspector(SW_HIDE);
    UnhookWindowsHookEx(hook);
    // The import is restored before any of the expectations, so that later tests call the real
    // function even when one of them fails.
    replaceImport("comctl32.dll", "InitCommonControlsEx", reinterpret_cast<void*>(gOrder.realInit));
    gInspector = saved;

    EXPECT_EQ(gOrder.initialisedAt, 1);
    EXPECT_EQ(gOrder.mainWindowAt, 2);
    // Compared for equality, so asking for further control classes fails too. The size expected
    // below is that of a structure of two DWORDs, 4 + 4 bytes.
    EXPECT_EQ(gOrder.initialisedClasses, static_cast<DWORD>(ICC_TREEVIEW_CLASSES));
    EXPECT_EQ(gOrder.recordSize, 8u);
}

}  // namespace

namespace {

struct ClassCase {
    const char* what;
    bool holds;
};

// The facts are gathered first and then checked as a table without stopping at the first failure,
// so one run names all the properties that are wrong.
TEST_F(TreeWalk, MainWindowClassWindowAndTreeViewAreAsRegistered) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    ASSERT_TRUE(GetClassInfoExA(gInspector.instance, "arbolens", &windowClass));
    char title[64] = {};
    GetWindowTextA(gInspector.mainWindow, title, sizeof title);
    char treeClass[64] = {};
    GetClassNameA(gInspector.treeView, treeClass, sizeof treeClass);
    LONG_PTR mainStyle = GetWindowLongPtrA(gInspector.mainWindow, GWL_STYLE);
    LONG_PTR treeStyle = GetWindowLongPtrA(gInspector.treeView, GWL_STYLE);
    // Only the presence of these bits is checked, since a control may carry further style bits of
    // its own.
    const LONG_PTR treeStyles = WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                TVS_SHOWSELALWAYS;
    // Resizing the main window resizes the tree view with it, down to the
    // status bar along the bottom.
    SetWindowPos(gInspector.mainWindow, nullptr, 0, 0, 420, 330, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    RECT client = {}, tree = {}, bar = {};
    GetClientRect(gInspector.mainWindow, &client);
    GetClientRect(gInspector.treeView, &tree);
    HWND statusBar = GetDlgItem(gInspector.mainWindow, 1002);
    GetWindowRect(statusBar, &bar);
    // A RECT has the layout of two POINTs, so both corners are converted in one call from screen
    // to client coordinates, in which the client area starts at 0,0.
    MapWindowPoints(nullptr, gInspector.mainWindow, reinterpret_cast<POINT*>(&bar), 2);
    char barClass[64] = {};
    GetClassNameA(statusBar, barClass, sizeof barClass);
    // The window edge style is masked out because the system adds it to such windows unasked. The
    // procedure can be compared by address because the class is read through the ANSI call. The
    // tree view's client rectangle starts at 0,0, so its bottom is a height, and it equals the top
    // of the bar only if the tree view begins at the upper edge.
    const ClassCase cases[] = {
        {"class styles 3", windowClass.style == 3},
        {"class procedure", windowClass.lpfnWndProc == guardedWindowProc<mainWindowProc>},
        {"no extra bytes", windowClass.cbClsExtra == 0 && windowClass.cbWndExtra == 0},
        {"white brush", windowClass.hbrBackground == static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))},
        {"arrow cursor", windowClass.hCursor == LoadCursorA(nullptr, IDC_ARROW)},
        {"application icon", windowClass.hIcon == LoadIconA(nullptr, IDI_APPLICATION)},
        {"class menu", windowClass.lpszMenuName != nullptr && strcmp(windowClass.lpszMenuName, "ARBOLENSMENU") == 0},
        {"title", strcmp(title, "arbolens") == 0},
        {"overlapped window", (mainStyle & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW},
        {"no extended style", (GetWindowLongPtrA(gInspector.mainWindow, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE) == 0},
        {"no parent", GetParent(gInspector.mainWindow) == nullptr},
        {"menu bar", GetMenu(gInspector.mainWindow) != nullptr},
        {"tree view class", strcmp(treeClass, "SysTreeView32") == 0},
        {"tree view id 1001", GetDlgCtrlID(gInspector.treeView) == 1001},
        {"tree view styles", (treeStyle & treeStyles) == treeStyles},
        {"status bar class", strcmp(barClass, "msctls_statusbar32") == 0},
        {"status bar along the bottom", bar.bottom == client.bottom && bar.right == client.right && bar.top > 0},
        {"tree view fills the rest", tree.right == client.right && tree.bottom == bar.top},
        {"popup menu loaded", gInspector.popupMenu != nullptr &&
                                  GetMenuItemID(gInspector.popupMenu, 0) == 10202},
    };
    for (const ClassCase& c : cases)
        EXPECT_TRUE(c.holds) << c.what;
}

}  // namespace

// --- The walk without a window: a sink of plain nodes, as a console checker has ---

using HeadlessWalk = InspectorTest;

// The depth counts from 1 for a root. The label is a copy, but `record` points into the walk's
// RecordStore and must not be followed once that store has been released and trimmed.
struct PlainNode {
    size_t parent;         // index + 1 of the parent node, 0 for a window's root
    int depth;
    std::string label;
    const NodeRecord* record;
    bool hadInfo;
};

struct PlainSink {
    std::vector<PlainNode> nodes;
    size_t stopAfter = SIZE_MAX;   // stop once this many nodes have come
};

// Handles are node index + 1, so that none is null.
HTREEITEM addPlainNode(void* context, HTREEITEM parent, int depth, const char* label, NodeRecord* record,
                       const ContextInfo* info) {
    PlainSink* sink = static_cast<PlainSink*>(context);
    // TVI_ROOT is a special non-null value, not a handle returned from here, so it has to be
    // translated to 0 before the parent is stored. Any other parent is already an index + 1.
    size_t parentIndex = parent == TVI_ROOT ? 0 : reinterpret_cast<size_t>(parent);
    sink->nodes.push_back({parentIndex, depth, label, record, info != nullptr});
    return reinterpret_cast<HTREEITEM>(sink->nodes.size());
}

// Because the comparison is "at least", a limit of 0 reports a full sink before the first node has
// come.
int plainSinkFull(void* context) {
    const PlainSink* sink = static_cast<const PlainSink*>(context);
    return sink->nodes.size() >= sink->stopAfter;
}

// The nodes as treeText writes a tree view: two blanks per level.
std::string plainText(const std::vector<PlainNode>& nodes) {
    std::string text;
    for (const PlainNode& node : nodes)
        text += std::string(static_cast<size_t>(node.depth - 1) * 2, ' ') + node.label + "\n";
    return text;
}

// One window has a null child, for an error item in the middle of the walk; the other hides its
// Java window below a browser frame and a plain window, so that both ways of finding a root are
// used.
const char kTwoWindowFixture[] = R"({"windows":[
    {"class":"SunAwtFrame","vm":171,"root":{"name":"Main","role":"frame","children":[
        {"name":"Tools","role":"tool bar","children":[{"name":"Open","role":"push button"}]},
        {"null":true}]}},
    {"class":"IEFrame","children":[{"class":"Shell","java":false,"children":[
        {"root":{"name":"Applet","role":"panel","children":[{"name":"Go","role":"push button"}]}}]}]}]})";

TEST_F(HeadlessWalk, WalkGivesTheTreeViewsItemsWithoutTouchingIt) {
    load(kTwoWindowFixture);
    // The newest top-level window comes first.
    HWND frame = makeWindow("IEFrame", 2);
    HWND shell = makeWindow("Shell", 3, frame);
    makeWindow("Applet", 4, shell);
    makeWindow("SunAwtFrame", 1);
    refreshTree();
    const std::string shown = tree();
    ASSERT_EQ(shown,
              "Main [frame]\n"
              "  Tools [tool bar]\n"
              "    Open [push button]\n"
              "  ERROR calling GetAccessibleContextInfo; vmID = AB, context = 0000000000000000\n"
              "Applet [panel]\n"
              "  Go [push button]\n");
    // The tree view keeps its five references throughout, so the walk's own are measured against
    // this number instead of against zero.
    int treeReferences = sim.outstandingReferences();

    PlainSink plain;
    RecordStore records = {};
    // The leading :: names the program's walk type; plain TreeWalk would also match the alias for
    // the test fixture above.
    static ::TreeWalk walk;
    // The null third member leaves out the stop function, so this walk runs to its end.
    const WalkSink sink = {&plain, addPlainNode, nullptr};
    beginWalk(&walk, &sink, &records);
    walkDesktop(&walk);
    endWalk(&walk);

    EXPECT_EQ(plainText(plain.nodes), shown);
    EXPECT_EQ(tree(), shown) << "the tree view was touched";
    ASSERT_EQ(plain.nodes.size(), 6u);
    // Parents by handle, records with their parent records, information for
    // every item but the error item.
    const size_t parents[] = {0, 1, 2, 1, 0, 5};
    for (size_t i = 0; i < plain.nodes.size(); ++i) {
        SCOPED_TRACE(plain.nodes[i].label);
        const PlainNode& node = plain.nodes[i];
        EXPECT_EQ(node.parent, parents[i]);
        ASSERT_NE(node.record, nullptr);
        EXPECT_EQ(node.record->parent, node.parent == 0 ? nullptr : plain.nodes[node.parent - 1].record);
        // Index 3 is the error item, for which there is no information to pass on.
        EXPECT_EQ(node.hadInfo, i != 3);
    }
    EXPECT_STREQ(plain.nodes[4].record->name, "Applet");
    EXPECT_EQ(records.count, 6);
    // Records are numbered in the order in which the nodes came, so the last index, 5, belongs to
    // "Go".
    EXPECT_EQ(recordAt(&records, 5), plain.nodes[5].record);
    // Its own references, on top of the tree's, until it gives them back.
    EXPECT_EQ(sim.outstandingReferences(), treeReferences + 5);
    // Releasing gives the references back to the bridge, and trimming then frees the memory. The
    // record pointers in `plain` are dead from here on.
    releaseRecords(&records);
    trimRecords(&records);
    EXPECT_EQ(records.count, 0);
    EXPECT_TRUE(records.chunks.empty());
    EXPECT_EQ(sim.outstandingReferences(), treeReferences);
}

TEST_F(HeadlessWalk, WalkStopsWhenItsSinkAsksAndHoldsOnlyWhatItShows) {
    load(kBasicFixture);
    makeWindow("SunAwtFrame", 1);
    // The limits stop the walk before the root, right after it, in the middle of the children, and
    // just before the ninth item. That last one is the error item, which holds no reference;
    // leaving it out is what lets nodes, records and references all equal the limit.
    for (size_t stopAfter : {0u, 1u, 4u, 8u}) {
        SCOPED_TRACE(stopAfter);
        PlainSink plain;
        plain.stopAfter = stopAfter;
        RecordStore records = {};
        // Being static, the same object serves all four rounds, so beginWalk has to clear whatever
        // the stopped walk before it left behind.
        static ::TreeWalk walk;
        const WalkSink sink = {&plain, addPlainNode, plainSinkFull};
        beginWalk(&walk, &sink, &records);
        walkDesktop(&walk);
        endWalk(&walk);
        EXPECT_EQ(plain.nodes.size(), stopAfter);
        std::string expected = kBasicTree;
        // Each step moves `end` just past the next line break, so the text up to it is the first
        // stopAfter lines; with 0 it stays empty.
        size_t end = 0;
        for (size_t line = 0; line < stopAfter; ++line)
            end = expected.find('\n', end) + 1;
        EXPECT_EQ(plainText(plain.nodes), expected.substr(0, end));
        // Every reference it took is held by a record of a node, or back.
        EXPECT_EQ(records.count, static_cast<int>(stopAfter));
        EXPECT_EQ(sim.outstandingReferences(), static_cast<int>(stopAfter));
        releaseRecords(&records);
        trimRecords(&records);
        // This test never refreshes the tree view, so the references counted are the walk's alone
        // and must come down to zero.
        EXPECT_EQ(sim.outstandingReferences(), 0);
        EXPECT_EQ(sim.badReleases(), 0);
    }
}
