// Refresh Tree through the real main window against the bridge simulator:
// what it keeps of the tree it replaces (the selection and the expanded
// items, found again by name, role and place), the status bar's account of
// what it found, and the Panels commands greyed when they have nothing to
// act on.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "inspector_fixture.h"
#include "inspector_main.h"
#include "status_bar.h"

namespace {

// Three states of one Java window, as three fixture windows that the test
// shows in turn: the simulator's references stay valid across them. In the
// first, two unnamed panels that only their places tell apart; in the second
// the tool bar has gone and D moved before C; in the third only one panel is
// left.
const char kStates[] = R"({"windows":[
    {"class":"SunAwtFrame","root":{"name":"Main","role":"frame","children":[
        {"name":"","role":"panel","children":[{"name":"A","role":"label"},{"name":"B","role":"label"}]},
        {"name":"","role":"panel","children":[{"name":"C","role":"label"},{"name":"D","role":"label"}]},
        {"name":"Tools","role":"tool bar","children":[{"name":"Open","role":"push button"}]}]}},
    {"class":"SunAwtFrame","root":{"name":"Main","role":"frame","children":[
        {"name":"","role":"panel","children":[{"name":"A","role":"label"},{"name":"B","role":"label"}]},
        {"name":"","role":"panel","children":[{"name":"D","role":"label"},{"name":"C","role":"label"}]}]}},
    {"class":"SunAwtFrame","root":{"name":"Main","role":"frame","children":[
        {"name":"","role":"panel","children":[{"name":"A","role":"label"},{"name":"B","role":"label"}]}]}}]})";

class Refresh : public InspectorTest {
protected:
    void refresh() { SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0); }
    // Only fixture window `number` is shown.
    void show(int number) {
        for (HWND window : windows)
            DestroyWindow(window);
        windows.clear();
        makeWindow("SunAwtFrame", number);
    }

    // The tree with "+" before expanded items and "*" before the selected one.
    std::string marked() {
        std::string text;
        HTREEITEM selected = TreeView_GetSelection(gInspector.treeView);
        for (const TreeItemInfo& info : items()) {
            UINT state = TreeView_GetItemState(gInspector.treeView, info.item, TVIS_EXPANDED);
            text.append(static_cast<size_t>(info.depth) * 2, ' ');
            if (info.item == selected)
                text += '*';
            if ((state & TVIS_EXPANDED) != 0)
                text += '+';
            text += info.label + "\n";
        }
        return text;
    }
    HTREEITEM nth(int index) { return items()[static_cast<size_t>(index)].item; }
    // As the user does it: the item selected, then the "+" key.
    void expandByKey(int index) {
        TreeView_SelectItem(gInspector.treeView, nth(index));
        SendMessageA(gInspector.treeView, WM_KEYDOWN, VK_ADD, 0);
    }
    std::string status() {
        char text[512] = "";
        GetWindowTextA(GetDlgItem(gInspector.mainWindow, 1002), text, sizeof text);
        return text;
    }
};

