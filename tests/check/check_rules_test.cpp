// The rules, one planted violation at a time: each fixture is a clean window
// with one component (or pair) that breaks exactly one rule, and the check of
// its tree must give that one finding and nothing else. Then a window full of
// near misses that gives none, the recorded Swing window with its findings,
// a subtree checked on its own, and the references the check takes.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "bridge_binding.h"
#include "check_rules.h"
#include "check_tree.h"
#include "planted_cases.h"
#include "inspector_fixture.h"
#include "inspector_main.h"
#include "test_support.h"
#include "tree_walk.h"

namespace {

class Check : public InspectorTest {
protected:
    // The findings of a check as "RULE  COMPONENT" lines, then the summary.
    std::string check(HTREEITEM start = nullptr) {
        TreeCheck result;
        int unknownBefore = sim.unknownUses();
        EXPECT_EQ(checkTreeItems(gInspector.treeView, start, &result), 0);
        // The walk may have asked about a null child; the check never does.
        EXPECT_EQ(sim.unknownUses(), unknownBefore);
        std::string text;
        for (const CheckRow& row : result.rows)
            text += std::string(kCheckRules[row.rule].id) + "  " + row.component + "\n";
        char summary[160];
        checkSummaryText(result.components, result.findings, summary, sizeof summary);
        return text + summary + "\n";
    }

    // Loads the fixture into a fresh desktop: the previous case's windows go
    // and its tree gives its references back first, while their fixture is
    // still loaded.
    void refreshWith(const std::string& fixture) {
        for (HWND window : windows)
            DestroyWindow(window);
        windows.clear();
        SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
        load(fixture);
        makeWindow("SunAwtFrame", 1);
        SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
    }

