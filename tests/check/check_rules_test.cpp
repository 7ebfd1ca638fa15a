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
#include "inspector_fixture.h"
#include "inspector_main.h"
#include "test_support.h"
#include "tree_walk.h"

namespace {

// A clean 400 x 300 frame around the planted children.
std::string formWith(const std::string& children) {
    return R"({"windows":[{"class":"SunAwtFrame","root":{"name":"Form","role":"frame",)"
           R"("states":"enabled,visible,showing","bounds":[0,0,400,300],"children":[)" +
           children + "]}}]}";
}

const char kButtonStates[] = R"("states":"enabled,focusable,visible,showing")";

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

struct PlantedCase {
    const char* what;
    std::string children;
    std::string findings;
};

const PlantedCase kPlanted[] = {
    {"button without a name", std::string(R"({"role":"push button","actions":["click"],)") + kButtonStates + "}",
     "name-missing  Form [frame] /  [push button]\n2 components, 1 errors, 0 warnings, 0 to review\n"},
    {"check box named with blanks and a tab",
     std::string(R"({"name":" \t ","role":"check box","actions":["toggle"],)") + kButtonStates + "}",
     "name-missing  Form [frame] /  \t  [check box]\n2 components, 1 errors, 0 warnings, 0 to review\n"},
    {"labeledBy relation without a target",
     std::string(R"({"role":"text","text":{},"relations":[{"key":"labeledBy","targets":[]}],)") + kButtonStates +
         "}",
     "name-missing  Form [frame] /  [text]\n2 components, 1 errors, 0 warnings, 0 to review\n"},
    {"icon without name or description", R"({"role":"icon"})",
     "image-unnamed  Form [frame] /  [icon]\n2 components, 1 errors, 0 warnings, 0 to review\n"},
    {"button without actions", std::string(R"({"name":"OK","role":"push button",)") + kButtonStates + "}",
     "action-missing  Form [frame] / OK [push button]\n2 components, 1 errors, 0 warnings, 0 to review\n"},
    {"actions read with a result other than 1",
     std::string(R"({"name":"Tab","role":"page tab","actions":["select"],"results":{"getAccessibleActions":2},)") +
         kButtonStates + "}",
     "action-missing  Form [frame] / Tab [page tab]\n2 components, 1 errors, 0 warnings, 0 to review\n"},
    {"actions that fail", std::string(R"({"name":"Go","role":"hyperlink","results":{"getAccessibleActions":0},)") +
                              kButtonStates + "}",
     "action-missing  Form [frame] / Go [hyperlink]\n2 components, 1 errors, 0 warnings, 0 to review\n"},
    {"text field without text", std::string(R"({"name":"Notes","role":"text",)") + kButtonStates + "}",
     "text-missing  Form [frame] / Notes [text]\n2 components, 1 errors, 0 warnings, 0 to review\n"},
    {"password with a text flag of 2",
     std::string(R"({"name":"PIN","role":"password text","text":{},"textFlag":2,)") + kButtonStates + "}",
     "text-missing  Form [frame] / PIN [password text]\n2 components, 1 errors, 0 warnings, 0 to review\n"},
    {"slider without a value", std::string(R"({"name":"Volume","role":"slider",)") + kButtonStates + "}",
     "value-missing  Form [frame] / Volume [slider]\n2 components, 1 errors, 0 warnings, 0 to review\n"},
    {"progress bar without a value", R"({"name":"Copying","role":"progress bar"})",
     "value-missing  Form [frame] / Copying [progress bar]\n2 components, 1 errors, 0 warnings, 0 to review\n"},
    {"focused, not focusable", R"({"name":"Hint","role":"label","states":"enabled,visible,showing,focused"})",
     "state-conflict  Form [frame] / Hint [label]\n2 components, 1 errors, 0 warnings, 0 to review\n"},
    {"selected, not selectable", R"({"name":"Row","role":"label","states":"enabled,visible,showing,selected"})",
     "state-conflict  Form [frame] / Row [label]\n2 components, 1 errors, 0 warnings, 0 to review\n"},
    {"collapsed, not expandable", R"({"name":"Node","role":"label","states":"enabled,showing, collapsed "})",
     "state-conflict  Form [frame] / Node [label]\n2 components, 1 errors, 0 warnings, 0 to review\n"},
    {"expanded and collapsed",
     R"({"name":"Both","role":"label","states":"enabled,showing,expandable,expanded,collapsed"})",
     "state-conflict  Form [frame] / Both [label]\n2 components, 1 errors, 0 warnings, 0 to review\n"},
    {"enabled button not focusable",
     R"({"name":"Next","role":"push button","actions":["click"],"states":"enabled,visible,showing"})",
     "not-focusable  Form [frame] / Next [push button]\n2 components, 0 errors, 1 warnings, 0 to review\n"},
    {"description repeats the name", R"({"name":"Help","description":"Help"})",
     "name-equals-description  Form [frame] / Help [panel]\n2 components, 0 errors, 1 warnings, 0 to review\n"},
    {"name of 513 characters", R"({"name":{"repeat":"a","count":513}})",
     "name-too-long  Form [frame] / " + std::string(513, 'a') +
         " [panel]\n2 components, 0 errors, 1 warnings, 0 to review\n"},
    {"zero width", R"({"name":"Gap","bounds":[10,10,0,20]})",
     "bounds-empty  Form [frame] / Gap [panel]\n2 components, 0 errors, 1 warnings, 0 to review\n"},
    {"negative height", R"({"name":"Fold","bounds":[10,10,20,-3]})",
     "bounds-empty  Form [frame] / Fold [panel]\n2 components, 0 errors, 1 warnings, 0 to review\n"},
    {"label for a field that does not point back",
     R"({"id":"caption","name":"Name:","role":"label","relations":[{"key":"labelFor","targets":["field"]}]},)"
     R"({"id":"field","name":"Field"})",
     "relation-unpaired  Form [frame] / Name: [label]\n3 components, 0 errors, 1 warnings, 0 to review\n"},
    {"flow that points back to another component",
     R"({"id":"one","name":"One","relations":[{"key":"flowsTo","targets":["two"]}]},)"
     R"({"id":"two","name":"Two","relations":[{"key":"flowsFrom","targets":["three"]}]},)"
     R"({"id":"three","name":"Three","relations":[{"key":"flowsTo","targets":["two"]}]})",
     "relation-unpaired  Form [frame] / One [panel]\n4 components, 0 errors, 1 warnings, 0 to review\n"},
    {"controller whose target's relations fail",
     R"({"id":"bar","name":"Bar","relations":[{"key":"controllerFor","targets":["pane"]}]},)"
     R"({"id":"pane","name":"Pane","results":{"getAccessibleRelationSet":0}})",
     "relation-unpaired  Form [frame] / Bar [panel]\n3 components, 0 errors, 1 warnings, 0 to review\n"},
    {"index in parent off by some", R"({"name":"Late","indexInParent":5})",
     "index-mismatch  Form [frame] / Late [panel]\n2 components, 0 errors, 1 warnings, 0 to review\n"},
    {"wholly outside the parent", R"({"name":"Far","bounds":[400,100,10,10]})",
     "bounds-outside-parent  Form [frame] / Far [panel]\n2 components, 0 errors, 0 warnings, 1 to review\n"},
    {"second button of the same name",
     std::string(R"({"name":"Add","role":"push button","actions":["click"],)") + kButtonStates +
         R"(},{"name":"Add","role":"push button","actions":["click"],)" + kButtonStates + "}",
     "sibling-duplicate  Form [frame] / Add [push button]\n3 components, 0 errors, 0 warnings, 1 to review\n"},
    {"radio button without a group",
     std::string(R"({"name":"Small","role":"radio button","actions":["click"],)") + kButtonStates + "}",
     "radio-ungrouped  Form [frame] / Small [radio button]\n2 components, 0 errors, 0 warnings, 1 to review\n"},
    {"two focused components",
     R"({"name":"A","states":"enabled,focusable,showing,focused"},)"
     R"({"name":"B","children":[{"name":"C","states":"enabled,focusable,showing,focused"}]})",
     "focus-multiple  Form [frame] / B [panel] / C [panel]\n4 components, 0 errors, 0 warnings, 1 to review\n"},
    {"null child", R"({"null":true})",
     "context-unreadable  Form [frame] / ERROR calling GetAccessibleContextInfo; vmID = 1, context = "
     "0000000000000000\n2 components, 1 errors, 0 warnings, 0 to review\n"},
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
    EXPECT_EQ(text.substr(start.size() + 16), "\n2 components, 1 errors, 0 warnings, 0 to review\n");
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
                          "2 components, 0 errors, 1 warnings, 2 to review\n");
    EXPECT_EQ(check(), "image-unnamed  Form [frame] /  [icon]\n"
                       "index-mismatch  Form [frame] / Far [panel]\n"
                       "bounds-outside-parent  Form [frame] / Far [panel]\n"
                       "bounds-outside-parent  Form [frame] / Far [panel] / Deep [panel]\n"
                       "4 components, 1 errors, 1 warnings, 2 to review\n");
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
