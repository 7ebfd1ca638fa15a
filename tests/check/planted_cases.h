// The planted violations: each a clean window with one component (or pair)
// that breaks exactly one rule, and the one finding it must give, as
// "RULE  COMPONENT: DETAIL" lines and the summary. Shared by the check over the
// inspector's tree and by arbocheck.
#pragma once

#include <string.h>

#include <string>

// A clean 400 x 300 frame around the planted children.
inline std::string formWith(const std::string& children) {
    // The children text is pasted between the brackets as it stands, so it has to be JSON objects
    // already joined by commas, with none before the first or after the last; an empty string
    // gives an empty array. The frame itself counts as a component, which is why a case with a
    // single planted child expects "2 components". Its bounds matter as well: they are the parent
    // rectangle printed in the bounds-outside-parent finding.
    return R"({"windows":[{"class":"SunAwtFrame","root":{"name":"Form","role":"frame",)"
           R"("states":"enabled,visible,showing","bounds":[0,0,400,300],"children":[)" +
           children + "]}}]}";
}

// A bare JSON member, without braces or commas: the caller writes the comma before it and the
// closing brace after it. The component is focusable and showing, so a case built on it does not
// also give not-focusable. As this is a char array, the text to its left has to be a std::string,
// since two arrays cannot be joined with +.
inline const char kButtonStates[] = R"("states":"enabled,focusable,visible,showing")";

// The recorded Swing window with defects planted: the OK button renamed
// "X", the Cancel button and the Volume slider without names.
inline std::string withPlantedDefects(std::string fixture) {
    // The order of the edits does not matter: neither "X" nor the empty name is text that another
    // edit looks for.
    const struct {
        // Matched byte for byte, including the blank after the colon and the trailing comma. A
        // fixture written without that blank, or with the name as the last member of its object,
        // would not match. The closing quote keeps longer names that merely begin with "OK" out of
        // it.
        const char* from;
        // Keeps the key and the comma so that the JSON around it stays well formed. For a
        // component without a name the member stays, with an empty string as its value.
        const char* to;
    } edits[] = {{"\"name\": \"OK\",", "\"name\": \"X\","},
                 {"\"name\": \"Cancel\",", "\"name\": \"\","},
                 {"\"name\": \"Volume\",", "\"name\": \"\","}};
    // The edits run one after another on the same string, so each search sees the result of the
    // edits before it.
    for (const auto& edit : edits) {
        // Searches from the start and takes the first match; a later component of the same name
        // keeps its name. The test for npos is needed because replace throws out_of_range for a
        // position past the end. A text that is not found is passed over silently. For the OK
        // button, 13 characters are replaced by 12, so positions found earlier would no longer
        // hold, and the search is made afresh for each edit.
        size_t at = fixture.find(edit.from);
        if (at != std::string::npos)
            fixture.replace(at, strlen(edit.from), edit.to);
    }
    // The parameter was taken by value, so the caller's fixture is unchanged and the same
    // recording can be used again without the defects.
    return fixture;
}

