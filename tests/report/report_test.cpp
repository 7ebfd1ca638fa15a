// The information report through the real binding and the bridge simulator:
// exact texts for a rich component and for every failure path, the buffer
// limits, counts and texts that break the bridge's promises, and the
// references the report gives back.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge_binding.h"
#include "info_report.h"
#include "report_fixture.h"
#include "test_support.h"

namespace {

// The fixture's frame holds the component under test at index 0 and a
// label "Other" at index 1.
std::string fixtureWith(const std::string& component, const std::string& topLevelKeys = "") {
    // `topLevelKeys` is pasted between the version object and "windows", so a non-empty value must
    // end in a comma, as in `"results": {"getVersionInfo": 0},`. `component` must be one whole
    // JSON object. The id "other" of the second child is what the tests name when they need an
    // existing component as a selected child, a relation target or a visible child.
    return R"({"version": {"vm": "vm", "bridgeJavaClass": "cls", "bridgeJavaDll": "dll", "bridgeWindowsDll": "win"},)" +
           topLevelKeys +
           R"( "windows": [{"root": {"id": "frame", "name": "Main Frame", "role": "frame", "children": [)" +
           component + R"(, {"id": "other", "name": "Other", "role": "label"}]}}]})";
}

// A component with nothing but its context information.
std::string plain(const std::string& extraKeys = "") {
    // `extraKeys` follows the bounds directly, so it must start with a comma. It may repeat a key
    // given here: one test passes a second "name" and "role", and expects the report to show the
    // later ones.
    return R"({"name": "Plain", "role": "label", "bounds": [0, 0, 10, 10])" + extraKeys + "}";
}

// The plain component's report, piece by piece, written from the report's
// formats.
using rt::kContextRest;
using rt::kHeading;
using rt::kNoDescendants;
using rt::kParent;
using rt::kTopLevel;
using rt::kVersion;
// These strings are initialised from top to bottom, so each piece must stand above the constants
// built from it.
const std::string kName = "\r\n    Name:  Plain";
const std::string kVirtualName = "\r\n    Virtual Name:  Plain";
// The name and virtual name lines are kept apart from the rest so that a failure case can swap one
// of them for its error line and keep the others, as the case "virtual name fails" does.
const std::string kContext = kHeading + kName + kVirtualName + kContextRest;
// The whole report of `plain()`. Cases about selections, bindings, relations, values, tables and
// text append their own section to it, because those sections come after everything the plain
// component shows.
const std::string kPlain = rt::labelReport("Plain");

// 59 characters, and 60 bytes with the terminator. It begins with a bare line feed, unlike the
// report's own lines, which begin with a carriage return and a line feed.
const char kNotice[] = "\nNot enough buffer space; remaining information truncated.\n";

// The simulator's counters around one report.
struct References {
    int outstanding;
    int badReleases;
    int staleUses;
    int unknownUses;
};

// Takes a snapshot to be compared with a later one. `outstanding` is checked against the earlier
// snapshot and not against 0, since the component a test keeps open may account for references of
// its own.
References references() {
    const rt::SimControl* sim = rt::simulator();
    return {sim->outstandingReferences(), sim->badReleases(), sim->staleUses(), sim->unknownUses()};
}

// Owns the component under test. Each test opens it through `open`, hands its `vm` and `object` to
// the report, and leaves closing to `TearDown`, so a test that stops early at a failed ASSERT
// still closes it.
class ReportTest : public testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body but still run `TearDown`, so the close
    // there also has to cope with a component that was never opened.
    void SetUp() override { ASSERT_NE(nullptr, rt::simulator()) << "bridge simulator not bound"; }
    void TearDown() override { rt::closeComponent(&component_); }

    // Loads the fixture and opens the frame's child `childIndex`.
    testing::AssertionResult open(const std::string& fixture, int childIndex = 0) {
        // Loops call `open` once per case, so the component of the previous case has to be closed
        // while its fixture is still the loaded one. On the first call this closes the empty
        // `component_`.
        rt::closeComponent(&component_);
        std::string error = rt::loadFixture(fixture);
        // Failures come back as an AssertionResult, so that `ASSERT_TRUE(open(...))` stops the
        // calling test and prints the loader's message. An ASSERT inside this helper could only
        // leave the helper itself.
        if (!error.empty())
            return testing::AssertionFailure() << "fixture: " << error;
        if (rt::openComponent(childIndex, &component_) != 0)
            return testing::AssertionFailure() << "component not found";
        return testing::AssertionSuccess();
    }

    // Zeroed from the start, because `open` and `TearDown` both pass it to `closeComponent` before
    // anything may have been opened.
    rt::Component component_ = {};
};

// ---------------------------------------------------------------------------

const char kRich[] = R"({
  "id": "rich", "name": "Rich 100% %s %n", "description": "Caf\u00e9 \u20ac \u4f60",
  "role": "push button", "roleEnUS": "push button en",
  "states": "enabled,focused", "statesEnUS": "enabled,focused en",
  "bounds": [10, 20, 100, 30], "virtualName": "Rich virtual",
  "children": [{"id": "kid1", "name": "Kid one", "role": "label"},
               {"id": "kid2", "name": "Kid two", "role": "icon"}],
  "selectedChildren": ["kid2", {"null": true}],
  "keyBindings": [{"character": "S", "modifiers": 2}, {"character": "x", "modifiers": 0}],
  "icons": [{"description": "Save icon", "height": 16, "width": 24}],
  "actions": ["click", "toggle"],
  "relations": [{"key": "labelFor", "targets": ["other"]}],
  "value": {"current": "40", "maximum": "100", "minimum": "0"},
  "table": {"rows": 1, "columns": 2,
            "cells": [[{"name": "A1", "selected": 1}, {"name": "B1"}]],
            "columnHeader": {"rows": 1, "columns": 2, "cells": [[{"name": "Col A"}, {"name": "Col B"}]]},
            "rowSelections": [0]},
  "text": {"content": "Hi there. Bye.", "caret": 3, "indexAtPoint": 0,
           "selection": {"start": 3, "end": 8, "text": "there"},
           "attributes": {"bold": 1, "italic": 0, "underline": 1, "strikethrough": 0,
                          "superscript": 0, "subscript": 1, "background": "white", "foreground": "black",
                          "fontFamily": "Dialog", "fontSize": 12, "firstLineIndent": 0.5, "leftIndent": 1,
                          "rightIndent": 0, "lineSpacing": 1.25, "spaceAbove": 0, "spaceBelow": 2,
                          "full": "bold underline"},
           "attributeRun": 7}
})";

// One constant serves both text blocks, because the fixture gives the same attributes for the
// mouse index and the caret index. The lengths are printed with six decimals, so 0.5 becomes
// 0.500000 and 1.25 becomes 1.250000. The two spaces before "not superscript" belong to the
// expected format.
const std::string kRichAttributes =
    "\r\n        Core attributes: bold, not italic, underline, not strikethrough,  not superscript, subscript"
    "\r\n        Background color:  white"
    "\r\n        Foreground color:  black"
    "\r\n        Font family:  Dialog"
    "\r\n        Font size:  12"
    "\r\n        First line indent:  0.500000"
    "\r\n        Left indent:  1.000000"
    "\r\n        Right indent:  0.000000"
    "\r\n        Line spacing:  1.250000"
    "\r\n        Space above:  0.000000"
    "\r\n        Space below:  2.000000"
    "\r\n        Full attribute string:  bold underline"
    "\r\n        Attribute run:  7";

