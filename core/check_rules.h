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
// order too.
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
    kCheckRuleCount
};

struct CheckRule {
    const char* id;      // e.g. "name-missing"
    CheckLevel level;
    const char* checks;  // what a finding means, one short sentence
    const char* advice;  // what to do about it, one line
};

extern const CheckRule kCheckRules[kCheckRuleCount];

// "error", "warning" or "review".
const char* checkLevelName(CheckLevel level);

// A set of rules, bit (1 << rule id) for each.
typedef uint32_t CheckFindings;
static_assert(kCheckRuleCount <= 32, "findings fit one bit set");

// Roles the rules know, as bits of their en_US role text.
enum : uint32_t {
    kRoleInteractive = 0x1,   // push button ... hyperlink: the fifteen roles a user operates
    kRoleNeedsAction = 0x2,   // push button, toggle button, check box, radio button, combo box, menu item, hyperlink, page tab
    kRoleText = 0x4,          // text, password text
    kRoleValue = 0x8,         // slider, spin box, scroll bar, progress bar
    kRoleIcon = 0x10,
    kRoleRadioButton = 0x20,
    kRoleFocusOptional = 0x40,  // menu item, hyperlink: interactive, yet often not focusable by design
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

// What the rules read about one component.
struct ComponentFacts {
    bool readable;               // its ContextInfo could be read; nothing else counts when not
    uint32_t roles;
    uint32_t states;
    bool nameBlank;
    bool descriptionBlank;
    bool descriptionEqualsName;  // the texts are identical (blank or not)
    int nameCharacters;
    int32_t x, y, width, height;
    int32_t textFlag;            // only 1 means the component exposes text
    uint32_t interfaces;
    int32_t indexInParent;       // as the component reports it
    int32_t givenIndex;          // the index at which its parent gave it; -1 for a window's root
    // From the bridge beyond the ContextInfo:
    bool actionsPresent;         // getAccessibleActions gave exactly 1 and at least one action
    bool labeledByTarget;        // a labeledBy relation with at least one target
    bool memberOf;               // a memberOf relation
    bool relationUnpaired;       // a paired relation to a target without the inverse relation back
};

// What a component's rules read about its parent.
struct ParentFacts {
    bool present;   // false for a window's root
    bool showing;
    int32_t x, y, width, height;
};

// Fills the ContextInfo part of `facts`; the bridge answers stay false.
void readFacts(const ContextInfo* info, int32_t givenIndex, ComponentFacts* facts);

// True when the rules need the component's actions (action-missing can apply).
bool needsActions(const ComponentFacts* facts);

// The rules that the component breaks. `duplicateSibling`: an earlier
// sibling is focusable and showing with the same non-blank name and role
// (the component being such itself); `focusedBefore`: the component is
// focused and an earlier one of its window is too.
CheckFindings evaluateRules(const ComponentFacts* facts, const ParentFacts* parent, bool duplicateSibling,
                            bool focusedBefore);

// One component still open in a check run: what its children's rules read.
struct CheckFrame {
    ParentFacts facts;
    struct SiblingKeys* siblings;  // keys of its focusable, showing, named children so far; null until one
};

// One check: the open ancestors of the current component, the window's focus
// state and the bridge records (on the heap: an ActionSet alone is 128 KB).
// Everything the bridge hands out while gathering facts is given back before
// checkEnter returns.
struct CheckRun {
    std::vector<CheckFrame> frames;
    bool focusSeen;           // a focused component in the current window already
    RelationSet* relations;
    RelationSet* targetRelations;
    ActionSet* actions;
    long long components;     // components entered
    long long findings[kCheckLevelCount];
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
// made. Counts the component and its findings.
CheckFindings checkEnter(CheckRun* run, VmId vmId, ObjectRef context, const ContextInfo* info, int32_t givenIndex);
void checkLeave(CheckRun* run);

// Opens the parent of a subtree that is checked on its own, so that the
// subtree's root is checked against it; the parent itself is not checked or
// counted. `info` is null when it could not be read. Closed with checkLeave.
void checkEnterParent(CheckRun* run, const ContextInfo* info);

// "N components, E errors, W warnings, R to review" into `buffer`.
void checkSummaryText(long long components, const long long findings[kCheckLevelCount], char* buffer,
                      size_t size);