// The Swing corpus's planted windows (sim/bridge/fixtures/swing-planted.json,
// recorded by sim/recorder/SwingCorpus.java): each planted defect's
// finding, as "RULE  COMPONENT: DETAIL" lines and the summary.
namespace corpus {
// Path steps are "name [role]" joined by " / ". A component without a name leaves its name part
// empty, so two blanks follow the slash, as in "/  [root pane]". Those double blanks are part of
// the expected text; closing them up would break the comparison.
inline const std::string kForm = "Planted Form [frame] /  [root pane] /  [layered pane] /  [panel]";
// Built from the string above, which therefore has to be defined first. The path carries no index,
// so sibling panels without names share it: it does not tell one component from another, and equal
// finding lines further down stand for different components.
inline const std::string kFields = kForm + " /  [panel] /  [panel]";  // also the row of choices
// The second planted window. It has the same unnamed root pane, layered pane and panel below its
// frame, so the frame's name is what tells the two sets of paths apart.
inline const std::string kBrowser = "Planted Browser [frame] /  [root pane] /  [layered pane] /  [panel]";
// The tab list bears the same name as one of its tabs; in the findings the role in brackets tells
// "Files [page tab list]" from "Files [page tab]".
inline const std::string kTabs = kBrowser + " /  [split pane] / Files [page tab list]";
// Goes straight after a component's path: it brings the colon and ends the line, so the next rule
// name can follow at once. The wording is for components that are showing; the hidden list needs
// its own text.
inline const std::string kNoName = ": focusable, without a name or a labeledBy target\n";
// With /hidden, the unnamed list in the tab that is not selected.
inline const std::string kHiddenList = "name-missing  " + kTabs +
                                       " / Notes [page tab] /  [scroll pane] /  [viewport] /  [list]: focusable and "
                                       "visible (not showing), without a name or a labeledBy target\n";

// The hidden flag adds one name-missing line and raises the errors from 12 to 13. The component
// count stays at 110 either way, because components that are not showing are counted even when
// they are not checked for this rule.
inline std::string plantedFindings(bool hidden) {
    // Lines stand in tree order, not by level: the browser window first, a component before those
    // inside it, so the hidden list comes right after its Notes tab. The summary has to agree with
    // the lines: 12 name-missing make the errors, not-focusable and role-generic the 2 warnings,
    // and two sibling-duplicate, two radio-ungrouped, label-target-not-control, image-unnamed and
    // name-not-descriptive the 7 to review. A planted defect added to the recording changes both a
    // line and these totals. The conditionals need their parentheses, as + binds tighter than ?:.
    return "not-focusable  " + kBrowser + " /  [tool bar] / Print [push button]: enabled and showing, but not "
                                          "focusable\n"
           "name-missing  " + kBrowser + " /  [split pane] /  [scroll pane] /  [viewport] /  [tree]" + kNoName +
           "name-missing  " + kTabs + " / Files [page tab] /  [scroll pane] /  [viewport] /  [table]" + kNoName +
           "name-missing  " + kTabs + " /  [page tab]" + kNoName +
           "sibling-duplicate  " + kTabs + " / Notes [page tab]: the same name and role as an earlier sibling\n" +
           (hidden ? kHiddenList : "") +
           // City (label not linked), postcode (a tool tip only), street
           // (its label names the phone field)
           "name-missing  " + kFields + " /  [text]" + kNoName +
           "name-missing  " + kFields + " /  [text]" + kNoName +
           "name-missing  " + kFields + " /  [text]" + kNoName +
           "name-missing  " + kFields + " /  [spinbox]" + kNoName +
           "name-missing  " + kFields + " /  [spinbox] /  [panel] /  [text]" + kNoName +
           "name-missing  " + kFields + " /  [slider]" + kNoName +
           "name-missing  " + kFields + " /  [check box]" + kNoName +
           "radio-ungrouped  " + kFields + " / Small [radio button]: no memberOf relation\n"
           "radio-ungrouped  " + kFields + " / Large [radio button]: no memberOf relation\n"
           "sibling-duplicate  " + kFields + " / Add [push button]: the same name and role as an earlier sibling\n"
           "role-generic  " + kFields + " / Volume dial [swing component]: focusable, with a generic role\n"
           "label-target-not-control  " + kForm + " /  [panel] / Comments: [label]: labelFor points to a scroll pane\n"
           "name-missing  " + kForm + " /  [panel] / Comments: [scroll pane] /  [viewport] /  [text]" + kNoName +
           "image-unnamed  " + kForm + " /  [panel] /  [icon]: an icon without a name or description\n"
           "name-missing  " + kForm + " /  [panel] /  [push button]" + kNoName +
           "name-not-descriptive  " + kForm + " /  [panel] / X [push button]: named only by a symbol\n" +
           (hidden ? "110 components, 13 errors, 2 warnings, 7 to review\n"
                   : "110 components, 12 errors, 2 warnings, 7 to review\n");
}
}  // namespace corpus

// One row of the table: the input for formWith and the complete text expected from the check of
// that window. The two built texts are std::string because many are joined at run time and the row
// must own the result.
struct PlantedCase {
    // Holds just a pointer, so give it a string literal; the characters of a temporary string
    // would be gone once the table is built.
    const char* what;
    // What goes inside the frame, one object or several. Relations name their targets by "id". In
    // the flow case One flows to Two, but Two's flowsFrom lists Three: One is reported, while
    // Three, whose target does point back, is not.
    std::string children;
    // Finding lines first, then the summary, each ended by a newline. The summary writes "1 error"
    // but "0 errors", and its component count includes the frame and planted components without a
    // finding: three flow components give 4.
    std::string findings;
};

