// The planted violations: each a clean window with one component (or pair)
// that breaks exactly one rule, and the one finding it must give, as
// "RULE  COMPONENT" lines and the summary. Shared by the check over the
// inspector's tree and by arbocheck.
#pragma once

#include <string>

// A clean 400 x 300 frame around the planted children.
inline std::string formWith(const std::string& children) {
    return R"({"windows":[{"class":"SunAwtFrame","root":{"name":"Form","role":"frame",)"
           R"("states":"enabled,visible,showing","bounds":[0,0,400,300],"children":[)" +
           children + "]}}]}";
}

inline const char kButtonStates[] = R"("states":"enabled,focusable,visible,showing")";

struct PlantedCase {
    const char* what;
    std::string children;
    std::string findings;
};

inline const PlantedCase kPlanted[] = {
    {"button without a name", std::string(R"({"role":"push button","actions":["click"],)") + kButtonStates + "}",
     "name-missing  Form [frame] /  [push button]\n2 components, 1 error, 0 warnings, 0 to review\n"},
    {"check box named with blanks and a tab",
     std::string(R"({"name":" \t ","role":"check box","actions":["toggle"],)") + kButtonStates + "}",
     "name-missing  Form [frame] /  \t  [check box]\n2 components, 1 error, 0 warnings, 0 to review\n"},
    {"labeledBy relation without a target",
     std::string(R"({"role":"text","text":{},"relations":[{"key":"labeledBy","targets":[]}],)") + kButtonStates +
         "}",
     "name-missing  Form [frame] /  [text]\n2 components, 1 error, 0 warnings, 0 to review\n"},
    {"icon without name or description", R"({"role":"icon"})",
     "image-unnamed  Form [frame] /  [icon]\n2 components, 1 error, 0 warnings, 0 to review\n"},
    {"button without actions", std::string(R"({"name":"OK","role":"push button",)") + kButtonStates + "}",
     "action-missing  Form [frame] / OK [push button]\n2 components, 1 error, 0 warnings, 0 to review\n"},
    {"actions read with a result other than 1",
     std::string(R"({"name":"Tab","role":"page tab","actions":["select"],"results":{"getAccessibleActions":2},)") +
         kButtonStates + "}",
     "action-missing  Form [frame] / Tab [page tab]\n2 components, 1 error, 0 warnings, 0 to review\n"},
    {"actions that fail", std::string(R"({"name":"Go","role":"hyperlink","results":{"getAccessibleActions":0},)") +
                              kButtonStates + "}",
     "action-missing  Form [frame] / Go [hyperlink]\n2 components, 1 error, 0 warnings, 0 to review\n"},
    {"text field without text", std::string(R"({"name":"Notes","role":"text",)") + kButtonStates + "}",
     "text-missing  Form [frame] / Notes [text]\n2 components, 1 error, 0 warnings, 0 to review\n"},
    {"password with a text flag of 2",
     std::string(R"({"name":"PIN","role":"password text","text":{},"textFlag":2,)") + kButtonStates + "}",
     "text-missing  Form [frame] / PIN [password text]\n2 components, 1 error, 0 warnings, 0 to review\n"},
    {"slider without a value", std::string(R"({"name":"Volume","role":"slider",)") + kButtonStates + "}",
     "value-missing  Form [frame] / Volume [slider]\n2 components, 1 error, 0 warnings, 0 to review\n"},
    {"progress bar without a value", R"({"name":"Copying","role":"progress bar"})",
     "value-missing  Form [frame] / Copying [progress bar]\n2 components, 1 error, 0 warnings, 0 to review\n"},
    {"focused, not focusable", R"({"name":"Hint","role":"label","states":"enabled,visible,showing,focused"})",
     "state-conflict  Form [frame] / Hint [label]\n2 components, 1 error, 0 warnings, 0 to review\n"},
    {"selected, not selectable", R"({"name":"Row","role":"label","states":"enabled,visible,showing,selected"})",
     "state-conflict  Form [frame] / Row [label]\n2 components, 1 error, 0 warnings, 0 to review\n"},
    {"collapsed, not expandable", R"({"name":"Node","role":"label","states":"enabled,showing, collapsed "})",
     "state-conflict  Form [frame] / Node [label]\n2 components, 1 error, 0 warnings, 0 to review\n"},
    {"expanded and collapsed",
     R"({"name":"Both","role":"label","states":"enabled,showing,expandable,expanded,collapsed"})",
     "state-conflict  Form [frame] / Both [label]\n2 components, 1 error, 0 warnings, 0 to review\n"},
    {"enabled button not focusable",
     R"({"name":"Next","role":"push button","actions":["click"],"states":"enabled,visible,showing"})",
     "not-focusable  Form [frame] / Next [push button]\n2 components, 0 errors, 1 warning, 0 to review\n"},
    {"description repeats the name", R"({"name":"Help","description":"Help"})",
     "name-equals-description  Form [frame] / Help [panel]\n2 components, 0 errors, 1 warning, 0 to review\n"},
    {"name of 513 characters", R"({"name":{"repeat":"a","count":513}})",
     "name-too-long  Form [frame] / " + std::string(513, 'a') +
         " [panel]\n2 components, 0 errors, 1 warning, 0 to review\n"},
    {"zero width", R"({"name":"Gap","bounds":[10,10,0,20]})",
     "bounds-empty  Form [frame] / Gap [panel]\n2 components, 0 errors, 1 warning, 0 to review\n"},
    {"negative height", R"({"name":"Fold","bounds":[10,10,20,-3]})",
     "bounds-empty  Form [frame] / Fold [panel]\n2 components, 0 errors, 1 warning, 0 to review\n"},
    {"label for a field that does not point back",
     R"({"id":"caption","name":"Name:","role":"label","relations":[{"key":"labelFor","targets":["field"]}]},)"
     R"({"id":"field","name":"Field"})",
     "relation-unpaired  Form [frame] / Name: [label]\n3 components, 0 errors, 1 warning, 0 to review\n"},
    {"flow that points back to another component",
     R"({"id":"one","name":"One","relations":[{"key":"flowsTo","targets":["two"]}]},)"
     R"({"id":"two","name":"Two","relations":[{"key":"flowsFrom","targets":["three"]}]},)"
     R"({"id":"three","name":"Three","relations":[{"key":"flowsTo","targets":["two"]}]})",
     "relation-unpaired  Form [frame] / One [panel]\n4 components, 0 errors, 1 warning, 0 to review\n"},
    {"controller whose target's relations fail",
     R"({"id":"bar","name":"Bar","relations":[{"key":"controllerFor","targets":["pane"]}]},)"
     R"({"id":"pane","name":"Pane","results":{"getAccessibleRelationSet":0}})",
     "relation-unpaired  Form [frame] / Bar [panel]\n3 components, 0 errors, 1 warning, 0 to review\n"},
    {"index in parent off by some", R"({"name":"Late","indexInParent":5})",
     "index-mismatch  Form [frame] / Late [panel]\n2 components, 0 errors, 1 warning, 0 to review\n"},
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
     "0000000000000000\n2 components, 1 error, 0 warnings, 0 to review\n"},
};