// Some figures are derived from the fixture. Bounds [10, 20, 100, 30] are x, y, width and height
// and show as corners: 10+100=110 and 20+30=50. The caret at index 3 sits at x = 10+3*8 = 34, with
// characters 8 wide. The description is expected in one-byte text: \xE9 for the accented e, \x80
// for the euro sign and "?" for the Chinese character. The null second selection gives the error
// line for selection 1.
const std::string kRichReport =
    kVersion +
    "\r\n\r\nAccessibleContext information at mouse point [0, 0]:"
    "\r\n    Name:  Rich 100% %s %n"
    "\r\n    Virtual Name:  Rich virtual"
    "\r\n    Description:  Caf\xE9 \x80 ?"
    "\r\n    Role:  push button"
    "\r\n    Role in en_US locale:  push button en"
    "\r\n    States:  enabled,focused"
    "\r\n    States in en_US locale:  enabled,focused en"
    "\r\n    Index in parent:  0"
    "\r\n    Children count:  2"
    "\r\n    Bounding rectangle:  [10, 20, 110, 50]" +
    kTopLevel + kParent +
    "\r\n    Visible descendents count:  2"
    "\r\n    Descendent 0 name:  Kid one"
    "\r\n    Descendent 0 role:  label"
    "\r\n    Descendent 1 name:  Kid two"
    "\r\n    Descendent 1 role:  icon"
    "\r\n\r\nAccessible Selection information:"
    "\r\n    Selection count:  2"
    "\r\n    Selection 0 name: Kid two"
    "\r\n    Selection 0 role: icon"
    "\r\n    Index in parent of selection 0: 1"
    "\r\nERROR: GetAccessibleSelectionFromContext failed forselection 1"
    "\r\n\r\nAccessibleKeyBinding info:"
    "\r\n    Number of key bindings:  2"
    "\r\n    Key binding 0 character: S"
    "\r\n    Key binding 0 modifiers: 2"
    "\r\n    Key binding 1 character: x"
    "\r\n    Key binding 1 modifiers: 0"
    "\r\n\r\nAccessibleIcons info:"
    "\r\n    Number of icons:  1"
    "\r\n    Icon 0 description: Save icon"
    "\r\n    Icon 0 height: 16"
    "\r\n    Icon 0 width: 24"
    "\r\n\r\nAccessibleActions info:"
    "\r\n    Number of actions:  2"
    "\r\n    Action 0 name: click"
    "\r\n    Action 1 name: toggle"
    "\r\n\r\nAccessibleRelationSet information:"
    "\r\n    Number of relations:  1"
    "\r\n    Relation 0 key:  labelFor"
    "\r\n    Relation 0 target count:  1"
    "\r\n        Target 0 name:  Other"
    "\r\n        Target 0 role:  label"
    "\r\n\r\nAccessible Value information:"
    "\r\n    Current Value:  40"
    "\r\n    Maximum Value:  100"
    "\r\n    Minimum Value:  0"
    "\r\n\r\nAccessibleTable info:"
    "\r\n    getAccessibleTableRow:  1"
    "\r\n    getAccessibleTableColumn:  0"
    "\r\n    getAccessibleTableIndex:  7"
    "\r\n    table row count:  1"
    "\r\n    table column count:  2"
    "\r\n\r\n    AccessibleTable cell[0,0] info:"
    "\r\n    Index: 0"
    "\r\n    Row extent: 1"
    "\r\n    Column extent: 1"
    "\r\n    Is selected?: 1"
    "\r\n    Name:  A1"
    "\r\n    Role:  table cell"
    "\r\n\r\n    AccessibleTable cell[0,1] info:"
    "\r\n    Index: 1"
    "\r\n    Row extent: 1"
    "\r\n    Column extent: 1"
    "\r\n    Is selected?: 0"
    "\r\n    Name:  B1"
    "\r\n    Role:  table cell"
    "\r\n\r\nAccessibleTable column header info:"
    "\r\n    Column header row count:  1"
    "\r\n    Column header column count:  2"
    "\r\n\r\nRow selection count:  1"
    "  \r\n  Row selections:  0"
    "\r\n\r\nColumn header [0,0] cell info."
    "\r\n    Index: 0"
    "\r\n    Row extent: 1"
    "\r\n    Column extent: 1"
    "\r\n    Is selected: 0"
    "\r\n    Name:  Col A"
    "\r\n    Role:  table cell"
    "\r\n\r\nColumn header [0,1] cell info."
    "\r\n    Index: 1"
    "\r\n    Row extent: 1"
    "\r\n    Column extent: 1"
    "\r\n    Is selected: 0"
    "\r\n    Name:  Col B"
    "\r\n    Role:  table cell"
    "\r\n\r\nAccessible Text information:"
    "\r\n    Mouse point at text index:  0"
    "\r\n    Caret at text index:  3"
    "\r\n    Char count:  14"
    "\r\n    Selection start index:  3"
    "\r\n    Selection end index:  8"
    "\r\n    Selected text:  there"
    "\r\n\r\n    At mouse point index: 0"
    "\r\n        Character bounding rectangle: [10, 20, 8, 16]"
    "\r\n        Line bounds: [0, 14]"
    "\r\n        Character:  H"
    "\r\n        Word:  Hi"
    "\r\n        Sentence:  Hi there." +
    kRichAttributes +
    "\r\n\r\n    At caret index: 3"
    "\r\n        Caret bounding rectangle: [34, 20, 1, 16]"
    "\r\n        Character bounding rectangle: [34, 20, 8, 16]"
    "\r\n        Line bounds: [0, 14]"
    "\r\n        Character:  t"
    "\r\n        Word:  there"
    "\r\n        Sentence:  Hi there." +
    kRichAttributes;

TEST_F(ReportTest, RichComponentShowsEverySection) {
    // The component's name holds "%s" and "%n", and the expected report shows both unchanged. A
    // report that used bridge text as a format string would fail here or crash.
    ASSERT_TRUE(open(fixtureWith(kRich)));
    References before = references();
    std::string text = rt::report(component_.vm, component_.object);
    EXPECT_EQ(ts::visible(kRichReport), ts::visible(text));

    References after = references();
    // Every reference the report obtained went back: cells, targets,
    // children, and the table records' caption, summary, context and table.
    EXPECT_EQ(before.outstanding, after.outstanding);
    // These counters are compared before and after rather than with 0, because this test does not
    // reset them first.
    EXPECT_EQ(before.badReleases, after.badReleases);
    EXPECT_EQ(before.staleUses, after.staleUses);
    EXPECT_EQ(before.unknownUses, after.unknownUses);
}

// Input and output of the thread in one object. It lives on the test's stack, and the test reads
// `text` only after the wait has seen the thread end, so no lock is needed.
struct ThreadReport {
    VmId vm;
    ObjectRef object;
    std::string text;
};

// Has the signature CreateThread asks for. The text goes back through the job, since a thread's
// exit code can carry only a number; 0 here means that the report returned at all.
DWORD WINAPI reportOnThread(void* param) {
    ThreadReport* job = static_cast<ThreadReport*>(param);
    job->text = rt::report(job->vm, job->object);
    return 0;
}