TEST_F(Refresh, SelectionAndExpansionComeBackWhereTheComponentsStillAre) {
    load(kStates);
    show(1);
    refresh();
    expandByKey(0);  // Main
    expandByKey(4);  // the second panel
    expandByKey(7);  // Tools
    TreeView_SelectItem(gInspector.treeView, nth(6));  // D
    ASSERT_EQ(marked(),
              "+Main [frame]\n"
              "   [panel]\n"
              "    A [label]\n"
              "    B [label]\n"
              "  + [panel]\n"
              "    C [label]\n"
              "    *D [label]\n"
              "  +Tools [tool bar]\n"
              "    Open [push button]\n");

    // The same tree again: everything as it was, in new items.
    HTREEITEM oldD = nth(6);
    refresh();
    EXPECT_NE(nth(6), oldD);
    EXPECT_EQ(marked(),
              "+Main [frame]\n"
              "   [panel]\n"
              "    A [label]\n"
              "    B [label]\n"
              "  + [panel]\n"
              "    C [label]\n"
              "    *D [label]\n"
              "  +Tools [tool bar]\n"
              "    Open [push button]\n");
    EXPECT_STREQ(gInspector.selectedNode->name, "D");

    // Moved among its siblings: still found; the tool bar has gone.
    show(2);
    refresh();
    const char* moved =
        "+Main [frame]\n"
        "   [panel]\n"
        "    A [label]\n"
        "    B [label]\n"
        "  + [panel]\n"
        "    *D [label]\n"
        "    C [label]\n";
    EXPECT_EQ(marked(), moved);

    // A user's collapse is remembered too; the first panel, expanded now,
    // stays so.
    expandByKey(1);
    TreeView_SelectItem(gInspector.treeView, nth(4));
    SendMessageA(gInspector.treeView, WM_KEYDOWN, VK_SUBTRACT, 0);
    refresh();
    EXPECT_EQ(marked(),
              "+Main [frame]\n"
              "  + [panel]\n"
              "    A [label]\n"
              "    B [label]\n"
              "  * [panel]\n"
              "    D [label]\n"
              "    C [label]\n");
    TreeView_SelectItem(gInspector.treeView, nth(5));  // D
    ASSERT_STREQ(gInspector.selectedNode->name, "D");

    // Gone: nothing selected; what is left stays expanded.
    show(3);
    refresh();
    EXPECT_EQ(marked(),
              "+Main [frame]\n"
              "  + [panel]\n"
              "    A [label]\n"
              "    B [label]\n");
    EXPECT_EQ(gInspector.selectedNode, nullptr);
    EXPECT_EQ(heldReferences(), 4);
}

TEST_F(Refresh, StatusBarSaysWhatTheLastRefreshFound) {
    load(kStates);
    makeWindow("SunAwtFrame", 1);
    makeWindow("SunAwtFrame", 3);
    refresh();
    EXPECT_EQ(status(), "2 Java windows, 13 components");
    for (HWND window : windows)
        DestroyWindow(window);
    windows.clear();
    refresh();
    EXPECT_EQ(status(),
              "No Java window was found. Start a Java application with the Tessel enabled (pivotel /enable), then "
              "choose Refresh Tree.");
}

TEST(StatusText, CountsAreGroupedAndSingularForOne) {
    struct Case {
        RefreshSummary summary;
        const char* text;
    };
    const Case cases[] = {
        {{false, 0, 0}, "Choose Refresh Tree (F5) to list the Java windows and their components."},
        {{true, 0, 0},
         "No Java window was found. Start a Java application with the Tessel enabled (pivotel /enable), then choose "
         "Refresh Tree."},
        {{true, 1, 1}, "1 Java window, 1 component"},
        {{true, 3, 1204}, "3 Java windows, 1,204 components"},
        {{true, 12, 999}, "12 Java windows, 999 components"},
        {{true, 1, 1000000}, "1 Java window, 1,000,000 components"},
        {{true, 2, 100000}, "2 Java windows, 100,000 components"},
    };
    for (const Case& c : cases) {
        char text[256];
        formatRefreshStatus(&c.summary, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    // Cut to the buffer, terminated.
    RefreshSummary many = {true, 3, 1204};
    char small[8];
    formatRefreshStatus(&many, small, sizeof small);
    EXPECT_STREQ(small, "3 Java ");
}

// WM_INITMENUPOPUP greys "Display Accessibility Information" without a
// selection and "Check Accessibility" without a tree.
TEST_F(Refresh, PanelsCommandsAreGreyedWithNothingToActOn) {
    HMENU panels = GetSubMenu(GetMenu(gInspector.mainWindow), 1);
    ASSERT_NE(panels, nullptr);
    auto greyed = [&](UINT id) {
        SendMessageA(gInspector.mainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(panels), 1);
        return (GetMenuState(panels, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    EXPECT_TRUE(greyed(10201));
    EXPECT_TRUE(greyed(10203));
    load(kStates);
    makeWindow("SunAwtFrame", 1);
    refresh();
    EXPECT_TRUE(greyed(10201));
    EXPECT_FALSE(greyed(10203));
    TreeView_SelectItem(gInspector.treeView, nth(1));
    EXPECT_FALSE(greyed(10201));
    EXPECT_FALSE(greyed(10203));
}

}  // namespace
