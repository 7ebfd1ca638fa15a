// The accessibility rules: one table that arbolens's check window and
// arbocheck share, the plain facts the rules read about one component, and
// the check run that feeds components to them in tree order.
//
// The rules themselves (evaluateRules) are pure: a component's facts, its
// parent's and two flags about its siblings and its window in, a set of
// findings out. Only gathering the facts (checkEnter) talks to the bridge:
// the component's relation set, its actions for the roles that need them,
// and the relation sets of the targets of paired relations.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include <vector>

#include "bridge_types.h"
#include "report_records.h"

enum CheckLevel : int {
    kCheckError,
    kCheckWarning,
    kCheckReview,
    kCheckLevelCount
};

// In the order of the rules table; findings of one component come in this
// order too. New rules go at the end, so that the numbers (SARIF's
// ruleIndex) of the old ones stay.
enum CheckRuleId : int {
    kRuleNameMissing,
    kRuleImageUnnamed,
    kRuleActionMissing,
    kRuleTextMissing,
    kRuleValueMissing,
    kRuleStateConflict,
    kRuleNotFocusable,
    kRuleNameEqualsDescription,
    kRuleNameTooLong,
    kRuleBoundsEmpty,
    kRuleRelationUnpaired,
    kRuleIndexMismatch,
    kRuleBoundsOutsideParent,
    kRuleSiblingDuplicate,
    kRuleRadioUngrouped,
    kRuleFocusMultiple,
    kRuleContextUnreadable,
    kRuleLabelTargetNotControl,
    kRuleRoleGeneric,
    kRuleNameNotDescriptive,
    kCheckRuleCount
};

struct CheckRule {
    const char* id;      // e.g. "name-missing"
    CheckLevel level;
    bool byDefault;      // runs unless a choice of rules leaves it out; else only when asked for by name
    const char* checks;  // what a finding means, one short sentence
    const char* advice;  // what to do about it, one line
};

extern const CheckRule kCheckRules[kCheckRuleCount];

// "error", "warning" or "review".
const char* checkLevelName(CheckLevel level);

// A set of rules, bit (1 << rule id) for each.
typedef uint32_t CheckFindings;
static_assert(kCheckRuleCount <= 32, "findings fit one bit set");

// The rules that run when no choice is made.
CheckFindings defaultCheckRules();

// The rule of an id, compared exactly ("name-missing"); -1 when none has it.
int checkRuleOfId(const char* id, size_t length);

// Roles the rules know, as bits of their en_US role text.
enum : uint32_t {
    kRoleInteractive = 0x1,     // push button ... hyperlink: the roles a user operates
    kRoleNeedsAction = 0x2,     // push button, toggle button, check box, radio button, combo box, menu item, hyperlink
    kRoleText = 0x4,            // text, password text
    kRoleValue = 0x8,           // slider, spinbox, scroll bar, progress bar
    kRoleIcon = 0x10,
    kRoleRadioButton = 0x20,
    kRoleFocusOptional = 0x40,  // menu item, hyperlink: interactive, yet often not focusable by design
    kRoleHoldsItems = 0x80,     // table, list, tree: their children are drawn by renderers
    kRoleTree = 0x100,
    kRolePageTab = 0x200,
    kRoleNamesEditor = 0x400,   // spinbox, combo box: a named one names the text field inside it
    kRoleCombo = 0x800,
    kRoleGeneric = 0x1000,      // swing component, awt component, canvas, unknown
    kRoleCommand = 0x2000,      // push button, toggle button, menu item, hyperlink
};

// States the rules know, as bits of the en_US state list.
enum : uint32_t {
    kStateShowing = 0x1,
    kStateFocusable = 0x2,
    kStateFocused = 0x4,
    kStateEnabled = 0x8,
    kStateSelected = 0x10,
    kStateSelectable = 0x20,
    kStateExpanded = 0x40,
    kStateCollapsed = 0x80,
    kStateExpandable = 0x100,
    kStateVisible = 0x200,
};

// The role bits of an en_US role text of at most `capacity` units (exact,
// case-sensitive match of the whole text).
uint32_t roleBits(const wchar_t* role, size_t capacity);

// The state bits of an en_US state list: entries separated by commas, each
// compared whole after blanks around it are dropped.
uint32_t stateBits(const wchar_t* states, size_t capacity);

// True when the text is empty or only blanks and tabs.
bool isBlankText(const wchar_t* text, size_t capacity);

// Characters of a text (a surrogate pair counts once), up to its terminator
// or `capacity` units.
int textCharacters(const wchar_t* text, size_t capacity);

// True when the two rectangles share some area (edges that only touch do
// not count).
bool rectanglesOverlap(int32_t ax, int32_t ay, int32_t aw, int32_t ah, int32_t bx, int32_t by, int32_t bw,
                       int32_t bh);

// True when a command's name, blanks and tabs around it dropped, tells a
// listener nothing: one character that is not a letter or digit, or "x",
// "X", "..." or the ellipsis character.
bool isNondescriptName(const wchar_t* name, size_t capacity);

enum : int {
    kFactRoleCapacity = 64,    // units of a relation target's role kept for the finding's text
    kCheckDetailCapacity = 160 // units of a finding's text, terminator included
};