// The records of one report are about 200 KB; a thread with a 128 KB stack
// survives the report only if they are not on its stack.
TEST_F(ReportTest, RecordsStayOffTheStack) {
    ASSERT_TRUE(open(fixtureWith(kRich)));
    ThreadReport job = {component_.vm, component_.object, std::string()};
    // With this flag the 128 KB are the whole reserved stack. Without it Windows takes the size as
    // the initial commit and reserves at least the executable's default, usually 1 MB, in which
    // 200 KB of records would fit and the test would prove nothing.
    HANDLE thread = CreateThread(nullptr, 128 * 1024, reportOnThread, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(nullptr, thread);
    // The limit of 30 seconds turns a hanging report into a failed test instead of a stuck run.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
    // Starts at 1 so that a failing GetExitCodeThread, which leaves it alone, cannot pass for the
    // thread's 0.
    DWORD code = 1;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    EXPECT_EQ(0u, code);
    EXPECT_EQ(ts::visible(kRichReport), ts::visible(job.text));
}

TEST_F(ReportTest, ObjectZeroGivesTheVersionBlockOnly) {
    // The fixture is still loaded and a component opened, because the report needs a valid `vm`
    // for the version lines even when there is no object to describe.
    ASSERT_TRUE(open(fixtureWith(plain())));
    EXPECT_EQ(ts::visible(kVersion), ts::visible(rt::report(component_.vm, 0)));
}

TEST_F(ReportTest, HeadingWithoutAPoint) {
    ASSERT_TRUE(open(fixtureWith(plain())));
    // One negative coordinate is enough to drop the point from the heading, so each is tried alone
    // with the other at 0. Zero itself is a valid coordinate: the rich report's heading shows [0,
    // 0].
    const struct {
        int x, y;
        std::string heading;
    } cases[] = {
        {-1, 0, "\r\n\r\nAccessibleContext information:"},
        {0, -5, "\r\n\r\nAccessibleContext information:"},
        {12, 34, "\r\n\r\nAccessibleContext information at mouse point [12, 34]:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        std::vector<char> buffer(20480);
        // The return value must be the caller's own buffer, not merely non-null. Only the heading
        // depends on the point; the pieces after it are the same in all three cases.
        ASSERT_EQ(buffer.data(), reportContextAt(component_.vm, component_.object, c.x, c.y, buffer.data(), 20480));
        EXPECT_EQ(ts::visible(kVersion + c.heading + kName + kVirtualName + kContextRest + kTopLevel + kParent +
                              kNoDescendants),
                  ts::visible(buffer.data()));
    }
}

// ---------------------------------------------------------------------------
// One failure (or odd answer) at a time, on the plain component.

struct FailureCase {
    // Printed through SCOPED_TRACE, so a failure in the loop names its case.
    const char* what;
    std::string component;       // the frame's child 0
    std::string topLevelKeys;    // extra keys at the fixture's top level
    std::string expected;        // the whole report, by hand
    const char* notCalled;       // an entry the report must not call, or null
};

// A fragment to be pasted inside a "text" object after a comma; it closes its own braces but not
// the outer one. The style flags and the lengths are left out on purpose: the expected lines show
// them as "not ..." and 0.000000.
const std::string kTextAttributes = R"("attributes": {"background": "white", "foreground": "black",
    "fontFamily": "Dialog", "fontSize": 12, "full": "plain"}, "attributeRun": 2)";
// The attribute lines of a text with no style set, Dialog 12 in black on
// `background`, without the attribute run.
std::string unstyledAttributes(const std::string& background, const std::string& full) {
    // Only the background and the full string are parameters, because the test with unterminated
    // texts fills exactly these two. The attribute run is left to the caller, as it comes from a
    // separate query that can fail alone and then prints a line of its own.
    return "\r\n        Core attributes: not bold, not italic, not underline, not strikethrough,  not superscript, not "
           "subscript"
           "\r\n        Background color:  " +
           background +
           "\r\n        Foreground color:  black"
           "\r\n        Font family:  Dialog"
           "\r\n        Font size:  12"
           "\r\n        First line indent:  0.000000"
           "\r\n        Left indent:  0.000000"
           "\r\n        Right indent:  0.000000"
           "\r\n        Line spacing:  0.000000"
           "\r\n        Space above:  0.000000"
           "\r\n        Space below:  0.000000"
           "\r\n        Full attribute string:  " +
           full;
}
// Must stay above `kBlockAt0`, which copies it during initialisation.
const std::string kPlainAttributes = unstyledAttributes("white", "plain");
// The text "Ab" at index 0, which both blocks show when every query works.
const std::string kBlockAt0 =
    "\r\n        Line bounds: [0, 2]"
    "\r\n        Character:  A"
    "\r\n        Word:  Ab"
    "\r\n        Sentence:  Ab" +
    kPlainAttributes + "\r\n        Attribute run:  2";

