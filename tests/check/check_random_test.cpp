// Random trees of hostile components (every role and state the rules know,
// blank and long names, relations to anything or nothing, counts above the
// records' capacities, failing entries): the check over arbolens's tree and
// arbocheck's headless check must find the same, and neither may misuse or
// keep a reference. The seed of a failing run is printed.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "check_tree.h"
#include "component_locator.h"
#include "headless_check.h"
#include "inspector_fixture.h"
#include "inspector_main.h"

namespace {

// The literals 22, 8 and 13 given to pick() in component() are the lengths of kRoles, kKeys and
// kNames. An entry added here is not drawn until its literal grows, and an entry removed makes the
// draw run past the end.
const char* const kRoles[] = {"push button", "toggle button", "check box", "radio button", "combo box", "text",
                              "password text", "slider", "spin box", "list", "table", "tree", "menu item",
                              "page tab", "hyperlink", "scroll bar", "progress bar", "icon", "panel", "label",
                              "frame", "menu"};
const char* const kStates[] = {"enabled", "focusable", "focused", "showing", "visible", "selected",
                               "selectable", "expanded", "collapsed", "expandable"};
const char* const kKeys[] = {"labelFor", "labeledBy", "controllerFor", "controlledBy", "flowsTo", "flowsFrom",
                             "memberOf", "other"};
// JSON texts; the last ones hold what a locator escapes or splits at.
const char* const kNames[] = {"", " ", "\\t", "OK", "Cancel", "Item", "Node",
                              "a/b", "x[1]", "back\\\\slash\\\\", "a:b]", "two\\r\\nlines", "[2]"};

// Builds the JSON of random component trees and counts what it made. One instance serves all
// windows of a run, so ids continue from one window to the next and a relation may lead into
// another window.
struct Generator {
    std::mt19937 random;
    // The number of components made so far and also the next id: ids run from c0 without gaps,
    // which the later remainder on relation targets depends on.
    int components = 0;
    // A limit for growing further, not an exact size: a tree may stop earlier, and a second window
    // gets its root even when the limit is already reached.
    int planned = 0;
    // Null children get no id and are not part of components. The test uses their number as the
    // most unknown-reference uses that the headless walk may add.
    int nullChildren = 0;

    // Gives 0 to n - 1; n must be above zero. The remainder is taken unsigned, so the result
    // cannot be negative.
    int pick(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return pick(100) < percent; }