// What the rules read about one component.
struct ComponentFacts {
    bool readable;               // its ContextInfo could be read; nothing else counts when not
    uint32_t roles;
    uint32_t states;
    bool nameBlank;
    bool descriptionBlank;
    bool descriptionEqualsName;  // the texts are identical (blank or not)
    bool nameNondescript;        // see isNondescriptName
    int nameCharacters;
    int32_t x, y, width, height;
    int32_t textFlag;            // only 1 means the component exposes text
    uint32_t interfaces;
    int32_t indexInParent;       // as the component reports it
    int32_t givenIndex;          // the index at which its parent gave it; -1 for a window's root
    // Where it stands, from its ancestors:
    bool item;                   // a table's, list's or tree's child, or anything inside a tree
    bool inPageTab;              // a page tab's child: the tab's content, which lies below the tab header
    bool namedByEditorParent;    // its parent or grandparent is a spinbox or combo box with a name
    // From the bridge beyond the ContextInfo:
    bool actionsPresent;         // getAccessibleActions gave exactly 1 and at least one action
    bool labeledByTarget;        // a labeledBy relation with at least one target
    bool memberOf;               // a memberOf relation
    int unpairedRelation;        // -1, or the paired relation (index of kPairedRelations) whose target lacks the way back
    bool labelTargetNotControl;  // a labelFor target whose role is neither interactive nor a value's
    wchar_t labelTargetRole[kFactRoleCapacity];  // that target's en_US role
};

// What a component's rules read about its parent.
struct ParentFacts {
    bool present;   // false for a window's root
    bool showing;
    int32_t x, y, width, height;
    uint32_t roles;
    bool nameBlank;
    bool inTree;    // a tree or inside one
};

// What a check looks at: the rules that run, and whether the rules that
// matter for a component the user can bring into view (a list in a tab
// that is not selected) look at visible components that are not showing.
struct CheckChoice {
    CheckFindings rules;
    bool includeHidden;
};

// The default choice: defaultCheckRules(), showing components only.
CheckChoice defaultCheckChoice();

// Fills the ContextInfo part of `facts`; the bridge answers stay false.
void readFacts(const ContextInfo* info, int32_t givenIndex, ComponentFacts* facts);

// True when the rules need the component's actions (action-missing can apply).
bool needsActions(const ComponentFacts* facts, const CheckChoice* choice);

// The rules that the component breaks. `duplicateSibling`: an earlier
// sibling is focusable and showing with the same non-blank name and role
// (the component being such itself); `focusedBefore`: the component is
// focused and an earlier one of its window is too.
CheckFindings evaluateRules(const ComponentFacts* facts, const ParentFacts* parent, bool duplicateSibling,
                            bool focusedBefore, const CheckChoice* choice);

// The text that says what was found ("focused but not focusable", "name of
// 600 characters"), for one rule that evaluateRules gave for the same facts;
// at most `capacity` units with the terminator (kCheckDetailCapacity is
// enough for any).
void describeFinding(CheckRuleId rule, const ComponentFacts* facts, const ParentFacts* parent, wchar_t* text,
                     size_t capacity);

// One component still open in a check run: what its children's rules read.
struct CheckFrame {
    ParentFacts facts;
    // The keys of its focusable, showing, named children so far: the first
    // one inline (most parents have one such child, and a deep chain has
    // one per level), a table from the second on.
    bool hasFirstKey;
    uint64_t firstKey[2];
    struct SiblingKeys* siblings;  // null until a second key comes
};

// One check: the open ancestors of the current component, the window's focus
// state and the bridge records (on the heap: an ActionSet alone is 128 KB).
// Everything the bridge hands out while gathering facts is given back before
// checkEnter returns.
struct CheckRun {
    CheckChoice choice;       // defaultCheckChoice() after checkRunInit; may be changed before the first component
    std::vector<CheckFrame> frames;
    bool focusSeen;           // a focused component in the current window already
    RelationSet* relations;
    RelationSet* targetRelations;
    ActionSet* actions;
    ContextInfo* targetInfo;  // a labelFor target's
    long long components;     // components entered
    long long findings[kCheckLevelCount];
    // What each finding of the component last entered says; valid until the
    // next checkEnter.
    wchar_t details[kCheckRuleCount][kCheckDetailCapacity];
};

// 0 when the run is ready, -1 when its records could not be allocated.
int checkRunInit(CheckRun* run);
void checkRunFree(CheckRun* run);

// Starts a new window: focus-multiple looks within one window only.
void checkBeginWindow(CheckRun* run);

// Checks one component, in tree order (parents before children, siblings in
// order); its children follow until the matching checkLeave. `info` is null
// when the component's ContextInfo could not be read (or its reference is
// null): the one finding is then context-unreadable, and no bridge call is
// made. Counts the component and its findings; `run->details` holds their
// texts.
CheckFindings checkEnter(CheckRun* run, VmId vmId, ObjectRef context, const ContextInfo* info, int32_t givenIndex);
void checkLeave(CheckRun* run);

// Opens the parent of a subtree that is checked on its own, so that the
// subtree's root is checked against it; the parent itself is not checked or
// counted. `info` is null when it could not be read. Closed with checkLeave.
void checkEnterParent(CheckRun* run, const ContextInfo* info);

// "N components, E errors, W warnings, R to review" into `buffer`.
void checkSummaryText(long long components, const long long findings[kCheckLevelCount], char* buffer,
                      size_t size);