// Returns the cases by value, built on each call, since most texts are joined from pieces. To add
// a case, change one answer of the bridge in the fixture, then write out the whole report that
// should follow; the caller's loop needs no change.
std::vector<FailureCase> failureCases() {
    // The three probe figures follow from the width of the table. In all tables here with columns
    // they equal 3 / width, 2 % width and 2 * width + 3. For width 1 that gives 3, 0 and 5; for
    // the rich table of width 2 it gives 1, 0 and 7. With no columns all three are expected to be
    // -1.
    const std::string tableProbes1x1 =
        "\r\n\r\nAccessibleTable info:"
        "\r\n    getAccessibleTableRow:  3"
        "\r\n    getAccessibleTableColumn:  0"
        "\r\n    getAccessibleTableIndex:  5"
        "\r\n    table row count:  1"
        "\r\n    table column count:  1";
    // Stops before the name and role lines, because the case that uses it lets the cell's context
    // query fail. The cell's own figures are printed before that query, so they must survive its
    // failure.
    const std::string cell00 =
        "\r\n\r\n    AccessibleTable cell[0,0] info:"
        "\r\n    Index: 0"
        "\r\n    Row extent: 1"
        "\r\n    Column extent: 1"
        "\r\n    Is selected?: 0";
    // Printed before the first text query, so it is expected even when the text information itself
    // fails.
    const std::string textHeading = "\r\n\r\nAccessible Text information:";
    // "results" sets what an entry returns, for the object it stands in: inside "parent" it
    // affects the parent only. Besides 0, several cases return 2, and expect it to be treated as a
    // failure or an absent flag, so a plain non-zero test in the report would not pass them. When
    // text information fails, both indexes stay 0, and so the two blocks describe the "A" of "Ab"
    // with the rectangle [0, 0, 8, 16].
    return {
        {"version query fails", plain(), R"( "results": {"getVersionInfo": 0},)",
         "\r\nERROR: cannot get version information" + kContext + kTopLevel + kParent + kNoDescendants, nullptr},
        {"context information fails: the report ends", plain(R"(, "results": {"getAccessibleContextInfo": 0})"), "",
         kVersion + "\r\nERROR: GetAccessibleContextInfo failed ", "getTopLevelObject"},
        {"virtual name fails", plain(R"(, "results": {"getVirtualAccessibleName": 0})"), "",
         kVersion + kHeading + kName + "\r\n\r\nERROR: getVirtualAccessibleName" + kContextRest + kTopLevel +
             kParent + kNoDescendants,
         nullptr},
        {"no top-level object", plain(R"(, "topLevel": null)"), "",
         kVersion + kContext + "\r\nERROR: getTopLevelObject failed" + kParent + kNoDescendants, nullptr},
        {"top-level information fails",
         plain(R"(, "topLevel": {"name": "Top", "results": {"getAccessibleContextInfo": 0}})"), "",
         kVersion + kContext + "\r\nERROR: GetAccessibleContextInfo failed for top-level window " + kParent +
             kNoDescendants,
         nullptr},
        {"no parent", plain(R"(, "parent": null)"), "",
         kVersion + kContext + kTopLevel + "\r\n    No parent" + kNoDescendants, nullptr},
        {"parent information fails",
         plain(R"(, "parent": {"name": "Up", "results": {"getAccessibleContextInfo": 0}})"), "",
         kVersion + kContext + kTopLevel + "\r\nERROR: GetAccessibleContextInfo failed for parent" + kNoDescendants, nullptr},
        {"visible children count fails", plain(R"(, "visibleChildrenCount": -1)"), "",
         kVersion + kContext + kTopLevel + kParent + "\r\nERROR: GetVisibleChildrenCount failed", "getVisibleChildren"},
        {"visible children fail",
         plain(R"(, "visibleChildren": [{"name": "Kid"}], "results": {"getVisibleChildren": 0})"), "",
         kVersion + kContext + kTopLevel + kParent +
             "\r\n    Visible descendents count:  1\r\nERROR: GetVisibleChildren failed",
         nullptr},
        {"a descendant without context information prints nothing",
         plain(R"(, "visibleChildren": [{"name": "Kid", "results": {"getAccessibleContextInfo": 0}},
                                         {"name": "Kid two", "role": "label"}])"),
         "",
         kVersion + kContext + kTopLevel + kParent +
             "\r\n    Visible descendents count:  2"
             "\r\n    Descendent 1 name:  Kid two"
             "\r\n    Descendent 1 role:  label",
         nullptr},
        {"a null visible child is shown as such, never asked about or given back",
         plain(R"(, "visibleChildren": [{"null": true}, "other"])"), "",
         kVersion + kContext + kTopLevel + kParent +
             "\r\n    Visible descendents count:  2"
             "\r\n    Descendent 0:  null reference"
             "\r\n    Descendent 1 name:  Other"
             "\r\n    Descendent 1 role:  label",
         nullptr},
        {"selection count fails: heading only", plain(R"(, "selectionFlag": 1, "selectionCount": -1)"), "",
         kPlain + "\r\n\r\nAccessible Selection information:", "getAccessibleSelectionFromContext"},
        {"selection flag 2 counts as absent", plain(R"(, "selectionFlag": 2, "selectedChildren": ["other"])"), "",
         kPlain, "getAccessibleSelectionCountFromContext"},
        {"selected child without context information",
         plain(R"(, "selectedChildren": [{"name": "S", "results": {"getAccessibleContextInfo": 0}}])"), "",
         kPlain +
             "\r\n\r\nAccessible Selection information:"
             "\r\n    Selection count:  1"
             "\r\nERROR: GetAccessibleContextInfo failed for selection 0",
         nullptr},
        {"key bindings, icons and actions returning 2 count as failed",
         plain(R"(, "keyBindings": [{"character": "k", "modifiers": 1}],
                   "icons": [{"description": "i", "height": 1, "width": 1}], "actions": ["click"],
                   "results": {"getAccessibleKeyBindings": 2, "getAccessibleIcons": 2, "getAccessibleActions": 2})"),
         "", kPlain, nullptr},
        {"key bindings, icons and actions with a count of 0 or less",
         plain(R"(, "keyBindings": [{"character": "k", "modifiers": 1}], "keyBindingCount": 0,
                   "icons": [{"description": "i", "height": 1, "width": 1}], "iconCount": -1,
                   "actions": ["click"], "actionCount": -7,
                   "relations": [{"key": "labelFor", "targets": ["other"]}], "relationCount": -2)"),
         "", kPlain, nullptr},
        {"relation set fails", plain(R"(, "results": {"getAccessibleRelationSet": 0})"), "",
         kPlain + "\r\nGetAccessibleRelationSet failed.", nullptr},
        {"relation count 0 prints nothing",
         plain(R"(, "relations": [{"key": "labelFor", "targets": ["other"]}], "relationCount": 0)"), "", kPlain, nullptr},
        {"relation target without context information",
         plain(R"(, "relations": [{"key": "memberOf", "targets": [{"name": "T",
                   "results": {"getAccessibleContextInfo": 0}}]}])"),
         "",
         kPlain +
             "\r\n\r\nAccessibleRelationSet information:"
             "\r\n    Number of relations:  1"
             "\r\n    Relation 0 key:  memberOf"
             "\r\n    Relation 0 target count:  1"
             "\r\nERROR: GetAccessibleContextInfo failed.",
         nullptr},
        {"a null relation target is shown as such, never asked about or given back",
         plain(R"(, "relations": [{"key": "labelFor", "targets": [{"null": true}, "other"]}])"), "",
         kPlain +
             "\r\n\r\nAccessibleRelationSet information:"
             "\r\n    Number of relations:  1"
             "\r\n    Relation 0 key:  labelFor"
             "\r\n    Relation 0 target count:  2"
             "\r\n        Target 0:  null reference"
             "\r\n        Target 1 name:  Other"
             "\r\n        Target 1 role:  label",
         nullptr},
        {"key-binding characters converted like every bridge text",
         plain(R"(, "keyBindings": [{"character": "\u0416", "modifiers": 1}, {"character": "\u0100", "modifiers": 2},
                                    {"character": "\u00e9", "modifiers": 3}, {"character": "\u20ac", "modifiers": 4},
                                    {"character": 0, "modifiers": 5}])"),
         "",
         kPlain +
             "\r\n\r\nAccessibleKeyBinding info:"
             "\r\n    Number of key bindings:  5"
             "\r\n    Key binding 0 character: ?"
             "\r\n    Key binding 0 modifiers: 1"
             "\r\n    Key binding 1 character: A"
             "\r\n    Key binding 1 modifiers: 2"
             "\r\n    Key binding 2 character: \xE9"
             "\r\n    Key binding 2 modifiers: 3"
             "\r\n    Key binding 3 character: \x80"
             "\r\n    Key binding 3 modifiers: 4"
             "\r\n    Key binding 4 character: "
             "\r\n    Key binding 4 modifiers: 5",
         nullptr},
        {"value entries: missing, returning 2, and working",
         plain(R"(, "value": {"current": "5", "maximum": "9"},
                   "results": {"getMaximumAccessibleValueFromContext": 2})"),
         "", kPlain + "\r\n\r\nAccessible Value information:\r\n    Current Value:  5", nullptr},
        {"table information returning 2 counts as failed",
         plain(R"(, "table": {"rows": 1, "columns": 1}, "results": {"getAccessibleTableInfo": 2})"), "",
         kPlain + "\r\nERROR: getAccessibleTableInfo failed", "getAccessibleTableRow"},
        {"cell fails, column header fails, no selected rows",
         plain(R"(, "table": {"rows": 1, "columns": 1, "cells": [[{"name": "X", "cellResult": 0}]]})"), "",
         kPlain + tableProbes1x1 +
             "\r\nERROR: GetAccessibleTableCellInfo failed."
             "\r\nERROR: getAccessibleTableColumnHeader failed."
             "\r\n\r\nRow selection count:  0"
             "  \r\n  Row selections: ",
         nullptr},
        {"cell context fails, row selections fail",
         plain(R"(, "table": {"rows": 1, "columns": 1, "rowSelections": [0],
                   "cells": [[{"name": "X", "results": {"getAccessibleContextInfo": 0}}]],
                   "results": {"getAccessibleTableRowSelections": 0}})"),
         "",
         kPlain + tableProbes1x1 + cell00 +
             "\r\nERROR: GetAccessibleContextInfo failed for table cell [0,0]."
             "\r\nERROR: getAccessibleTableColumnHeader failed."
             "\r\n\r\nRow selection count:  1"
             "\r\nERROR: getAccessibleTableRowSelections failed.",
         nullptr},
        {"a table record without caption and with a summary elsewhere; a row header never asked for",
         plain(R"(, "table": {"rows": 0, "columns": 0, "caption": null, "summary": "other",
                   "rowHeader": {"rows": 2, "columns": 1}})"),
         "",
         kPlain +
             "\r\n\r\nAccessibleTable info:"
             "\r\n    getAccessibleTableRow:  -1"
             "\r\n    getAccessibleTableColumn:  -1"
             "\r\n    getAccessibleTableIndex:  -1"
             "\r\n    table row count:  0"
             "\r\n    table column count:  0"
             "\r\nERROR: getAccessibleTableColumnHeader failed."
             "\r\n\r\nRow selection count:  0"
             "  \r\n  Row selections: ",
         "getAccessibleTableRowHeader"},
        {"negative row-selection count asks for no array",
         plain(R"(, "table": {"rows": 0, "columns": 0, "rowSelectionCount": -3,
                   "columnHeader": {"rows": 1, "columns": 1,
                                    "cells": [[{"name": "H", "results": {"getAccessibleContextInfo": 0}}]]}})"),
         "",
         kPlain +
             "\r\n\r\nAccessibleTable info:"
             "\r\n    getAccessibleTableRow:  -1"
             "\r\n    getAccessibleTableColumn:  -1"
             "\r\n    getAccessibleTableIndex:  -1"
             "\r\n    table row count:  0"
             "\r\n    table column count:  0"
             "\r\n\r\nAccessibleTable column header info:"
             "\r\n    Column header row count:  1"
             "\r\n    Column header column count:  1"
             "\r\n\r\nRow selection count:  -3"
             "\r\n\r\nColumn header [0,0] cell info."
             "\r\n    Index: 0"
             "\r\n    Row extent: 1"
             "\r\n    Column extent: 1"
             "\r\n    Is selected: 0"
             "\r\nERROR: GetAccessibleContextInfo failed.",
         "getAccessibleTableRowSelections"},
        {"text information fails: the blocks run for index 0",
         plain(R"(, "text": {"content": "Ab", )" + kTextAttributes + R"(},
                   "results": {"getAccessibleTextInfo": 0})"),
         "",
         kPlain + textHeading +
             "\r\n    Selection start index:  0"
             "\r\n    Selection end index:  0"
             "\r\n    Selected text:  "
             "\r\n\r\n    At mouse point index: 0"
             "\r\n        Character bounding rectangle: [0, 0, 8, 16]" +
             kBlockAt0 +
             "\r\n\r\n    At caret index: 0"
             "\r\n        Caret bounding rectangle: [0, 0, 1, 16]"
             "\r\n        Character bounding rectangle: [0, 0, 8, 16]" +
             kBlockAt0,
         nullptr},
        {"every other text query fails",
         plain(R"(, "text": {"content": "Ab", )" + kTextAttributes + R"(},
                   "results": {"getAccessibleTextSelectionInfo": 0, "getAccessibleTextRect": 0,
                               "getCaretLocation": 0, "getAccessibleTextLineBounds": 0,
                               "getAccessibleTextItems": 0, "getAccessibleTextAttributes": 0})"),
         "",
         kPlain + textHeading +
             "\r\n    Mouse point at text index:  0"
             "\r\n    Caret at text index:  0"
             "\r\n    Char count:  2"
             "\r\n\r\n    At mouse point index: 0"
             "\r\n\r\n    At caret index: 0",
         "getTextAttributesInRange"},
        {"text range and attribute run fail",
         plain(R"(, "text": {"content": "Ab", )" + kTextAttributes + R"(},
                   "results": {"getAccessibleTextInfo": 2, "getAccessibleTextRange": 0,
                               "getTextAttributesInRange": 0})"),
         "",
         kPlain + textHeading +
             "\r\n    Selection start index:  0"
             "\r\n    Selection end index:  0"
             "\r\n    Selected text:  "
             "\r\n\r\n    At mouse point index: 0"
             "\r\n        Character bounding rectangle: [0, 0, 8, 16]"
             "\r\n        Character:  A"
             "\r\n        Word:  Ab"
             "\r\n        Sentence:  Ab" +
             kPlainAttributes + "\r\n        getTextAttributesInRangeFailed" +
             "\r\n\r\n    At caret index: 0"
             "\r\n        Caret bounding rectangle: [0, 0, 1, 16]"
             "\r\n        Character bounding rectangle: [0, 0, 8, 16]"
             "\r\n        Character:  A"
             "\r\n        Word:  Ab"
             "\r\n        Sentence:  Ab" +
             kPlainAttributes + "\r\n        getTextAttributesInRangeFailed",
         nullptr},
        {"text flag 2 counts as absent", plain(R"(, "text": {"content": "Ab"}, "textFlag": 2)"), "", kPlain, "getAccessibleTextInfo"},
    };
}

