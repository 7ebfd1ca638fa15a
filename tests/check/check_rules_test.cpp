// The rules, one planted violation at a time: each fixture is a clean window
// with one component (or pair) that breaks exactly one rule, and the check of
// its tree must give that one finding and nothing else. Then a window full of
// near misses that gives none, the recorded Swing window with its findings,
// a subtree checked on its own, and the references the check takes.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <optional>
#include <string>

#include "bridge_binding.h"
#include "check_list.h"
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
    // The findings of a check as "RULE  COMPONENT: DETAIL" lines, then the
    // summary.
    std::string check(HTREEITEM start = nullptr, const CheckChoice* choice = nullptr) {
        TreeCheck result;
        int unknownBefore = sim.unknownUses();
        CheckChoice defaults = defaultCheckChoice();
        EXPECT_EQ(checkTreeItemsWith(gInspector.treeView, start, choice != nullptr ? choice : &defaults, &result), 0);
        // The walk may have asked about a null child; the check never does.
        EXPECT_EQ(sim.unknownUses(), unknownBefore);
        std::string text;
        for (const CheckRow& row : result.rows)
            text += std::string(kCheckRules[row.rule].id) + "  " + checkRowPath(&result, &row) + ": " + row.detail + "\n";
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

// Rows sorted by their paths, label by label without regard to case, a path
// before the longer ones it begins; the rows keep a table of their
// components, not a path each.
TEST_F(Check, RowsSortByPathWithoutBuildingThem) {
    const std::string button = std::string(R"("role":"push button",)") + kButtonStates;
    refreshWith(formWith("{\"name\":\"beta\"," + button + ",\"children\":[{\"name\":\"Zed\"," + button +
                         "}]},{\"name\":\"Alpha\"," + button + "},{\"name\":\"alpha2\"," + button + "}," +
                         "{\"name\":\"Beta\",\"role\":\"check box\",\"actions\":[\"toggle\"]," + kButtonStates +
                         ",\"bounds\":[0,0,0,5]}"));
    TreeCheck result;
    ASSERT_EQ(checkTreeItems(gInspector.treeView, nullptr, &result), 0);
    CheckListView view;
    resetCheckOrder(&view, &result);
    std::string sorted;
    for (bool descending : {false, true}) {
        sortCheckRows(&view, kColumnPath, descending);
        for (int row : view.order)
            sorted += std::string(kCheckRules[result.rows[row].rule].id) + "  " +
                      checkRowPath(&result, &result.rows[row]) + "\n";
        sorted += "--\n";
    }
    EXPECT_EQ(sorted,
              "action-missing  Form [frame] / Alpha [push button]\n"
              "action-missing  Form [frame] / alpha2 [push button]\n"
              "bounds-empty  Form [frame] / Beta [check box]\n"
              "action-missing  Form [frame] / beta [push button]\n"
              "action-missing  Form [frame] / beta [push button] / Zed [push button]\n"
              "--\n"
              "action-missing  Form [frame] / beta [push button] / Zed [push button]\n"
              "action-missing  Form [frame] / beta [push button]\n"
              "bounds-empty  Form [frame] / Beta [check box]\n"
              "action-missing  Form [frame] / alpha2 [push button]\n"
              "action-missing  Form [frame] / Alpha [push button]\n"
              "--\n");
    // Only the components on the findings' paths are kept: the frame, beta,
    // Zed, Alpha, alpha2 and Beta.
    EXPECT_EQ(result.kept.size(), 6u);
}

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
    EXPECT_EQ(text.substr(start.size() + 16), ": its accessible information could not be read\n"
                                              "2 components, 1 error, 0 warnings, 0 to review\n");
    expectReferencesBalanced();
}