    // What the bridge handed out during the check went back: only the
    // tree's own references are outstanding.
    void expectReferencesBalanced() {
        EXPECT_EQ(sim.outstandingReferences(), heldReferences());
        EXPECT_EQ(sim.badReleases(), 0);
        EXPECT_EQ(sim.staleUses(), 0);
    }
};

TEST_F(Check, EachPlantedViolationGivesItsOneFinding) {
    for (const PlantedCase& planted : kPlanted) {
        SCOPED_TRACE(planted.what);
        refreshWith(formWith(planted.children));
        EXPECT_EQ(check(), planted.findings);
        expectReferencesBalanced();
    }
}

TEST_F(Check, UnreadableContextGivesOneFindingAndNoOther) {
    // Readable at the refresh neither: an error item whose label carries
    // the reference, which is different in every run.
    refreshWith(formWith(R"({"name":"Gone","role":"push button","childrenCount":2,)"
                         R"("results":{"getAccessibleContextInfo":0}})"));
    std::string text = check();
    const std::string start =
        "context-unreadable  Form [frame] / ERROR calling GetAccessibleContextInfo; vmID = 1, context = ";
    ASSERT_EQ(text.compare(0, start.size(), start), 0) << text;
    EXPECT_EQ(text.substr(start.size() + 16), "\n2 components, 1 error, 0 warnings, 0 to review\n");
    expectReferencesBalanced();
}

// One near miss for every rule: nothing is found.
TEST_F(Check, NearMissesGiveNoFinding) {
    std::string children =
        // labeledBy with a target that points back
        std::string(R"({"id":"box","role":"text","text":{},"relations":[{"key":"labeledBy","targets":["cap"]}],)") +
        kButtonStates + R"(},)"
        R"({"id":"cap","name":"Caption","role":"label","relations":[{"key":"labelFor","targets":["box"]}]},)"
        // not showing, or not focusable (a menu item may be neither)
        R"({"role":"push button","states":"enabled,focusable,visible"},)"
        R"({"name":"Open","role":"menu item","actions":["click"],"states":"enabled,showing"},)"
        // an icon with a description; a disabled button without actions
        R"({"role":"icon","description":"Warning sign"},)"
        R"({"name":"Off","role":"toggle button","states":"focusable,showing"},)" +
        // text and value as they should be; a role that is not a text role
        std::string(R"({"name":"Entry","role":"text","text":{"content":"x"},)") + kButtonStates + R"(},)" +
        std::string(R"({"name":"Level","role":"spin box","value":{"current":"1"},)") + kButtonStates + R"(},)"
        R"({"name":"Read only","role":"label","textFlag":0},)" +
        // consistent states, roles compared whole
        R"({"name":"Tree node","role":"label","states":"enabled,showing,expandable,collapsed,selectable,selected"},)"
        R"({"name":"Tick","role":"check boxes","states":"enabled,showing"},)"
        // blank description equal to a blank name; 512 characters; 300
        // characters of two units each
        R"({"name":" ","description":" "},)"
        R"({"name":{"repeat":"b","count":512}},)"
        R"({"name":{"repeat":"\ud83d\ude00","count":300}},)"
        // overlapping the parent by one pixel is enough
        R"({"name":"Edge","bounds":[399,299,5,5]},)"
        // hidden or empty parents are not compared
        R"({"name":"Hidden","states":"enabled","bounds":[0,0,10,10],"children":[{"name":"Inside","bounds":[900,900,5,5]}]},)"
        // duplicates that are not focusable, or in different parents
        R"({"name":"Same","role":"label"},{"name":"Same","role":"label"},)"
        R"({"name":"Twin","children":[{"name":"Kid","states":"focusable,showing"}]},)"
        R"({"name":"Twin2","children":[{"name":"Kid","states":"focusable,showing"}]},)" +
        // a grouped radio button
        std::string(R"({"name":"Large","role":"radio button","actions":["click"],)"
                    R"("relations":[{"key":"memberOf","targets":["cap"]}],)") +
        kButtonStates + "}";
    refreshWith(formWith(children));
    EXPECT_EQ(check(), "25 components, 0 errors, 0 warnings, 0 to review\n");
    expectReferencesBalanced();
}

TEST_F(Check, RecordedSwingWindow) {
    load(*ts::readFile(ts::simDir() + L"\\fixtures\\recorded-window.json"));
    makeWindow("SunAwtFrame", 1);
    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
    const std::string panels = "Halvane Recorded Window [frame] /  [root pane] /  [layered pane] /  [panel]";
    const std::string table = panels + " /  [scroll pane] /  [viewport] / Planets [table]";
    const std::string header = panels + " /  [scroll pane] /  [viewport] /  [panel]";
    const std::string tree = panels + " /  [panel] /  [scroll pane] /  [viewport] / Library tree [tree] / Library [label]";
    EXPECT_EQ(check(), "relation-unpaired  " + panels + " /  [panel] / Notes: [label]\n"
                       "state-conflict  " + table + " / Earth [label]\n"
                       "state-conflict  " + table + " / 1 [label]\n"
                       "state-conflict  " + table + " / no [label]\n"
                       "sibling-duplicate  " + table + " / no [label]\n"
                       "sibling-duplicate  " + table + " / yes [label]\n"
                       "bounds-empty  " + header + " / Planet [label]\n"
                       "bounds-empty  " + header + " / Moons [label]\n"
                       "bounds-empty  " + header + " / Ringed [label]\n"
                       "bounds-outside-parent  " + tree + " / Fiction [label]\n"
                       "state-conflict  " + tree + " / Fiction [label] / Novels [label]\n"
                       "bounds-outside-parent  " + tree + " / Fiction [label] / Novels [label]\n"
                       "state-conflict  " + tree + " / Fiction [label] / Short stories [label]\n"
                       "bounds-outside-parent  " + tree + " / Fiction [label] / Short stories [label]\n"
                       "state-conflict  " + tree + " / Reference [label]\n"
                       "bounds-outside-parent  " + tree + " / Reference [label]\n"
                       "83 components, 6 errors, 4 warnings, 6 to review\n");
    expectReferencesBalanced();
}

HTREEITEM findItem(HWND treeView, const std::string& label) {
    std::vector<TreeItemInfo> all;
    readTree(treeView, &all);
    for (const TreeItemInfo& info : all) {
        if (info.label == label)
            return info.item;
    }
    return nullptr;
}

TEST_F(Check, SubtreeIsCheckedAgainstItsParentAndPlace) {
    // "Far" lies outside its parent and reports index 0 at place 1; its
    // child is outside "Far"; the findings before it are not in the subtree.
    refreshWith(formWith(R"({"role":"icon"},)"
                         R"({"name":"Far","indexInParent":0,"bounds":[500,0,10,10],"children":[)"
                         R"({"name":"Deep","bounds":[0,0,5,5]}]})"));
    HTREEITEM farItem = findItem(gInspector.treeView, "Far [panel]");
    ASSERT_NE(farItem, nullptr);
    EXPECT_EQ(check(farItem), "index-mismatch  Form [frame] / Far [panel]\n"
                          "bounds-outside-parent  Form [frame] / Far [panel]\n"
                          "bounds-outside-parent  Form [frame] / Far [panel] / Deep [panel]\n"
                          "2 components, 0 errors, 1 warning, 2 to review\n");
    EXPECT_EQ(check(), "image-unnamed  Form [frame] /  [icon]\n"
                       "index-mismatch  Form [frame] / Far [panel]\n"
                       "bounds-outside-parent  Form [frame] / Far [panel]\n"
                       "bounds-outside-parent  Form [frame] / Far [panel] / Deep [panel]\n"
                       "4 components, 1 error, 1 warning, 2 to review\n");
    expectReferencesBalanced();
}

TEST_F(Check, EveryWindowOnItsOwnAndCutMarksSkipped) {
    // Each window's focus is its own; the tree's cut mark is not a component.
    load(R"({"windows":[{"root":{"name":"One","states":"focusable,showing,focused"}},)"
         R"({"root":{"name":"Two","states":"focusable,showing,focused","children":[)"
         R"({"generate":{"shape":"chain","depth":20001}}]}}]})");
    makeWindow("SunAwtFrame", 1);
    makeWindow("SunAwtFrame", 2);
    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
    EXPECT_EQ(check(), "20001 components, 0 errors, 0 warnings, 0 to review\n");
    expectReferencesBalanced();
}

TEST(CheckText, StatesAreWholeEntries) {
    struct Case {
        const wchar_t* states;
        uint32_t bits;
    } cases[] = {
        {L"", 0},
        {L"showing", kStateShowing},
        {L" showing , focusable,\tfocused\t", kStateShowing | kStateFocusable | kStateFocused},
        {L"showingfocusable,unfocusable,Showing, focus able", 0},
        {L"enabled,,selected,selectable,expanded,collapsed,expandable",
         kStateEnabled | kStateSelected | kStateSelectable | kStateExpanded | kStateCollapsed | kStateExpandable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ts::narrow(c.states));
        EXPECT_EQ(stateBits(c.states, 256), c.bits);
    }
    // An unterminated list ends at its capacity.
    wchar_t full[7] = {L'e', L'n', L'a', L'b', L'l', L'e', L'd'};
    EXPECT_EQ(stateBits(full, 7), kStateEnabled);
    EXPECT_EQ(stateBits(full, 6), 0u);
}

TEST(CheckText, BlankLengthAndOverlap) {
    EXPECT_TRUE(isBlankText(L"", 1024));
    EXPECT_TRUE(isBlankText(L" \t  ", 1024));
    EXPECT_FALSE(isBlankText(L" \u00a0", 1024));
    EXPECT_FALSE(isBlankText(L"\n", 1024));
    EXPECT_EQ(textCharacters(L"a\U0001F600b", 1024), 3);
    EXPECT_EQ(textCharacters(L"\xD800x", 1024), 2);
    EXPECT_EQ(textCharacters(L"\xD83D", 1), 1);
    EXPECT_TRUE(rectanglesOverlap(0, 0, 10, 10, 9, 9, 10, 10));
    EXPECT_FALSE(rectanglesOverlap(0, 0, 10, 10, 10, 0, 10, 10));
    EXPECT_FALSE(rectanglesOverlap(0, 0, 10, 10, 0, -10, 10, 10));
    EXPECT_FALSE(rectanglesOverlap(2147483600, 0, 2147483647, 10, -10, 0, 5, 10));
    EXPECT_TRUE(rectanglesOverlap(-2147483647 - 1, 0, 2147483647, 10, -10, 0, 20, 10));
}

}  // namespace