// Runs every case of `failureCases()` on a freshly loaded fixture. A case passes when the report
// equals the expected text, every reference went back, and the entry named by `notCalled` was left
// alone.
TEST_F(ReportTest, EachFailureCostsOnlyItsOwnLines) {
    for (const FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.what);
        // An ASSERT, because a fixture that does not load leaves nothing to report on; it ends the
        // whole test. The checks further down are EXPECTs, so one wrong report does not hide the
        // cases after it.
        ASSERT_TRUE(open(fixtureWith(c.component, c.topLevelKeys)));
        // Has to come after `open`, whose own bridge calls would otherwise be counted, and before
        // the snapshot. From here on the counters and call counts belong to this one report, so
        // they can be compared with 0.
        rt::simulator()->resetCounters();
        References before = references();
        std::string text = rt::report(component_.vm, component_.object);
        EXPECT_EQ(ts::visible(c.expected), ts::visible(text));

        References after = references();
        EXPECT_EQ(before.outstanding, after.outstanding) << "references not given back";
        EXPECT_EQ(0, after.badReleases);
        EXPECT_EQ(0, after.staleUses);
        EXPECT_EQ(0, after.unknownUses);
        // The text alone cannot show that a call was skipped: an extra query whose answer is
        // ignored would leave the report the same. The call count catches it.
        if (c.notCalled != nullptr) {
            EXPECT_EQ(0, rt::simulator()->callCount(c.notCalled)) << c.notCalled;
        }
    }
}

// ---------------------------------------------------------------------------
// The buffer.

TEST_F(ReportTest, BufferArgumentsOutsideTheRules) {
    ASSERT_TRUE(open(fixtureWith(plain())));
    char buffer[64];
    // A known filler in every byte makes any write visible, even a lone terminator.
    memset(buffer, '#', sizeof buffer);
    const int capacities[] = {0, -1, -20480};
    for (int capacity : capacities) {
        SCOPED_TRACE(capacity);
        // With a capacity of zero or less there is no room even for a terminator, so the result
        // must be null and all 64 filler bytes must still be there.
        EXPECT_EQ(nullptr, reportContext(component_.vm, component_.object, buffer, capacity));
        EXPECT_EQ(std::string(64, '#'), std::string(buffer, sizeof buffer));
    }
    EXPECT_EQ(nullptr, reportContext(component_.vm, component_.object, nullptr, 20480));

    memset(buffer, '#', sizeof buffer);
    // The smallest capacity that is accepted. The single byte has to hold the terminator, which
    // leaves an empty text, and the filler after it shows that nothing was written past the end.
    EXPECT_EQ(buffer, reportContext(component_.vm, component_.object, buffer, 1));
    EXPECT_EQ('\0', buffer[0]);
    EXPECT_EQ('#', buffer[1]);
}