    // Writes one component and, through recursion, its subtree. The id is taken before the
    // children are made, so a parent has a lower id than its descendants. The order of the draws
    // decides what a seed produces, so a draw added or moved changes the tree of a recorded seed.
    std::string component(int depth) {
        int id = components++;
        std::string name = chance(3) ? std::string(513, 'x') : kNames[pick(13)];
        std::string json = "{\"id\":\"c" + std::to_string(id) + "\",\"name\":\"" + name + "\"";
        // Half of the descriptions repeat the name, so both a description that adds something and
        // one that adds nothing occur.
        if (chance(30))
            json += ",\"description\":\"" + (chance(50) ? name : std::string("about it")) + "\"";
        json += ",\"role\":\"" + std::string(kRoles[pick(22)]) + "\"";
        std::string states;
        for (const char* state : kStates) {
            if (chance(state == std::string("showing") || state == std::string("enabled") ? 80 : 30))
                states += (states.empty() ? "" : ",") + std::string(state);
        }
        json += ",\"states\":\"" + states + "\"";
        // The position runs from -50 to 449 and the size from -5 to 199, so negative, zero and
        // ordinary extents all turn up.
        json += ",\"bounds\":[" + std::to_string(pick(500) - 50) + "," + std::to_string(pick(500) - 50) + "," +
                std::to_string(pick(205) - 5) + "," + std::to_string(pick(205) - 5) + "]";
        // Gives -1 to 3 regardless of the component's real place among its siblings, so neither
        // check can count on the two agreeing.
        if (chance(10))
            json += ",\"indexInParent\":" + std::to_string(pick(5) - 1);
        if (chance(30))
            json += ",\"textFlag\":" + std::to_string(pick(3));
        if (chance(30))
            json += ",\"interfaces\":" + std::to_string(pick(2));
        if (chance(50))
            json += ",\"actions\":[\"click\"]";
        // Overridden results of bridge calls are gathered apart, because they share one JSON
        // object that is left out when none was drawn.
        std::string results;
        if (chance(10))
            results += std::string(results.empty() ? "" : ",") + "\"getAccessibleActions\":" + (chance(50) ? "0" : "2");
        if (chance(8))
            results += std::string(results.empty() ? "" : ",") + "\"getAccessibleRelationSet\":0";
        if (chance(4))
            results += std::string(results.empty() ? "" : ",") + "\"getAccessibleContextInfo\":0";
        if (!results.empty())
            json += ",\"results\":{" + results + "}";
        if (chance(40)) {
            json += ",\"relations\":[";
            int relations = 1 + pick(2);
            for (int r = 0; r < relations; ++r) {
                json += std::string(r > 0 ? "," : "") + "{\"key\":\"" + kKeys[pick(8)] + "\",\"targets\":[";
                int targets = pick(3);
                // The component count is not final yet, so a target is written as a placeholder
                // with a number up to 999999, quotes included; the test resolves it afterwards.
                for (int t = 0; t < targets; ++t)
                    json += std::string(t > 0 ? "," : "") +
                            (chance(15) ? "{\"null\":true}" : "\"c@" + std::to_string(pick(1000000)) + "\"");
                json += "]";
                // The claimed count of 30 far exceeds the at most two targets listed, and the
                // relation count of 7 below does the same to at most two relations.
                if (chance(10))
                    json += ",\"targetCount\":30";
                json += "}";
            }
            json += "]";
            if (chance(10))
                json += ",\"relationCount\":7";
        }
        // Roots are made at depth 1, so a tree has at most five levels. The loop tests the limit
        // again before each child, because the recursion may have used it up.
        if (depth < 5 && components < planned) {
            int children = pick(5);
            std::string list;
            for (int c = 0; c < children && components < planned; ++c)
            {
                bool null = chance(5);
                nullChildren += null ? 1 : 0;
                list += std::string(list.empty() ? "" : ",") + (null ? "{\"null\":true}" : component(depth + 1));
            }
            json += ",\"children\":[" + list + "]";
        }
        return json + "}";
    }
};

using RandomCheck = InspectorTest;

// An error item's label carries its reference, which is new at every walk.
std::string withoutReferences(std::string text) {
    // Blanks the 16 characters after the marker, so the same failing component reads alike in both
    // texts. The search resumes one character further on and so moves past the marker it has just
    // handled.
    const std::string marker = "context = ";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
        text.replace(at + marker.size(), 16, "?");
    return text;
}

// arbocheck writes an unnamed component "[role]"; the tree's label is
// " [role]" (an empty name, a space, the role).
std::string joined(const std::vector<std::string>& labels) {
    std::string text;
    for (size_t i = 0; i < labels.size(); ++i) {
        // A label is unnamed if it starts with a bracket and has no second one: "[panel]" becomes
        // " [panel]". A component named "[2]" reads "[2] [panel]", has a second bracket and is
        // left as it is.
        bool unnamed = !labels[i].empty() && labels[i][0] == '[' && labels[i].find('[', 1) == std::string::npos;
        text += (i > 0 ? " / " : "") + std::string(unnamed ? " " : "") + labels[i];
    }
    return text;
}

// The locators of the headless check's findings read back step by step,
// name different components apart, and the fingerprints are all different.
void expectLocatorsSound(CheckReport* report) {
    // Has to come first: it fills report->fingerprints, which the loop reads by the same index as
    // the findings.
    assignFingerprints(report);
    std::map<std::string, int> componentOf;  // locator per window and the component it names
    std::set<std::string> fingerprints;
    std::vector<int> chain;
    for (size_t i = 0; i < report->findings.size(); ++i) {
        const ReportFinding& finding = report->findings[i];
        // The chain holds indexes into report->walked from the window's root to the component, one
        // for each step that the locator should have.
        componentChain(report, finding.component, &chain);
        std::string locator = componentLocator(report, finding.window, chain);
        ParsedLocator parsed;
        ASSERT_EQ(parseLocator(locator, &parsed), 0) << locator;
        EXPECT_EQ(parsed.title, report->windows[static_cast<size_t>(finding.window)].title);
        ASSERT_EQ(parsed.steps.size(), chain.size()) << locator;
        for (size_t s = 0; s < chain.size(); ++s) {
            const ReportComponent& step = report->walked[static_cast<size_t>(chain[s])];
            // A component that could not be read has no role or name to rely on, so its step is
            // expected to come back with both empty.
            EXPECT_EQ(parsed.steps[s].role, step.readable ? step.roleEn : "") << locator;
            EXPECT_EQ(parsed.steps[s].name, step.readable ? step.name : "") << locator;
            // The ordinal is written when siblings would otherwise look the same; a lone step
            // reads back as 0 even though the component has an ordinal of its own.
            EXPECT_EQ(parsed.steps[s].ordinal, step.sameSiblings > 1 ? step.ordinal : 0) << locator;
            EXPECT_LE(step.ordinal, step.sameSiblings) << locator;
        }
        // The window's number is part of the key, because two windows may hold the same path and
        // then share a locator rightly.
        std::string key = std::to_string(finding.window) + "\n" + locator;
        // emplace keeps the first entry, so further findings on one component pass, while a second
        // component with the same locator shows up as a different number.
        auto found = componentOf.emplace(key, finding.component);
        EXPECT_EQ(found.first->second, finding.component) << "two components share " << locator;
        EXPECT_TRUE(fingerprints.insert(report->fingerprints[i]).second) << report->fingerprints[i];
    }
}

TEST_F(RandomCheck, TreeCheckAndHeadlessCheckAgreeAndKeepNothing) {
    // The tick count differs from run to run, and each round adds its number to it. The trace
    // prints the sum, which is the value to seed a generator with to get that tree back.
    unsigned seed = static_cast<unsigned>(GetTickCount());
    const int kRuns = 40;
    for (int run = 0; run < kRuns; ++run) {
        Generator generator;
        generator.random.seed(seed + static_cast<unsigned>(run));
        // Gives 10 to 59 components. It is drawn from the seeded generator, so the seed also fixes
        // the tree's size.
        generator.planned = 10 + generator.pick(50);
        std::string windowsJson;
        int windowCount = 1 + generator.pick(2);
        for (int w = 0; w < windowCount; ++w)
            windowsJson += std::string(w > 0 ? "," : "") + "{\"class\":\"SunAwtFrame\",\"root\":" +
                           generator.component(1) + "}";
        // Relation targets were drawn before the tree's size was known: each
        // "c@N" names component N modulo the components made.
        std::string fixture = "{\"windows\":[" + windowsJson + "]}";
        for (size_t at = fixture.find("\"c@"); at != std::string::npos; at = fixture.find("\"c@", at)) {
            // Here "at" is the opening quote and "end" the closing one, and the digits start three
            // characters in. With 20 components, "c@57" becomes "c17". The quotes are replaced
            // along with the text, and the result no longer matches the search.
            size_t end = fixture.find('"', at + 1);
            int drawn = std::stoi(fixture.substr(at + 3, end - at - 3));
            fixture.replace(at, end - at + 1, "\"c" + std::to_string(drawn % generator.components) + "\"");
            ++at;
        }
        SCOPED_TRACE("seed " + std::to_string(seed + static_cast<unsigned>(run)));
        for (HWND window : windows)
            DestroyWindow(window);
        windows.clear();
        // Run while no windows are left, so that the tree gives up the previous round's components
        // before loadFixture puts others in their place. The same command after the new windows
        // are made fills it again.
        SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
        std::string error;
        ASSERT_TRUE(loadFixture(&sim, fixture, &error)) << error << "\n" << fixture;
        for (int w = 0; w < windowCount; ++w)
            makeWindow("SunAwtFrame", w + 1);
        SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
        // Filling the tree may already have counted some uses, so the checks are measured against
        // these values rather than against zero.
        int staleBefore = sim.staleUses();
        int unknownBefore = sim.unknownUses();

        TreeCheck tree;
        ASSERT_EQ(checkTreeItems(gInspector.treeView, nullptr, &tree), 0);
        // Tested before the headless check runs, because this stricter rule holds for the tree
        // check alone; the headless walk has an allowance further down.
        EXPECT_EQ(sim.unknownUses(), unknownBefore);
        HeadlessOptions options = {false, L"", false, defaultCheckChoice()};
        CheckReport headless;
        ASSERT_EQ(runHeadlessCheck(&options, &headless), 0);

        // Each side becomes a text with one line per finding, the rule's id and the path.
        // Comparing the texts also catches a different order or a repeated finding, which
        // comparing sets would miss.
        std::string fromTree;
        for (const CheckRow& row : tree.rows)
            fromTree += std::string(kCheckRules[row.rule].id) + "  " + checkRowPath(&tree, &row) + "\n";
        std::string fromHeadless;
        for (const ReportFinding& finding : headless.findings)
        {
            std::vector<int> chain;
            componentChain(&headless, finding.component, &chain);
            std::vector<std::string> labels;
            for (int row : chain)
                labels.push_back(componentLabel(&headless.walked[static_cast<size_t>(row)]));
            fromHeadless += std::string(kCheckRules[finding.rule].id) + "  " + joined(labels) + "\n";
        }
        EXPECT_EQ(withoutReferences(fromTree), withoutReferences(fromHeadless)) << fixture;
        EXPECT_EQ(tree.components, headless.components);
        expectLocatorsSound(&headless);
        for (int level = 0; level < kCheckLevelCount; ++level)
            EXPECT_EQ(tree.findings[level], headless.counts[level]);
        // The checks added no use of a released reference and kept nothing.
        EXPECT_EQ(sim.staleUses(), staleBefore);
        // The walk reads the context of a null child it reaches (and fails):
        // that is all (children of an unreadable component are not reached).
        EXPECT_LE(sim.unknownUses(), unknownBefore + generator.nullChildren);
        EXPECT_EQ(sim.badReleases(), 0);
        // What is still out must be exactly what the fixture counts as held, so a reference that
        // either check forgot to release shows up as a surplus.
        EXPECT_EQ(sim.outstandingReferences(), heldReferences());
        // The expectations let the loop go on, and an assertion inside expectLocatorsSound leaves
        // just that function. Stopping here keeps the first failing seed from being buried under
        // later rounds.
        if (HasFailure())
            break;
    }
}

}  // namespace