// One near miss for every rule, and what stock Swing does that is no fault
// of the application: nothing is found.
TEST_F(Check, NearMissesGiveNoFinding) {
    std::string children =
        // labeledBy with a target that points back; labelFor to a field that
        // never says labeledBy (JLabel.setLabelFor)
        std::string(R"({"id":"box","role":"text","text":{},"relations":[{"key":"labeledBy","targets":["cap"]}],)") +
        kButtonStates + R"(},)"
        R"({"id":"cap","name":"Caption","role":"label","relations":[{"key":"labelFor","targets":["box"]}]},)"
        R"({"name":"Name:","role":"label","relations":[{"key":"labelFor","targets":["field"]}]},)" +
        std::string(R"({"id":"field","name":"Name:","role":"text","text":{},)") + kButtonStates + R"(},)"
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
        // consistent states, roles compared whole; selected without
        // selectable and collapsed without expandable mislead no one
        R"({"name":"Tree node","role":"label","states":"enabled,showing,expandable,collapsed,selectable,selected"},)"
        R"({"name":"Row","role":"label","states":"enabled,showing,selected,collapsed"},)"
        R"({"name":"Tick","role":"check boxes","states":"enabled,showing"},)" +
        // a combo box reports expanded without expandable
        std::string(R"({"name":"Size","role":"combo box","actions":["toggle"],)"
                    R"("states":"enabled,focusable,visible,showing,expanded"},)") +
        // blank description equal to a blank name; a description equal to
        // the name (off by default); 512 characters; 300 characters of two
        // units each; a long name on a label
        R"({"name":" ","description":" "},)"
        R"({"name":"Help","description":"Help"},)"
        R"({"name":{"repeat":"b","count":512},"role":"push button","actions":["click"],)" + kButtonStates + R"(},)"
        R"({"name":{"repeat":"\ud83d\ude00","count":300},"role":"push button","actions":["click"],)" +
        kButtonStates + R"(},)"
        R"({"name":{"repeat":"c","count":600},"role":"label"},)"
        // overlapping the parent by one pixel is enough; a panel of no width
        R"({"name":"Edge","bounds":[399,299,5,5]},)"
        R"({"name":"Strut","bounds":[10,10,0,300]},)"
        // hidden or empty parents are not compared
        R"({"name":"Hidden","states":"enabled","bounds":[0,0,10,10],"children":[{"name":"Inside","bounds":[900,900,5,5]}]},)"
        // duplicates that are not focusable, or in different parents
        R"({"name":"Same","role":"label"},{"name":"Same","role":"label"},)"
        R"({"name":"Twin","children":[{"name":"Kid","states":"focusable,showing"}]},)"
        R"({"name":"Twin2","children":[{"name":"Kid","states":"focusable,showing"}]},)" +
        // a grouped radio button
        std::string(R"({"name":"Large","role":"radio button","actions":["click"],)"
                    R"("relations":[{"key":"memberOf","targets":["cap"]}],)") +
        kButtonStates + "},"
        // a label for a slider; generic roles that take no focus; buttons
        // named by a letter, a digit or a word
        R"({"name":"Volume","role":"label","relations":[{"key":"labelFor","targets":["vol"]}]},)" +
        std::string(R"({"id":"vol","name":"Volume","role":"slider","value":{"current":"1"},)") + kButtonStates +
        R"(},)"
        R"({"name":"Art","role":"swing component","states":"enabled,visible,showing"},)"
        R"({"name":"Board","role":"canvas","states":"enabled,visible,showing"},)"
        R"({"name":"B","role":"push button","actions":["click"],)" + kButtonStates + R"(},)"
        R"({"name":"7","role":"push button","actions":["click"],)" + kButtonStates + R"(},)"
        R"({"name":"Xa","role":"push button","actions":["click"],)" + kButtonStates + R"(},)"
        // a label for a progress bar; a label named "X" is not a command
        R"({"name":"In stock:","role":"label","relations":[{"key":"labelFor","targets":["stock"]}]},)"
        R"({"id":"stock","name":"In stock:","role":"progress bar","value":{"current":"60"}},)"
        R"({"name":"X","role":"label"})";
    refreshWith(formWith(children));
    EXPECT_EQ(check(), "42 components, 0 errors, 0 warnings, 0 to review\n");
    expectReferencesBalanced();
}