TEST_F(ReportTest, SmallBufferEndsInTheNotice) {
    ASSERT_TRUE(open(fixtureWith(plain())));
    // The version lines are 20, 38, 36, 34 and 37 bytes long.
    const std::string firstThree =
        "Version Information:"
        "\r\n    Java virtual machine version: vm"
        "\r\n    Tessel Java class version: cls";
    // A line goes in only while more than 60 bytes are free, not counting the terminator. With 190
    // bytes, 189-94 = 95 are free after three lines and 61 after four, just enough to let the
    // fifth line in; then 24 are left for the notice. With 160 bytes, 65 are free after three
    // lines and 31 after four, so the fifth is replaced.
    const struct {
        int capacity;
        std::string pieces;   // what goes in before the notice
    } cases[] = {
        {150, firstThree},                                               // 55 free after three
        {190, firstThree + "\r\n    Tessel Java DLL version: dll" + "\r\n    Tessel Windows DLL version: win"},
        {160, firstThree + "\r\n    Tessel Java DLL version: dll"},  // 65 free after three, 31 after four
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        std::string text = rt::report(component_.vm, component_.object, c.capacity);
        // The notice fills what is left: 150-1-94 = 55 bytes of it in the first case, 24 in the
        // second and 31 in the third. The buffer is therefore full in each case, and the notice is
        // cut off at its end.
        size_t noticePart = c.capacity - 1 - c.pieces.size();
        // Guards the string built below, which copies this many bytes from `kNotice` whatever its
        // length. The notice has 59 characters, so a larger number would take in the terminator
        // and then read past the array.
        ASSERT_LE(noticePart, 59u);
        EXPECT_EQ(ts::visible(c.pieces + std::string(kNotice, noticePart)), ts::visible(text));
    }
}

// ---------------------------------------------------------------------------
// What the bridge promises and might not keep.

std::string numbered(const char* format, int from, int to) {
    std::string text;
    char line[128];
    for (int i = from; i < to; ++i) {
        snprintf(line, sizeof line, format, i, i);
        text += line;
    }
    return text;
}