// A new row needs everything the other rules ask of its role, or a second finding appears: the
// button named " X " has an action and the usual states, so its name alone is reported. Blanks in
// names are kept. The check box named blank, tab, blank is printed between "/ " and " [check
// box]", which gives two blanks on either side of the tab; in the raw string the \t is a JSON
// escape, in the finding a real tab. The component at x 400 begins exactly where the 400 wide
// frame ends, and already counts as outside.
inline const PlantedCase kPlanted[] = {
    {"button without a name", std::string(R"({"role":"push button","actions":["click"],)") + kButtonStates + "}",
     "name-missing  Form [frame] /  [push button]: focusable, without a name or a labeledBy target\n"
     "2 components, 1 error, 0 warnings, 0 to review\n"},
    {"check box named with blanks and a tab",
     std::string(R"({"name":" \t ","role":"check box","actions":["toggle"],)") + kButtonStates + "}",
     "name-missing  Form [frame] /  \t  [check box]: focusable, without a name or a labeledBy target\n"
     "2 components, 1 error, 0 warnings, 0 to review\n"},
    {"labeledBy relation without a target",
     std::string(R"({"role":"text","text":{},"relations":[{"key":"labeledBy","targets":[]}],)") + kButtonStates +
         "}",
     "name-missing  Form [frame] /  [text]: focusable, without a name or a labeledBy target\n"
     "2 components, 1 error, 0 warnings, 0 to review\n"},
    {"spinbox's field where the spinbox has no name either",
     std::string(R"({"role":"spinbox","value":{"current":"1"},)") + kButtonStates +
         R"(,"children":[{"role":"panel","children":[{"role":"text","text":{},)" + kButtonStates + "}]}]}",
     "name-missing  Form [frame] /  [spinbox]: focusable, without a name or a labeledBy target\n"
     "name-missing  Form [frame] /  [spinbox] /  [panel] /  [text]: focusable, without a name or a labeledBy "
     "target\n"
     "4 components, 2 errors, 0 warnings, 0 to review\n"},
    {"icon without name or description", R"({"role":"icon"})",
     "image-unnamed  Form [frame] /  [icon]: an icon without a name or description\n"
     "2 components, 0 errors, 0 warnings, 1 to review\n"},
    {"button without actions", std::string(R"({"name":"OK","role":"push button",)") + kButtonStates + "}",
     "action-missing  Form [frame] / OK [push button]: no accessible action\n"
     "2 components, 1 error, 0 warnings, 0 to review\n"},
    {"actions read with a result other than 1",
     std::string(R"({"name":"Bold","role":"toggle button","actions":["click"],)"
                 R"("results":{"getAccessibleActions":2},)") + kButtonStates + "}",
     "action-missing  Form [frame] / Bold [toggle button]: no accessible action\n"
     "2 components, 1 error, 0 warnings, 0 to review\n"},
    {"actions that fail", std::string(R"({"name":"Go","role":"hyperlink","results":{"getAccessibleActions":0},)") +
                              kButtonStates + "}",
     "action-missing  Form [frame] / Go [hyperlink]: no accessible action\n"
     "2 components, 1 error, 0 warnings, 0 to review\n"},
    {"text field without text", std::string(R"({"name":"Notes","role":"text",)") + kButtonStates + "}",
     "text-missing  Form [frame] / Notes [text]: no accessible text (text flag 0)\n"
     "2 components, 1 error, 0 warnings, 0 to review\n"},
    {"password with a text flag of 2",
     std::string(R"({"name":"PIN","role":"password text","text":{},"textFlag":2,)") + kButtonStates + "}",
     "text-missing  Form [frame] / PIN [password text]: no accessible text (text flag 2)\n"
     "2 components, 1 error, 0 warnings, 0 to review\n"},
    {"slider without a value", std::string(R"({"name":"Volume","role":"slider",)") + kButtonStates + "}",
     "value-missing  Form [frame] / Volume [slider]: no accessible value\n"
     "2 components, 1 error, 0 warnings, 0 to review\n"},
    {"spinbox without a value", std::string(R"({"name":"Copies","role":"spinbox",)") + kButtonStates + "}",
     "value-missing  Form [frame] / Copies [spinbox]: no accessible value\n"
     "2 components, 1 error, 0 warnings, 0 to review\n"},
    {"progress bar without a value", R"({"name":"Copying","role":"progress bar"})",
     "value-missing  Form [frame] / Copying [progress bar]: no accessible value\n"
     "2 components, 1 error, 0 warnings, 0 to review\n"},
    {"focused, not focusable", R"({"name":"Hint","role":"label","states":"enabled,visible,showing,focused"})",
     "state-conflict  Form [frame] / Hint [label]: focused but not focusable\n"
     "2 components, 1 error, 0 warnings, 0 to review\n"},
    {"expanded, not expandable", R"({"name":"Node","role":"label","states":"enabled,showing, expanded "})",
     "state-conflict  Form [frame] / Node [label]: expanded but not expandable\n"
     "2 components, 1 error, 0 warnings, 0 to review\n"},
    {"expanded and collapsed, focused and not focusable",
     R"({"name":"Both","role":"label","states":"enabled,showing,focused,expanded,collapsed"})",
     "state-conflict  Form [frame] / Both [label]: focused but not focusable; expanded and collapsed at once\n"
     "2 components, 1 error, 0 warnings, 0 to review\n"},
    {"enabled button not focusable",
     R"({"name":"Next","role":"push button","actions":["click"],"states":"enabled,visible,showing"})",
     "not-focusable  Form [frame] / Next [push button]: enabled and showing, but not focusable\n"
     "2 components, 0 errors, 1 warning, 0 to review\n"},
    {"name of 513 characters",
     std::string(R"({"name":{"repeat":"a","count":513},"role":"push button","actions":["click"],)") +
         kButtonStates + "}",
     "name-too-long  Form [frame] / " + std::string(513, 'a') +
         " [push button]: name of 513 characters\n2 components, 0 errors, 1 warning, 0 to review\n"},
    {"zero width", std::string(R"({"name":"Gap","role":"check box","actions":["click"],"bounds":[10,10,0,20],)") +
                       kButtonStates + "}",
     "bounds-empty  Form [frame] / Gap [check box]: showing with a size of 0 x 20\n"
     "2 components, 0 errors, 1 warning, 0 to review\n"},
    {"negative height", std::string(R"({"name":"Fold","role":"text","text":{},"bounds":[10,10,20,-3],)") +
                            kButtonStates + "}",
     "bounds-empty  Form [frame] / Fold [text]: showing with a size of 20 x -3\n"
     "2 components, 0 errors, 1 warning, 0 to review\n"},
    {"flow that points back to another component",
     R"({"id":"one","name":"One","relations":[{"key":"flowsTo","targets":["two"]}]},)"
     R"({"id":"two","name":"Two","relations":[{"key":"flowsFrom","targets":["three"]}]},)"
     R"({"id":"three","name":"Three","relations":[{"key":"flowsTo","targets":["two"]}]})",
     "relation-unpaired  Form [frame] / One [panel]: a flowsTo target has no flowsFrom back\n"
     "4 components, 0 errors, 0 warnings, 1 to review\n"},
    {"controller whose target's relations fail",
     R"({"id":"bar","name":"Bar","relations":[{"key":"controllerFor","targets":["pane"]}]},)"
     R"({"id":"pane","name":"Pane","results":{"getAccessibleRelationSet":0}})",
     "relation-unpaired  Form [frame] / Bar [panel]: a controllerFor target has no controlledBy back\n"
     "3 components, 0 errors, 0 warnings, 1 to review\n"},
    {"index in parent off by some", R"({"name":"Late","indexInParent":5})",
     "index-mismatch  Form [frame] / Late [panel]: index in parent 5, listed at 0\n"
     "2 components, 0 errors, 1 warning, 0 to review\n"},
    {"wholly outside the parent", R"({"name":"Far","bounds":[400,100,10,10]})",
     "bounds-outside-parent  Form [frame] / Far [panel]: at (400, 100, 10, 10), the parent at (0, 0, 400, 300)\n"
     "2 components, 0 errors, 0 warnings, 1 to review\n"},
    {"second button of the same name",
     std::string(R"({"name":"Add","role":"push button","actions":["click"],)") + kButtonStates +
         R"(},{"name":"Add","role":"push button","actions":["click"],)" + kButtonStates + "}",
     "sibling-duplicate  Form [frame] / Add [push button]: the same name and role as an earlier sibling\n"
     "3 components, 0 errors, 0 warnings, 1 to review\n"},
    {"radio button without a group",
     std::string(R"({"name":"Small","role":"radio button","actions":["click"],)") + kButtonStates + "}",
     "radio-ungrouped  Form [frame] / Small [radio button]: no memberOf relation\n"
     "2 components, 0 errors, 0 warnings, 1 to review\n"},
    {"two focused components",
     R"({"name":"A","states":"enabled,focusable,showing,focused"},)"
     R"({"name":"B","children":[{"name":"C","states":"enabled,focusable,showing,focused"}]})",
     "focus-multiple  Form [frame] / B [panel] / C [panel]: focused, after another focused component of the "
     "window\n4 components, 0 errors, 0 warnings, 1 to review\n"},
    {"null child", R"({"null":true})",
     "context-unreadable  Form [frame] / ERROR calling GetAccessibleContextInfo; vmID = 1, context = "
     "0000000000000000: its accessible information could not be read\n"
     "2 components, 1 error, 0 warnings, 0 to review\n"},
    {"label linked to a scroll pane",
     R"({"name":"Notes:","role":"label","relations":[{"key":"labelFor","targets":["notes-pane"]}]},)"
     R"({"id":"notes-pane","role":"scroll pane"})",
     "label-target-not-control  Form [frame] / Notes: [label]: labelFor points to a scroll pane\n"
     "3 components, 0 errors, 0 warnings, 1 to review\n"},
    {"custom widget that never set its role",
     R"({"name":"Dial","role":"swing component","states":"enabled,focusable,visible,showing"})",
     "role-generic  Form [frame] / Dial [swing component]: focusable, with a generic role\n"
     "2 components, 0 errors, 1 warning, 0 to review\n"},
    {"close button named X",
     std::string(R"({"name":" X ","role":"push button","actions":["click"],)") + kButtonStates + "}",
     "name-not-descriptive  Form [frame] /  X  [push button]: named only by a symbol\n"
     "2 components, 0 errors, 0 warnings, 1 to review\n"},
};