// A table's, list's and tree's items are drawn by renderers: nameless
// check-box cells without actions, rows selected but not selectable, tree
// rows below their parent row and collapsed without expandable, repeated
// data. A page tab needs no action and holds its content below its header;
// a named spinbox or combo box names the field inside it; a header entry
// of no height is no control.
TEST_F(Check, ItemsTabsAndEditorsAsSwingReportsThem) {
    const std::string cell = R"("states":"enabled,focusable,visible,showing,selected,transient")";
    std::string children =
        std::string(R"({"name":"Orders","role":"table","bounds":[0,0,200,100],)") + kButtonStates + R"(,"children":[)"
        R"({"role":"check box",)" + cell + R"(,"bounds":[0,0,20,10]},)"
        R"({"name":"no","role":"label",)" + cell + R"(,"bounds":[20,0,20,10]},)"
        R"({"name":"no","role":"label",)" + cell + R"(,"bounds":[40,0,20,10]}]},)"
        R"({"name":"Files","role":"tree","bounds":[0,100,200,100],)" + kButtonStates + R"(,"children":[)"
        R"({"name":"Root","role":"label","states":"enabled,showing,expandable,expanded","bounds":[0,100,50,10],)"
        R"("children":[{"name":"Leaf","role":"label","states":"enabled,focusable,showing,collapsed","bounds":[10,110,50,10]},)"
        R"({"name":"Leaf","role":"label","states":"enabled,focusable,showing,collapsed","bounds":[10,120,50,10]}]}]},)"
        R"({"name":"Colours","role":"list","bounds":[200,0,100,100],)" + kButtonStates + R"(,"children":[)"
        R"({"role":"label","states":"enabled,focusable,visible,showing,selected","bounds":[200,0,100,0]}]},)"
        R"({"name":"Pages","role":"page tab list","bounds":[0,200,300,100],"children":[)"
        R"({"name":"General","role":"page tab",)" + kButtonStates + R"(,"bounds":[0,200,60,20],"children":[)"
        R"({"name":"Body","bounds":[0,220,300,80],"children":[{"name":"OK","role":"push button","actions":["click"],)"
        R"("bounds":[10,230,60,20],)" + kButtonStates + R"(}]}]},)"
        R"({"name":"Advanced","role":"page tab",)" + kButtonStates + R"(,"bounds":[60,200,60,20]}]},)"
        R"({"name":"Copies","role":"spinbox","value":{"current":"1"},)" + kButtonStates + R"(,"children":[)"
        R"({"role":"panel","children":[{"role":"text","text":{},)" + kButtonStates + R"(}]}]},)"
        R"({"name":"Size","role":"combo box","actions":["toggle"],)" + kButtonStates + R"(,"children":[)"
        R"({"role":"text","text":{},)" + kButtonStates + R"(}]},)"
        R"({"name":"Header","children":[{"name":"Planet","role":"label","bounds":[0,0,80,0]}]})";
    refreshWith(formWith(children));
    EXPECT_EQ(check(), "23 components, 0 errors, 0 warnings, 0 to review\n");
    expectReferencesBalanced();
}