TEST_F(ReportTest, CountsAboveTheCapacityReadNoFurther) {
    // One listed action and key binding; the simulator makes up the rest up
    // to its own capacity (256 actions, 10 bindings, 5 relations) and
    // reports the count as given.
    ASSERT_TRUE(open(fixtureWith(plain(R"(, "actions": ["Action 0"], "actionCount": 300,
        "keyBindings": [{"character": "a", "modifiers": 0}], "keyBindingCount": 15,
        "relationCount": 7, "iconCount": 9)"))));
    // The buffer of 200000 bytes leaves room for all the lines, so what limits the lists here is
    // the capacity of the records and not a full text.
    References before = references();
    std::string text = rt::report(component_.vm, component_.object, 200000);

    // The count line repeats the bridge's figure, 15, although only 10 entries can be listed. The
    // figure is shown as it came, and only the reading is limited.
    std::string expected = kPlain + "\r\n\r\nAccessibleKeyBinding info:\r\n    Number of key bindings:  15";
    // Ten bindings, with characters running from "a" to "j" and modifiers 0. The listed binding 0
    // uses the same "a" and 0, so one formula covers both the listed and the made-up ones.
    for (int j = 0; j < 10; ++j) {
        char line[128];
        snprintf(line, sizeof line, "\r\n    Key binding %d character: %c\r\n    Key binding %d modifiers: 0", j,
                 'a' + j, j);
        expected += line;
    }
    expected += "\r\n\r\nAccessibleIcons info:\r\n    Number of icons:  9";
    // The bridge claims 9 icons and the report is to show 8. The fixture lists none, so all eight
    // come from the simulator.
    for (int j = 0; j < 8; ++j) {
        char line[160];
        snprintf(line, sizeof line,
                 "\r\n    Icon %d description: Icon %d\r\n    Icon %d height: 16\r\n    Icon %d width: 16", j, j, j, j);
        expected += line;
    }
    expected += "\r\n\r\nAccessibleActions info:\r\n    Number of actions:  300" +
                numbered("\r\n    Action %d name: Action %d", 0, 256);
    expected += "\r\n\r\nAccessibleRelationSet information:\r\n    Number of relations:  7";
    // Five of the seven claimed relations. The made-up ones have no targets, so each ends with its
    // count of 0.
    for (int k = 0; k < 5; ++k) {
        char line[128];
        snprintf(line, sizeof line, "\r\n    Relation %d key:  relation %d\r\n    Relation %d target count:  0", k, k,
                 k);
        expected += line;
    }
    EXPECT_EQ(ts::visible(expected), ts::visible(text));
    EXPECT_EQ(before.outstanding, references().outstanding);
}

TEST_F(ReportTest, VisibleChildrenAboveTheCapacity) {
    // Made-up children are the component itself.
    std::string expected = kVersion + kContext + kTopLevel + kParent + "\r\n    Visible descendents count:  400" +
                           "\r\n    Descendent 0 name:  Other\r\n    Descendent 0 role:  label";
    // Starts at 1 because descendant 0 is the listed child "Other". It ends at 255, although the
    // bridge announces 400 children and returns 300.
    for (int i = 1; i < 256; ++i) {
        char line[128];
        snprintf(line, sizeof line, "\r\n    Descendent %d name:  Plain\r\n    Descendent %d role:  label", i, i);
        expected += line;
    }
    // A bridge whose record holds 257 references fills the last one too: it
    // is not shown (the figure every bridge fills is 256) but goes back.
    const char* const capacities[] = {"", R"( "visibleChildrenCapacity": 257,)"};
    for (const char* capacity : capacities) {
        SCOPED_TRACE(capacity);
        // Three different figures are in play: 400 is the announced count, which the report
        // prints, 300 is what the call says it returned, and the record's capacity is what was
        // really filled. The same expected text serves both capacities.
        ASSERT_TRUE(open(fixtureWith(plain(R"(, "visibleChildren": ["other"], "visibleChildrenCount": 400,
            "visibleChildrenReturned": 300)"),
                                     capacity)));
        rt::simulator()->resetCounters();
        References before = references();
        std::string text = rt::report(component_.vm, component_.object, 200000);
        EXPECT_EQ(ts::visible(expected), ts::visible(text));
        References after = references();
        // The check that matters for the record of 257: the last reference never appears in the
        // text, so only this count shows whether it was given back.
        EXPECT_EQ(before.outstanding, after.outstanding);
        EXPECT_EQ(0, after.badReleases);
        EXPECT_EQ(0, after.unknownUses);
    }
}

TEST_F(ReportTest, UnterminatedTextsStopAtTheirArrays) {
    // "fill" stands for an array filled to its last element with one character and no terminator.
    // The expected lengths below are therefore the sizes of the arrays, and a report that searched
    // for a terminator would run on into the next field of the record.
    ASSERT_TRUE(open(fixtureWith(plain(R"(, "name": {"fill": "N"}, "role": {"fill": "R"},
        "value": {"current": {"fill": "7"}},
        "text": {"content": "Ab", "items": {"character": "A", "word": {"fill": "w"}, "sentence": {"fill": "s"}},
                 "selection": {"start": 0, "end": 1, "text": {"fill": "t"}},
                 "attributes": {"background": {"fill": "b"}, "foreground": "black", "fontFamily": "Dialog",
                                "fontSize": 12, "full": {"fill": "f"}}, "attributeRun": 2})"))));
    std::string text = rt::report(component_.vm, component_.object, 200000);

    // The arrays differ in size: 1024 for names, values, selected text, sentences and the full
    // attribute string, and 256 for roles, words and the background color. A single common limit
    // would cut some texts short or read past others.
    const std::string name(1024, 'N');
    const std::string role(256, 'R');
    std::string attributes =
        unstyledAttributes(std::string(256, 'b'), std::string(1024, 'f')) + "\r\n        Attribute run:  2";
    // The character is an ordinary "A" beside the filled word and sentence, so the block also
    // shows that the neighbouring fields stay apart.
    std::string block = "\r\n        Line bounds: [0, 2]"
                        "\r\n        Character:  A"
                        "\r\n        Word:  " +
                        std::string(256, 'w') + "\r\n        Sentence:  " + std::string(1024, 's') + attributes;
    std::string expected =
        kVersion + kHeading + "\r\n    Name:  " + name + "\r\n    Virtual Name:  " + name + "\r\n    Description:  " +
        "\r\n    Role:  " + role + "\r\n    Role in en_US locale:  " + role +
        "\r\n    States:  enabled,visible,showing"
        "\r\n    States in en_US locale:  enabled,visible,showing"
        "\r\n    Index in parent:  0"
        "\r\n    Children count:  0"
        "\r\n    Bounding rectangle:  [0, 0, 10, 10]" +
        kTopLevel + kParent + kNoDescendants + "\r\n\r\nAccessible Value information:\r\n    Current Value:  " +
        std::string(1024, '7') +
        "\r\n\r\nAccessible Text information:"
        "\r\n    Mouse point at text index:  0"
        "\r\n    Caret at text index:  0"
        "\r\n    Char count:  2"
        "\r\n    Selection start index:  0"
        "\r\n    Selection end index:  1"
        "\r\n    Selected text:  " +
        std::string(1024, 't') +
        "\r\n\r\n    At mouse point index: 0"
        "\r\n        Character bounding rectangle: [0, 0, 8, 16]" +
        block +
        "\r\n\r\n    At caret index: 0"
        "\r\n        Caret bounding rectangle: [0, 0, 1, 16]"
        "\r\n        Character bounding rectangle: [0, 0, 8, 16]" +
        block;
    EXPECT_EQ(ts::visible(expected), ts::visible(text));
}

// A bridge text with unpaired surrogates: each becomes "?" and the rest of
// the text, and of the report, stays.
TEST_F(ReportTest, UnpairedSurrogatesBecomeQuestionMarks) {
    // The escapes stand in a raw string, so the fixture's JSON parser decodes them and not the
    // compiler. They cover a lone high surrogate in the middle and at the end of a text, and a
    // lone low one in the middle and at the start.
    ASSERT_TRUE(open(fixtureWith(
        R"({"name": "a\ud800b\udc00c", "description": "\udfff end", "role": "label\ud800", "bounds": [0, 0, 10, 10],
            "value": {"current": "1\ud800 2"}})")));
    std::string text = rt::report(component_.vm, component_.object);
    // The first entry runs across four lines and ends with the line break after the role, so text
    // added or lost anywhere in between is noticed.
    const char* const lines[] = {
        "\r\n    Name:  a?b?c\r\n    Virtual Name:  a?b?c\r\n    Description:  ? end\r\n    Role:  label?\r\n",
        "\r\n    Current Value:  1? 2",
    };
    for (const char* line : lines)
        EXPECT_NE(text.find(line), std::string::npos) << ts::visible(line) << " in " << ts::visible(text);
    // The rectangle is printed after all the converted texts of the context block, so finding it
    // shows that a bad text did not end the report there.
    EXPECT_NE(text.find("\r\n    Bounding rectangle:  [0, 0, 10, 10]"), std::string::npos);
}

// ---------------------------------------------------------------------------
// A full text asks the bridge for nothing more.

// What the appender makes of `pieces` in a buffer of `capacity` bytes: each
// piece (cut to the free room) while more than the notice's 60 bytes are
// free, otherwise as much of the notice as fits.
std::string appended(const std::vector<std::string>& pieces, size_t capacity) {
    // 59 characters, since building the string from the array stops at the terminator.
    const std::string notice(kNotice);
    std::string text;
    for (const std::string& piece : pieces) {
        // The 1 is the terminator's byte. Neither branch below adds more than `room`, so the text
        // never exceeds `capacity - 1` and this unsigned subtraction cannot wrap.
        size_t room = capacity - text.size() - 1;
        // The test is made once per piece, so the pieces must be split as the report appends them;
        // joining two could change where the text ends. With exactly 60 bytes free the 59
        // characters of the notice go in, and the next piece adds the notice's first character
        // once more, in the one byte left. After that `room` is 0 and further pieces add nothing.
        text += room > 60 ? piece.substr(0, room) : notice.substr(0, room);
    }
    return text;
}

// The pieces of made-up cells of a table `columns` wide, from cell 0 on.
void addCells(std::vector<std::string>* pieces, int columns, int cells) {
    char line[128];
    // Cells are numbered row by row: in a table 10 wide, cell 23 is row 2, column 3. Each line is
    // a piece of its own, seven to a cell, because the point where the text fills up depends on
    // how it is divided.
    for (int i = 0; i < cells; ++i) {
        int row = i / columns;
        int column = i % columns;
        snprintf(line, sizeof line, "\r\n\r\n    AccessibleTable cell[%d,%d] info:", row, column);
        pieces->push_back(line);
        snprintf(line, sizeof line, "\r\n    Index: %d", i);
        pieces->push_back(line);
        pieces->push_back("\r\n    Row extent: 1");
        pieces->push_back("\r\n    Column extent: 1");
        pieces->push_back("\r\n    Is selected?: 0");
        snprintf(line, sizeof line, "\r\n    Name:  Cell %d,%d", row, column);
        pieces->push_back(line);
        pieces->push_back("\r\n    Role:  table cell");
    }
}

// The caller works out the probe figures, which depend on the width. In a table 10 wide they are
// 3/10 = 0, 2%10 = 2 and 2*10+3 = 23.
std::string tableHeading(int rows, int columns, int probeRow, int probeColumn, int probeIndex) {
    char text[512];
    snprintf(text, sizeof text,
             "\r\n\r\nAccessibleTable info:"
             "\r\n    getAccessibleTableRow:  %d"
             "\r\n    getAccessibleTableColumn:  %d"
             "\r\n    getAccessibleTableIndex:  %d"
             "\r\n    table row count:  %d"
             "\r\n    table column count:  %d",
             probeRow, probeColumn, probeIndex, rows, columns);
    return text;
}

// Each case fills a buffer of 20480 bytes long before the data ends. The text must match the
// `appended` model byte for byte, and the number of bridge calls must follow the number of blocks
// shown and not the count the bridge claims.
TEST_F(ReportTest, AFullTextEndsTheQueries) {
    // 200,000 cells and a million selected children: the text holds about
    // 130 cells or 300 selection lines, and that is all the bridge is asked.
    struct Case {
        const char* what;
        std::string component;
        std::vector<std::string> pieces;   // enough to fill the buffer
        // Each call of this entry that shows something puts `shown` into the text once, which lets
        // the test compare calls with output. `notCalled` names an entry that belongs to a later
        // section, which a full text must never reach.
        const char* bounded;               // the entry asked once per shown line or block
        std::string shown;                 // what each call of it shows
        const char* notCalled;
    };
    std::vector<Case> cases;

    Case table = {"a 20000 x 10 table", plain(R"(, "table": {"rows": 20000, "columns": 10,
        "columnHeader": {"rows": 1, "columns": 10}, "rowSelections": [1]})"),
                  {kPlain + tableHeading(20000, 10, 0, 2, 23)}, "getAccessibleTableCellInfo",
                  "AccessibleTable cell[", "getAccessibleTableRowSelectionCount"};
    // A cell takes about 160 bytes, so 400 of them come to over 60000, three times the buffer. Too
    // few pieces would leave the model's text short of the end and make the comparison fail.
    addCells(&table.pieces, 10, 400);
    cases.push_back(table);

    Case selection = {"a million selected children", plain(R"(, "selectedChildren": ["other"],
        "selectionCount": 1000000)"),
                      {kPlain, "\r\n\r\nAccessible Selection information:", "\r\n    Selection count:  1000000",
                       "\r\n    Selection 0 name: Other", "\r\n    Selection 0 role: label",
                       "\r\n    Index in parent of selection 0: 1"},
                      "getAccessibleSelectionFromContext", "forselection", "getAccessibleKeyBindings"};
    // Only child 0 exists in the fixture, so each later index gives an error line of at least 64
    // bytes. 999 of them are far more than 20480 bytes can hold, and the remaining indexes up to a
    // million need not be modelled.
    for (int i = 1; i < 1000; ++i)
        selection.pieces.push_back("\r\nERROR: GetAccessibleSelectionFromContext failed forselection " +
                                   std::to_string(i));
    cases.push_back(selection);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(open(fixtureWith(c.component)));
        rt::simulator()->resetCounters();
        References before = references();
        std::string text = rt::report(component_.vm, component_.object, 20480);
        EXPECT_EQ(ts::visible(appended(c.pieces, 20480)), ts::visible(text));
        // 20480 less the terminator: the text has to fill the buffer completely, which also shows
        // that the case really reached the limit.
        EXPECT_EQ(20479u, text.size());

        int calls = rt::simulator()->callCount(c.bounded);
        int shown = static_cast<int>(rt::countOf(text, c.shown));
        EXPECT_GE(calls, shown);
        // The margin of 3 is for calls that leave no marker in the text, such as the one for
        // selection 0, which succeeds and prints no "forselection", or one whose output fell at
        // the very end, where the notice took its place.
        EXPECT_LE(calls, shown + 3) << c.bounded;
        EXPECT_EQ(0, rt::simulator()->callCount(c.notCalled)) << c.notCalled;
        References after = references();
        EXPECT_EQ(before.outstanding, after.outstanding);
        EXPECT_EQ(0, after.badReleases);
        EXPECT_EQ(0, after.staleUses);
        EXPECT_EQ(0, after.unknownUses);
    }
}

// The counts that getAccessibleTableRowSelections was asked for, from the
// simulator's call log.
std::vector<long long> rowSelectionRequests(const std::wstring& logPath) {
    std::vector<long long> counts;
    // A log that cannot be read counts as empty. The result then has no entries, and the caller's
    // check for exactly one request fails.
    std::string log = ts::readFile(logPath).value_or("");
    // The opening parenthesis belongs to the search text, so only the call itself matches and not
    // an entry whose name merely begins the same way.
    const std::string entry = "getAccessibleTableRowSelections(";
    for (size_t at = log.find(entry); at != std::string::npos; at = log.find(entry, at + 1)) {
        size_t close = log.find(')', at);
        // The count is the last argument, so it lies between the last comma and the closing
        // parenthesis. For a call logged as `...(1, 2, 30)` the digits taken are those of 30;
        // atoll skips the blank in front.
        size_t comma = log.rfind(',', close);
        counts.push_back(atoll(log.substr(comma + 1, close - comma - 1).c_str()));
    }
    return counts;
}

TEST_F(ReportTest, AHostileRowSelectionCountAsksOnlyForWhatCanBeShown) {
    // The log switch is not part of the bridge's normal interface, so it is looked up by name in
    // the library that the binding has already loaded.
    auto setCallLog =
        reinterpret_cast<int (*)(const char*)>(reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simSetCallLog")));
    ASSERT_NE(nullptr, setCallLog);
    // All cases share this one file. The check for a single request per case relies on the log
    // starting afresh whenever it is switched on.
    std::wstring logPath = ts::makeScratchDir(L"report-row-selections") + L"\\calls.log";
    // What stands in front of the row selections, divided as the report appends it. The fixture
    // gives a table of 1 x 1 without cells, so the simulator makes up "Cell 0,0", and without a
    // column header, hence the error line.
    const std::vector<std::string> prefix = {
        kPlain + tableHeading(1, 1, 3, 0, 5), "\r\n\r\n    AccessibleTable cell[0,0] info:", "\r\n    Index: 0",
        "\r\n    Row extent: 1", "\r\n    Column extent: 1", "\r\n    Is selected?: 0", "\r\n    Name:  Cell 0,0",
        "\r\n    Role:  table cell", "\r\nERROR: getAccessibleTableColumnHeader failed."};
    // 2147483647 is the largest int: an array of that many four-byte entries would take about 8
    // GB, and adding even 1 to the count would overflow. The larger buffer shows that the limit
    // follows the capacity, and the count 3 that a small request is not changed.
    const struct {
        int count;
        int capacity;
    } cases[] = {{2147483647, 20480}, {1000000, 20480}, {2147483647, 200000}, {3, 20480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " in " + std::to_string(c.capacity));
        ASSERT_TRUE(open(fixtureWith(plain(R"(, "table": {"rows": 1, "columns": 1, "rowSelections": [4, 7],
            "rowSelectionCount": )" + std::to_string(c.count) + "}"))));
        // Switched on after `open` and off before the file is read, so the log holds the calls of
        // this report alone and is no longer being written when it is searched.
        ASSERT_EQ(0, setCallLog(ts::narrow(logPath).c_str()));
        std::string text = rt::report(component_.vm, component_.object, c.capacity);
        setCallLog(nullptr);

        // The two the bridge has, then the array's zeros as far as they show.
        std::vector<std::string> pieces = prefix;
        // The count line shows the bridge's figure unchanged, even where the report asks for far
        // fewer entries.
        pieces.push_back("\r\n\r\nRow selection count:  " + std::to_string(c.count));
        pieces.push_back("  \r\n  Row selections: ");
        pieces.push_back(" 4");
        pieces.push_back(" 7");
        // Each entry adds two bytes, so the larger buffer holds fewer than 100000 of them, and
        // 110000 pieces fill either capacity. Without that bound the loop would build two thousand
        // million strings.
        for (int i = 2; i < c.count && i < 110000; ++i)
            pieces.push_back(" 0");
        EXPECT_EQ(ts::visible(appended(pieces, c.capacity)), ts::visible(text));

        std::vector<long long> asked = rowSelectionRequests(logPath);
        // Exactly one request: none would mean that the log or the call is missing, and several
        // that the array is fetched in portions.
        ASSERT_EQ(1u, asked.size());
        // Two bytes of text per entry at least: no more can ever show.
        EXPECT_LE(asked[0], c.capacity / 2 + 2);
        // Holds only if the request is no larger than the bridge's count, so the report may lower
        // the figure but never raise it.
        EXPECT_EQ(std::min<long long>(c.count, asked[0]), asked[0]);
        if (c.count == 3) {
            EXPECT_EQ(3, asked[0]) << "a count that fits is asked for whole";
        }
    }
}

TEST_F(ReportTest, AThousandReportsGiveBackEveryReference) {
    ASSERT_TRUE(open(fixtureWith(kRich)));
    // After the reset a thousand reports share one set of counters, so a loss of a single
    // reference in each would show as a difference of 1000.
    rt::simulator()->resetCounters();
    References before = references();
    for (int i = 0; i < 1000; ++i) {
        std::string text = rt::report(component_.vm, component_.object);
        // Compares the raw bytes and stops at the first difference, so that a repeated fault gives
        // one message and not a thousand. The text has to stay the same each time, which also
        // shows that no report leaves anything behind for the next.
        if (text != kRichReport) {
            ADD_FAILURE() << "report " << i << " differs";
            break;
        }
    }
    References after = references();
    EXPECT_EQ(before.outstanding, after.outstanding);
    EXPECT_EQ(0, after.badReleases);
    EXPECT_EQ(0, after.staleUses);
    EXPECT_EQ(0, after.unknownUses);
}

}  // namespace