// A choice of rules: a rule that is off by default runs when chosen, a
// default one can be left out, and components that are visible but not
// showing are looked at for names, actions and roles when asked for.
TEST_F(Check, ChoiceOfRulesAndHiddenComponents) {
    std::string children =
        R"({"name":"Help","description":"Help"},)"
        R"({"name":"Other tab","states":"enabled,visible","children":[)"
        R"({"role":"list","states":"enabled,focusable,visible"},)"
        R"({"name":"Go","role":"push button","states":"enabled,focusable,visible"},)"
        R"({"name":"Dial","role":"awt component","states":"enabled,focusable,visible"},)"
        R"({"name":"Tip","role":"label","states":"enabled,visible,focused"}]})";
    refreshWith(formWith(children));
    EXPECT_EQ(check(), "state-conflict  Form [frame] / Other tab [panel] / Tip [label]: focused but not focusable\n"
                       "7 components, 1 error, 0 warnings, 0 to review\n");
    struct Case {
        const char* what;
        CheckChoice choice;
        std::string findings;
    } cases[] = {
        {"default rules with hidden components", {defaultCheckRules(), true},
         "name-missing  Form [frame] / Other tab [panel] /  [list]: focusable and visible (not showing), without a "
         "name or a labeledBy target\n"
         "action-missing  Form [frame] / Other tab [panel] / Go [push button]: no accessible action\n"
         "role-generic  Form [frame] / Other tab [panel] / Dial [awt component]: focusable, with a generic role\n"
         "state-conflict  Form [frame] / Other tab [panel] / Tip [label]: focused but not focusable\n"
         "7 components, 3 errors, 1 warning, 0 to review\n"},
        {"only a rule that is off by default", {1u << kRuleNameEqualsDescription, false},
         "name-equals-description  Form [frame] / Help [panel]: the description is the name again\n"
         "7 components, 0 errors, 1 warning, 0 to review\n"},
        {"the default rules but one, with hidden components",
         {defaultCheckRules() & ~(1u << kRuleStateConflict) & ~(1u << kRuleActionMissing), true},
         "name-missing  Form [frame] / Other tab [panel] /  [list]: focusable and visible (not showing), without a "
         "name or a labeledBy target\n"
         "role-generic  Form [frame] / Other tab [panel] / Dial [awt component]: focusable, with a generic role\n"
         "7 components, 1 error, 1 warning, 0 to review\n"},
        {"no rule at all", {0, true}, "7 components, 0 errors, 0 warnings, 0 to review\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(nullptr, &c.choice), c.findings);
    }
    expectReferencesBalanced();
}

// The recorded Swing window is well built: nothing to fix. With defects
// planted, each gives its finding.
TEST_F(Check, RecordedSwingWindow) {
    std::string fixture = *ts::readFile(ts::simDir() + L"\\fixtures\\recorded-window.json");
    refreshWith(fixture);
    EXPECT_EQ(check(), "83 components, 0 errors, 0 warnings, 0 to review\n");
    expectReferencesBalanced();

    refreshWith(withPlantedDefects(fixture));
    const std::string buttons =
        "Halvane Recorded Window [frame] /  [root pane] /  [layered pane] /  [panel] /  [panel]";
    const std::string panel = "Halvane Recorded Window [frame] /  [root pane] /  [layered pane] /  [panel]";
    EXPECT_EQ(check(), "name-not-descriptive  " + buttons + " / X [push button]: named only by a symbol\n"
                       "name-missing  " + buttons + " /  [push button]: focusable, without a name or a labeledBy "
                       "target\n"
                       "name-missing  " + panel + " /  [slider]: focusable, without a name or a labeledBy target\n"
                       "83 components, 2 errors, 0 warnings, 1 to review\n");
    expectReferencesBalanced();
}

// The Swing corpus in the check window's own check, window by window: stock
// windows have nothing to fix (no error, no warning, at most one review
// finding per 20 components); the planted defects give their findings.
TEST_F(Check, SwingCorpusWindowByWindow) {
    for (const std::wstring& folder : {ts::simDir() + L"\\fixtures", ts::testDir() + L"\\corpus"}) {
        std::optional<std::string> clean = ts::readFile(folder + L"\\swing-corpus.json");
        std::optional<std::string> planted = ts::readFile(folder + L"\\swing-planted.json");
        if (!clean || !planted) {
            EXPECT_NE(folder, ts::simDir() + L"\\fixtures") << "the committed corpus is missing";
            continue;
        }
        SCOPED_TRACE(ts::narrow(folder));
        for (HWND window : windows)
            DestroyWindow(window);
        windows.clear();
        SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
        load(*clean);
        for (int number = 1; number <= 7; ++number)
            makeWindow("SunAwtFrame", number);
        SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
        long long components = 0;
        int roots = 0;
        for (HTREEITEM root = TreeView_GetRoot(gInspector.treeView); root != nullptr;
             root = TreeView_GetNextSibling(gInspector.treeView, root)) {
            ++roots;
            TreeCheck result;
            ASSERT_EQ(checkTreeItems(gInspector.treeView, root, &result), 0);
            std::string found;
            for (const CheckRow& row : result.rows)
                found += std::string(kCheckRules[row.rule].id) + "  " + checkRowPath(&result, &row) + ": " + row.detail + "\n";
            SCOPED_TRACE(found);
            EXPECT_EQ(result.findings[kCheckError], 0);
            EXPECT_EQ(result.findings[kCheckWarning], 0);
            EXPECT_LE(result.findings[kCheckReview], (result.components + 19) / 20);
            components += result.components;
        }
        EXPECT_EQ(roots, 7);
        EXPECT_GE(components, 400);
        expectReferencesBalanced();

        for (HWND window : windows)
            DestroyWindow(window);
        windows.clear();
        SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
        load(*planted);
        makeWindow("SunAwtFrame", 1);
        makeWindow("SunAwtFrame", 2);
        SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
        EXPECT_EQ(check(), corpus::plantedFindings(false));
        CheckChoice hidden = {defaultCheckRules(), true};
        EXPECT_EQ(check(nullptr, &hidden), corpus::plantedFindings(true));
        expectReferencesBalanced();
    }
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
    const std::string farFindings =
        "index-mismatch  Form [frame] / Far [panel]: index in parent 0, listed at 1\n"
        "bounds-outside-parent  Form [frame] / Far [panel]: at (500, 0, 10, 10), the parent at (0, 0, 400, 300)\n"
        "bounds-outside-parent  Form [frame] / Far [panel] / Deep [panel]: at (0, 0, 5, 5), the parent at "
        "(500, 0, 10, 10)\n";
    EXPECT_EQ(check(farItem), farFindings + "2 components, 0 errors, 1 warning, 2 to review\n");
    EXPECT_EQ(check(), "image-unnamed  Form [frame] /  [icon]: an icon without a name or description\n" + farFindings +
                           "4 components, 0 errors, 1 warning, 3 to review\n");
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
