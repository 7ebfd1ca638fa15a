/*
 * Checks the components of an accessibility tree against a fixed table of rules while a caller
 * walks the tree depth first. After checkRunInit, checkEnter turns a component's ContextInfo into
 * ComponentFacts, adds what the bridge tells about relations and actions, has evaluateRules derive
 * a bit set of findings, and words each finding through describeFinding. It then pushes a frame,
 * so that the component's children can be judged against their parent, and checkLeave must pop
 * that frame once the children are done. The CheckRun carries the shared state: the open frames,
 * the focus seen in the window, the counters and the buffers reused by the bridge calls.
 * checkBeginWindow belongs before each window, and checkRunFree at the end.
 */
#include "check_rules.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wctype.h>

#include <new>

#include "bridge_binding.h"

// The position in this table is the rule's number: checkEnter looks up the level of a CheckRuleId
// here, and bit n of a CheckFindings stands for entry n. A new rule must therefore take the same
// place here as in the CheckRuleId enumeration.
const CheckRule kCheckRules[kCheckRuleCount] = {
    {"name-missing", kCheckError, true, "A focusable control has no accessible name.",
     "Give it an accessible name, or a labeledBy relation to its visible label (JLabel.setLabelFor)."},
    {"image-unnamed", kCheckReview, true, "An icon has neither a name nor a description.",
     "If the icon tells something, give it an accessible name or description; a decorative one needs none."},
    {"action-missing", kCheckError, true, "A button, check box, combo box, menu item or link offers no action.",
     "Expose what it does (for example click) as an accessible action."},
    {"text-missing", kCheckError, true, "A text field does not expose its text.",
     "Expose the text through the accessible text interface."},
    {"value-missing", kCheckError, true, "A slider, spinbox, scroll bar or progress bar does not expose its value.",
     "Expose its current, minimum and maximum value through the accessible value interface."},
    {"state-conflict", kCheckError, true, "The component's states contradict each other.",
     "Report focused only with focusable and expanded only with expandable, and never expanded and collapsed "
     "at once."},
    {"not-focusable", kCheckWarning, true, "An enabled control cannot take the keyboard focus.",
     "Make it focusable, so that keyboard users can reach it."},
    {"name-equals-description", kCheckWarning, false, "The description repeats the name.",
     "Let the description add to the name, or leave it empty."},
    {"name-too-long", kCheckWarning, true, "A control's name is longer than 512 characters.",
     "Keep the name short; put longer text in the description."},
    {"bounds-empty", kCheckWarning, true, "A showing control has no area on screen.",
     "Give it a size, or do not report it as showing."},
    {"relation-unpaired", kCheckReview, true,
     "A controllerFor, controlledBy, flowsTo or flowsFrom target does not have the inverse relation back.",
     "Set the inverse relation on the target too: controllerFor with controlledBy, flowsTo with flowsFrom."},
    {"index-mismatch", kCheckWarning, true, "The index in parent differs from the place where the parent lists it.",
     "Report the index at which the parent gives the component."},
    {"bounds-outside-parent", kCheckReview, true, "A showing component lies wholly outside its parent.",
     "Check its position: it may be off screen, or its parent's bounds may be wrong."},
    {"sibling-duplicate", kCheckReview, true, "Two focusable siblings have the same name and role.",
     "Give each one a name that tells it apart from the others."},
    {"radio-ungrouped", kCheckReview, true, "A radio button belongs to no group.",
     "Group it with the other buttons of its choice through a memberOf relation (a ButtonGroup)."},
    {"focus-multiple", kCheckReview, true, "More than one component of the window is focused.",
     "Report the focused state on one component at a time."},
    {"context-unreadable", kCheckError, true, "The component's accessible information could not be read.",
     "Check that the component's accessible context is valid and answers requests."},
    {"label-target-not-control", kCheckReview, true,
     "A label's labelFor target is not a control (a scroll pane, viewport or panel, say).",
     "Link the label to the control inside the container, unless it is meant to name the container."},
    {"role-generic", kCheckWarning, true, "A focusable component has a generic role (swing component, awt "
     "component, canvas, unknown).",
     "Give the custom component an accessible context with the role of what it is (button, check box, ...)."},
    {"name-not-descriptive", kCheckReview, true, "A button, menu item or link is named only by a symbol (\"X\", "
     "\"...\").",
     "Name it after what it does (for example \"Close\"), and keep the symbol for the eye."},
};

// Sets bit n for each entry n with byDefault. Only name-equals-description (entry 7) is off, so
// the 20 rules give 0xFFFFF without 0x80, which is 0xFFF7F.
CheckFindings defaultCheckRules() {
    CheckFindings rules = 0;
    for (int rule = 0; rule < kCheckRuleCount; ++rule) {
        // The shift is done in 32 bits, so a rule numbered 32 or higher would not fit.
        if (kCheckRules[rule].byDefault)
            rules |= 1u << rule;
    }
    return rules;
}

CheckChoice defaultCheckChoice() {
    return {defaultCheckRules(), false};
}

// Compares `length` bytes, so `id` needs no terminator and may point into a longer list of ids.
// The length must match exactly: "name" (4) does not select "name-too-long" (13). An unknown,
// empty or null id gives -1.
int checkRuleOfId(const char* id, size_t length) {
    if (id == nullptr)
        return -1;
    for (int rule = 0; rule < kCheckRuleCount; ++rule) {
        // The length is compared first, which also keeps memcmp inside the table's id.
        if (strlen(kCheckRules[rule].id) == length && memcmp(kCheckRules[rule].id, id, length) == 0)
            return rule;
    }
    return -1;
}

const char* checkLevelName(CheckLevel level) {
    switch (level) {
    case kCheckError:
        return "error";
    case kCheckWarning:
        return "warning";
    case kCheckReview:
        return "review";
    default:
        return "?";
    }
}

namespace {

// Ties a role text to everything the rules need to know about it, so that they test bits and
// compare no role strings themselves.
struct RoleEntry {
    const wchar_t* role;
    uint32_t bits;
};

const uint32_t kPlainControl = kRoleInteractive;
// Each kind builds on the one before it: a command control is also an action control and
// interactive. Check boxes and combo boxes stop at the action level, so their names are not tested
// for being mere symbols.
const uint32_t kActionControl = kRoleInteractive | kRoleNeedsAction;
const uint32_t kCommandControl = kActionControl | kRoleCommand;

// Matched against the whole en_US role text, case included. A role that is not listed gets no bits
// and so meets only the rules that ask for no role, such as state-conflict or index-mismatch.
// Scroll bars, progress bars and icons lack kRoleInteractive on purpose: the rules for focusable
// controls do not apply to them.
const RoleEntry kRoles[] = {
    {L"push button", kCommandControl},
    {L"toggle button", kCommandControl},
    {L"check box", kActionControl},
    {L"radio button", kActionControl | kRoleRadioButton},
    {L"combo box", kActionControl | kRoleNamesEditor | kRoleCombo},
    {L"text", kPlainControl | kRoleText},
    {L"password text", kPlainControl | kRoleText},
    {L"slider", kPlainControl | kRoleValue},
    // Swing's role text is "spinbox"; "spin box" is the older spelling.
    {L"spinbox", kPlainControl | kRoleValue | kRoleNamesEditor},
    {L"spin box", kPlainControl | kRoleValue | kRoleNamesEditor},
    {L"list", kPlainControl | kRoleHoldsItems},
    {L"table", kPlainControl | kRoleHoldsItems},
    {L"tree", kPlainControl | kRoleHoldsItems | kRoleTree},
    {L"menu item", kCommandControl | kRoleFocusOptional},
    // A page tab is selected through its tab list's selection, not an action.
    {L"page tab", kPlainControl | kRolePageTab},
    {L"hyperlink", kCommandControl | kRoleFocusOptional},
    {L"scroll bar", kRoleValue},
    {L"progress bar", kRoleValue},
    {L"icon", kRoleIcon},
    {L"swing component", kRoleGeneric},
    {L"awt component", kRoleGeneric},
    {L"canvas", kRoleGeneric},
    {L"unknown", kRoleGeneric},
};

struct StateEntry {
    const wchar_t* state;
    uint32_t bit;
};

// States not listed here are ignored by stateBits; no rule looks at them.
const StateEntry kStates[] = {
    {L"showing", kStateShowing},       {L"focusable", kStateFocusable},   {L"focused", kStateFocused},
    {L"enabled", kStateEnabled},       {L"selected", kStateSelected},     {L"selectable", kStateSelectable},
    {L"expanded", kStateExpanded},     {L"collapsed", kStateCollapsed},   {L"expandable", kStateExpandable},
    {L"visible", kStateVisible},
};

// The relations that come in pairs, each with its inverse. labelFor and
// labeledBy are not among them: Swing's JLabel.setLabelFor gives the label
// labelFor, while the field only takes its name from the label and never
// reports labeledBy back.
struct RelationPair {
    const wchar_t* key;
    const wchar_t* inverse;
};

// Both directions are listed, so a relation is checked from whichever end the walk meets.
// ComponentFacts::unpairedRelation is an index into this array, which describeFinding uses to name
// the pair.
const RelationPair kPairedRelations[] = {
    {L"controllerFor", L"controlledBy"}, {L"controlledBy", L"controllerFor"},
    {L"flowsTo", L"flowsFrom"},          {L"flowsFrom", L"flowsTo"},
};

// Sizes in UTF-16 units of the bridge's fixed text buffers. They bound every read of such a
// buffer, since a terminator is not taken for granted.
const int kRelationKeyCapacity = 256;
const int kNameCapacity = 1024;
// Counted in characters, not units: a name of exactly 512 passes, one of 513 is reported.
const int kMaxNameCharacters = 512;

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// Exact comparison that includes the terminator, so "text" does not match a buffer holding "text
// field". The test of the length against `capacity` comes first and keeps the compared `length` +
// 1 units inside the buffer.
bool sameText(const wchar_t* text, size_t capacity, const wchar_t* expected) {
    size_t length = wcslen(expected);
    return length < capacity && wcsncmp(text, expected, length + 1) == 0;
}

// Brings a count reported by the bridge into 0..`capacity` before it is used as a loop bound over
// a fixed array: -3 becomes 0, and a count above the capacity becomes the capacity.
int clampCount(int32_t count, int capacity) {
    if (count < 0)
        return 0;
    return count < capacity ? count : capacity;
}

// A sibling's name and role, hashed twice (64 bits each, different seeds):
// a false duplicate needs both to collide.
struct SiblingKey {
    uint64_t a;
    uint64_t b;
};

// Spreads the high bits into the low ones, which SiblingKeys uses as the slot number. Each step
// can be undone, so two different inputs never become equal here.
uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// Continues the two running hashes in `a` and `b`, so that several texts can be fed in one after
// the other. Stops at the terminator or at `capacity`, whichever comes first.
void hashText(const wchar_t* text, size_t capacity, uint64_t* a, uint64_t* b) {
    for (size_t i = 0; i < capacity && text[i] != L'\0'; ++i) {
        // The cast keeps the value at 16 bits, so no unit can equal the 0x10000 that marks the end
        // of a text.
        uint64_t unit = static_cast<uint16_t>(text[i]);
        *a = (*a ^ unit) * 0x100000001b3ULL;
        *b = (*b + unit + 1) * 0x9e3779b97f4a7c15ULL;
        *b ^= *b >> 29;
    }
    // The terminator, so that "ab"+"c" and "a"+"bc" differ.
    *a = (*a ^ 0x10000) * 0x100000001b3ULL;
    *b = (*b + 0x10001) * 0x9e3779b97f4a7c15ULL;
}

// Name first, then role, both into the same pair of hashes: a "Save" button and a "Save" menu item
// get different keys. `info` must not be null.
SiblingKey siblingKey(const ContextInfo* info) {
    uint64_t a = 0xcbf29ce484222325ULL;
    uint64_t b = 0x2545f4914f6cdd1dULL;
    hashText(info->name, kNameCapacity, &a, &b);
    hashText(info->role_en_US, 256, &a, &b);
    return {mix(a), mix(b)};
}

}  // namespace

// The keys of one parent's focusable, showing, named children: an
// open-addressing table (a wide parent has 100,000 children, and a node per
// key would cost an allocation each). A slot with a == 0 and b == 0 is empty;
// a key that hashes to it is stored as (0, 1).
struct SiblingKeys {
    std::vector<SiblingKey> slots;  // a power of two, at most half full
    size_t used = 0;

    // False when the key was there already; true when it was added (or could
    // not be for lack of memory: no duplicate is then claimed).
    bool insert(SiblingKey key) {
        // Keeps the all-zero pair free as the mark of an empty slot; without this such a key would
        // be stored but never found again.
        if (key.a == 0 && key.b == 0)
            key.b = 1;
        // Grows before the slot is looked for, since growing moves the keys. With 16 slots the
        // eighth key still fits (16 > 16 is false), and the ninth (18 > 16) doubles the table to
        // 32.
        if ((used + 1) * 2 > slots.size() && !grow())
            return true;
        // The size is a power of two, so the mask does the work of a modulo: with 16 slots, a key
        // whose `a` ends in 0xF starts at slot 15 and goes on at slot 0.
        size_t mask = slots.size() - 1;
        // Needs no end condition: at least half of the slots are empty, so the probe meets either
        // the key or a free slot.
        for (size_t i = static_cast<size_t>(key.a) & mask;; i = (i + 1) & mask) {
            SiblingKey& slot = slots[i];
            if (slot.a == 0 && slot.b == 0) {
                slot = key;
                ++used;
                return true;
            }
            if (slot.a == key.a && slot.b == key.b)
                return false;
        }
    }

    // Doubles the table, starting at 16 slots, and places each key anew, because its slot depends
    // on the size. The old slots stay in use until the swap, and `used` does not change.
    bool grow() {
        size_t size = slots.empty() ? 16 : slots.size() * 2;
        std::vector<SiblingKey> bigger;
        if (size > bigger.max_size())
            return false;
        bigger.resize(size, SiblingKey{0, 0});
        size_t mask = size - 1;
        for (const SiblingKey& key : slots) {
            if (key.a == 0 && key.b == 0)
                continue;
            size_t i = static_cast<size_t>(key.a) & mask;
            // Looks for a free slot only: the keys of the old table already differ from one
            // another.
            while (bigger[i].a != 0 || bigger[i].b != 0)
                i = (i + 1) & mask;
            bigger[i] = key;
        }
        slots.swap(bigger);
        return true;
    }
};

// The first entry that matches the whole role text decides. A null, empty or unlisted role gives
// 0, which evaluateRules reads as "no special role".
uint32_t roleBits(const wchar_t* role, size_t capacity) {
    if (role == nullptr)
        return 0;
    for (const RoleEntry& entry : kRoles) {
        if (sameText(role, capacity, entry.role))
            return entry.bits;
    }
    return 0;
}

// Splits the comma-separated list, trims blanks around each part and adds the bit of each state it
// knows. In "focusable, showing" (18 units) the first part is 0..9; the second starts at 10 and is
// trimmed to 11..18. Order and repetition do not matter.
uint32_t stateBits(const wchar_t* states, size_t capacity) {
    if (states == nullptr)
        return 0;
    size_t length = wcsnlen(states, capacity);
    uint32_t bits = 0;
    size_t start = 0;
    // `start` may equal `length` once, for an empty text or an empty part after a final comma.
    // Such a part matches nothing, as no listed state is empty, and the next start lies past the
    // end.
    while (start <= length) {
        size_t end = start;
        while (end < length && states[end] != L',')
            ++end;
        size_t first = start;
        size_t last = end;
        while (first < last && isBlank(states[first]))
            ++first;
        while (last > first && isBlank(states[last - 1]))
            --last;
        for (const StateEntry& entry : kStates) {
            size_t entryLength = wcslen(entry.state);
            // The part is not terminated, so the lengths are compared first; "expand" must not
            // pass for "expanded".
            if (last - first == entryLength && wcsncmp(states + first, entry.state, entryLength) == 0)
                bits |= entry.bit;
        }
        start = end + 1;
    }
    return bits;
}

// Only spaces and tabs count as blank; a line break or a no-break space makes the text non-blank.
// Null and empty texts are blank.
bool isBlankText(const wchar_t* text, size_t capacity) {
    if (text == nullptr)
        return true;
    for (size_t i = 0; i < capacity && text[i] != L'\0'; ++i) {
        if (!isBlank(text[i]))
            return false;
    }
    return true;
}

// Counts code points rather than UTF-16 units, so an emoji written as a surrogate pair counts
// once. readFacts uses it for the name's length, isNondescriptName to recognize such a pair.
int textCharacters(const wchar_t* text, size_t capacity) {
    if (text == nullptr)
        return 0;
    int count = 0;
    for (size_t i = 0; i < capacity && text[i] != L'\0'; ++i) {
        wchar_t unit = text[i];
        // A high surrogate followed by a low one is one character; a lone
        // surrogate counts as one too.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < capacity && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        ++count;
    }
    return count;
}

// The comparisons are strict, so rectangles that only touch do not overlap: one at x 0 with width
// 10 and one at x 10 share no pixel.
bool rectanglesOverlap(int32_t ax, int32_t ay, int32_t aw, int32_t ah, int32_t bx, int32_t by, int32_t bw,
                       int32_t bh) {
    // 64-bit sums: a bridge can report any int32 position and size.
    int64_t aRight = static_cast<int64_t>(ax) + aw;
    int64_t aBottom = static_cast<int64_t>(ay) + ah;
    int64_t bRight = static_cast<int64_t>(bx) + bw;
    int64_t bBottom = static_cast<int64_t>(by) + bh;
    return ax < bRight && bx < aRight && ay < bBottom && by < aBottom;
}

// Judges the name without its surrounding blanks. "+" and "..." are symbols, while "A", "7" and
// "OK" are not; "x" and "X" are letters and need their place in the list to be caught. An empty or
// blank name gives false, since name-missing deals with it.
bool isNondescriptName(const wchar_t* name, size_t capacity) {
    if (name == nullptr)
        return false;
    size_t length = wcsnlen(name, capacity);
    size_t first = 0;
    while (first < length && isBlank(name[first]))
        ++first;
    while (length > first && isBlank(name[length - 1]))
        --length;
    const wchar_t* trimmed = name + first;
    size_t units = length - first;
    static const wchar_t* const kSymbols[] = {L"x", L"X", L"...", L"\u2026"};
    for (const wchar_t* symbol : kSymbols) {
        if (wcslen(symbol) == units && wmemcmp(trimmed, symbol, units) == 0)
            return true;
    }
    // One unit left that is neither letter nor digit in the C locale in force.
    if (units == 1)
        return !iswalnum(trimmed[0]);
    // A surrogate pair: an emoji or a symbol outside the basic plane.
    return units == 2 && textCharacters(trimmed, 2) == 1;
}

// Fills the facts that come from the ContextInfo alone; relations, actions and the place in the
// tree are added later by the gather functions and placeFacts. `givenIndex` is the place at which
// the parent listed the component, negative when it is not known. A null `info` leaves `readable`
// false, and evaluateRules then looks at nothing else.
void readFacts(const ContextInfo* info, int32_t givenIndex, ComponentFacts* facts) {
    *facts = {};
    facts->givenIndex = givenIndex;
    // -1 means none; the 0 from the reset above would name the first entry of kPairedRelations.
    facts->unpairedRelation = -1;
    if (info == nullptr)
        return;
    facts->readable = true;
    facts->roles = roleBits(info->role_en_US, 256);
    facts->states = stateBits(info->states_en_US, 256);
    facts->nameBlank = isBlankText(info->name, kNameCapacity);
    facts->descriptionBlank = isBlankText(info->description, kNameCapacity);
    size_t nameLength = wcsnlen(info->name, kNameCapacity);
    size_t descriptionLength = wcsnlen(info->description, kNameCapacity);
    // Also true when both texts are empty, which is why the rule asks for a non-blank description
    // as well.
    facts->descriptionEqualsName =
        nameLength == descriptionLength && wmemcmp(info->name, info->description, nameLength) == 0;
    // Limited to roles that carry out a command: a list or a text field named "*" is not reported.
    facts->nameNondescript = (facts->roles & kRoleCommand) != 0 && isNondescriptName(info->name, kNameCapacity);
    facts->nameCharacters = textCharacters(info->name, kNameCapacity);
    facts->x = info->x;
    facts->y = info->y;
    facts->width = info->width;
    facts->height = info->height;
    facts->textFlag = info->accessibleText;
    facts->interfaces = info->accessibleInterfaces;
    facts->indexInParent = info->indexInParent;
}

namespace {

// Showing, or with the choice to include them, visible: the rules that a
// user meets once a tab or a scrolled part comes into view.
bool inView(const ComponentFacts* c, const CheckChoice* choice) {
    if ((c->states & kStateShowing) != 0)
        return true;
    return choice->includeHidden && (c->states & kStateVisible) != 0;
}

bool hasRule(const CheckChoice* choice, CheckRuleId rule) {
    return (choice->rules & (1u << rule)) != 0;
}

}  // namespace

// Used twice with the same facts: checkEnter asks it whether to make the bridge call, and
// evaluateRules whether `actionsPresent` means anything. The two must agree, or a component whose
// actions were never read would be reported as having none.
bool needsActions(const ComponentFacts* facts, const CheckChoice* choice) {
    return facts->readable && hasRule(choice, kRuleActionMissing) && (facts->roles & kRoleNeedsAction) != 0 &&
           !facts->item && (facts->states & kStateEnabled) != 0 && inView(facts, choice);
}

// Works on the gathered facts alone, with no bridge call and no change to the run, so the same
// facts give the same findings. `parent` may be null at the top of a walk. `duplicateSibling` and
// `focusedBefore` come from the caller because they depend on components met earlier.
CheckFindings evaluateRules(const ComponentFacts* c, const ParentFacts* parent, bool duplicateSibling,
                            bool focusedBefore, const CheckChoice* choice) {
    // The other facts still hold their defaults here and would raise false findings, such as an
    // index mismatch.
    if (!c->readable)
        return (1u << kRuleContextUnreadable) & choice->rules;
    CheckFindings found = 0;
    auto add = [&found](CheckRuleId rule) { found |= 1u << rule; };
    auto has = [c](uint32_t state) { return (c->states & state) != 0; };
    bool showing = has(kStateShowing);
    bool viewable = inView(c, choice);
    bool interactive = (c->roles & kRoleInteractive) != 0;
    // Items of lists, tables and trees are drawn by renderers and reached through their container,
    // so the rules for controls leave them out.
    bool control = interactive && !c->item;
    bool nonEmpty = c->width > 0 && c->height > 0;
    // The text field inside a named combo box or spinbox takes its name from there and needs none
    // of its own.
    bool namedByEditor = (c->roles & kRoleText) != 0 && c->namedByEditorParent;

    // Tests `viewable`, so that with includeHidden it also covers controls on a tab that is not
    // open; the rules on focusability and size below insist on showing.
    if (control && viewable && has(kStateFocusable) && c->nameBlank && !c->labeledByTarget && !namedByEditor)
        add(kRuleNameMissing);
    if ((c->roles & kRoleIcon) != 0 && showing && c->nameBlank && c->descriptionBlank)
        add(kRuleImageUnnamed);
    if (needsActions(c, choice) && !c->actionsPresent)
        add(kRuleActionMissing);
    // Goes by the flag in the ContextInfo and applies to hidden fields and to items as well.
    if ((c->roles & kRoleText) != 0 && c->textFlag != 1)
        add(kRuleTextMissing);
    if ((c->roles & kRoleValue) != 0 && (c->interfaces & kInterfaceValue) == 0)
        add(kRuleValueMissing);
    // Renderers report collapsed without expandable on tree rows and
    // selected without selectable on cells, and combo boxes never report
    // expandable: none of that misleads a user.
    bool expandedAlone = has(kStateExpanded) && !has(kStateExpandable) && !c->item && (c->roles & kRoleCombo) == 0;
    if ((has(kStateFocused) && !has(kStateFocusable)) || (has(kStateExpanded) && has(kStateCollapsed)) ||
        expandedAlone)
        add(kRuleStateConflict);
    // Menu items and links are exempt through kRoleFocusOptional, and so are disabled controls.
    if (control && (c->roles & kRoleFocusOptional) == 0 && has(kStateEnabled) && showing && !has(kStateFocusable))
        add(kRuleNotFocusable);
    if (!c->descriptionBlank && c->descriptionEqualsName)
        add(kRuleNameEqualsDescription);
    if (control && c->nameCharacters > kMaxNameCharacters)
        add(kRuleNameTooLong);
    if (control && showing && !nonEmpty)
        add(kRuleBoundsEmpty);
    if (c->unpairedRelation >= 0)
        add(kRuleRelationUnpaired);
    // The reported index is compared only when the walk knows the real place; checkEnterParent
    // passes -1, for example.
    if (c->givenIndex >= 0 && c->indexInParent != c->givenIndex)
        add(kRuleIndexMismatch);
    // Both rectangles must have an area, since one without any overlaps nothing and each child
    // would count as outside. Partial overlap is enough to pass. Items and the direct children of
    // a page tab are left out.
    if (!c->item && !c->inPageTab && showing && nonEmpty && parent != nullptr && parent->present &&
        parent->showing && parent->width > 0 && parent->height > 0 &&
        !rectanglesOverlap(c->x, c->y, c->width, c->height, parent->x, parent->y, parent->width, parent->height))
        add(kRuleBoundsOutsideParent);
    if (duplicateSibling && !c->item && !c->inPageTab)
        add(kRuleSiblingDuplicate);
    if ((c->roles & kRoleRadioButton) != 0 && !c->memberOf)
        add(kRuleRadioUngrouped);
    if (focusedBefore)
        add(kRuleFocusMultiple);
    if (c->labelTargetNotControl)
        add(kRuleLabelTargetNotControl);
    if ((c->roles & kRoleGeneric) != 0 && viewable && has(kStateFocusable))
        add(kRuleRoleGeneric);
    if (c->nameNondescript && showing)
        add(kRuleNameNotDescriptive);
    // The mask matters for more than the choice of rules: when no rule that reads relations is on,
    // `memberOf` stays false for lack of a read, and the radio-ungrouped bit raised above must
    // fall away here.
    return found & choice->rules;
}

namespace {

// Formats into `text`, which always ends terminated, cut if need be.
void formatDetail(wchar_t* text, int size, const wchar_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // One unit is held back for the terminator, because _vsnwprintf writes none when the text
    // fills the space. A negative result means the text was cut, and the last unit is then set
    // instead.
    int written = _vsnwprintf(text, static_cast<size_t>(size - 1), format, arguments);
    va_end(arguments);
    if (written < 0 || written >= size)
        text[size - 1] = L'\0';
    else
        text[written] = L'\0';
}

}  // namespace

// Words one finding with the values that caused it, from the same facts evaluateRules saw. Fixed
// texts go through `plain` to the common exit at the end; the cases with numbers or roles format
// at once and return. The text is empty when there is nothing to say, and cut when `capacity` is
// too small.
void describeFinding(CheckRuleId rule, const ComponentFacts* c, const ParentFacts* parent, wchar_t* text,
                     size_t capacity) {
    if (text == nullptr || capacity == 0)
        return;
    text[0] = L'\0';
    // formatDetail takes an int, so a larger capacity is limited rather than wrapped to a negative
    // size.
    int size = capacity > 0x7fffffff ? 0x7fffffff : static_cast<int>(capacity);
    auto has = [c](uint32_t state) { return (c->states & state) != 0; };
    const wchar_t* plain = nullptr;
    switch (rule) {
    case kRuleNameMissing:
        plain = (c->states & kStateShowing) != 0 ? L"focusable, without a name or a labeledBy target"
                                                   : L"focusable and visible (not showing), without a name or a "
                                                     L"labeledBy target";
        break;
    case kRuleImageUnnamed:
        plain = L"an icon without a name or description";
        break;
    case kRuleActionMissing:
        plain = L"no accessible action";
        break;
    case kRuleTextMissing:
        formatDetail(text, size, L"no accessible text (text flag %d)", static_cast<int>(c->textFlag));
        return;
    case kRuleValueMissing:
        plain = L"no accessible value";
        break;
    case kRuleStateConflict: {
        const wchar_t* parts[3] = {};
        // At most two parts come together: the two messages about the expanded state exclude each
        // other, and the clash with collapsed goes first.
        int count = 0;
        if (has(kStateFocused) && !has(kStateFocusable))
            parts[count++] = L"focused but not focusable";
        if (has(kStateExpanded) && has(kStateCollapsed))
            parts[count++] = L"expanded and collapsed at once";
        else if (has(kStateExpanded) && !has(kStateExpandable))
            parts[count++] = L"expanded but not expandable";
        if (count == 2)
            formatDetail(text, size, L"%ls; %ls", parts[0], parts[1]);
        else if (count == 1)
            formatDetail(text, size, L"%ls", parts[0]);
        return;
    }
    case kRuleNotFocusable:
        plain = L"enabled and showing, but not focusable";
        break;
    case kRuleNameEqualsDescription:
        plain = L"the description is the name again";
        break;
    case kRuleNameTooLong:
        formatDetail(text, size, L"name of %d characters", c->nameCharacters);
        return;
    case kRuleBoundsEmpty:
        formatDetail(text, size, L"showing with a size of %d x %d", static_cast<int>(c->width),
                 static_cast<int>(c->height));
        return;
    case kRuleRelationUnpaired:
        // The index is tested before use, since -1 stands for no unpaired relation. Index 2, for
        // example, gives "a flowsTo target has no flowsFrom back".
        if (c->unpairedRelation >= 0 &&
            c->unpairedRelation < static_cast<int>(sizeof kPairedRelations / sizeof kPairedRelations[0])) {
            const RelationPair& pair = kPairedRelations[c->unpairedRelation];
            formatDetail(text, size, L"a %ls target has no %ls back", pair.key, pair.inverse);
        }
        return;
    case kRuleIndexMismatch:
        formatDetail(text, size, L"index in parent %d, listed at %d", static_cast<int>(c->indexInParent),
                 static_cast<int>(c->givenIndex));
        return;
    case kRuleBoundsOutsideParent:
        if (parent != nullptr)
            formatDetail(text, size, L"at (%d, %d, %d, %d), the parent at (%d, %d, %d, %d)", static_cast<int>(c->x),
                     static_cast<int>(c->y), static_cast<int>(c->width), static_cast<int>(c->height),
                     static_cast<int>(parent->x), static_cast<int>(parent->y), static_cast<int>(parent->width),
                     static_cast<int>(parent->height));
        return;
    case kRuleSiblingDuplicate:
        plain = L"the same name and role as an earlier sibling";
        break;
    case kRuleRadioUngrouped:
        plain = L"no memberOf relation";
        break;
    case kRuleFocusMultiple:
        plain = L"focused, after another focused component of the window";
        break;
    case kRuleContextUnreadable:
        plain = L"its accessible information could not be read";
        break;
    case kRuleLabelTargetNotControl:
        formatDetail(text, size, L"labelFor points to a %ls", c->labelTargetRole);
        return;
    case kRuleRoleGeneric:
        plain = L"focusable, with a generic role";
        break;
    case kRuleNameNotDescriptive:
        plain = L"named only by a symbol";
        break;
    default:
        return;
    }
    formatDetail(text, size, L"%ls", plain);
}

namespace {

// The result points into kPairedRelations, so it needs no release, and gatherRelations can turn it
// into an index by subtraction. Null for a relation without an inverse to check, labelFor and
// labeledBy included.
const RelationPair* pairedRelation(const RelationInfo* relation) {
    for (const RelationPair& pair : kPairedRelations) {
        if (sameText(relation->key, kRelationKeyCapacity, pair.key))
            return &pair;
    }
    return nullptr;
}

// Gives back every target reference of a relation set read with success.
void releaseTargets(VmId vmId, const RelationSet* set) {
    int relations = clampCount(set->relationCount, kMaxRelations);
    for (int r = 0; r < relations; ++r) {
        const RelationInfo* relation = &set->relations[r];
        int targets = clampCount(relation->targetCount, kMaxRelationTargets);
        for (int t = 0; t < targets; ++t) {
            if (relation->targets[t] != 0)
                releaseJavaObject(vmId, relation->targets[t]);
        }
    }
}

// True when `target` has an `inverse` relation one of whose targets is
// `context`. A target whose relations cannot be read has none.
bool pointsBack(CheckRun* run, VmId vmId, ObjectRef target, const wchar_t* inverse, ObjectRef context) {
    // A buffer of its own: the caller is still going through run->relations when it asks about one
    // of the targets in it.
    RelationSet* set = run->targetRelations;
    set->relationCount = 0;
    if (getAccessibleRelationSet(vmId, target, set) == 0)
        return false;
    bool back = false;
    int relations = clampCount(set->relationCount, kMaxRelations);
    for (int r = 0; r < relations && !back; ++r) {
        const RelationInfo* relation = &set->relations[r];
        if (!sameText(relation->key, kRelationKeyCapacity, inverse))
            continue;
        int targets = clampCount(relation->targetCount, kMaxRelationTargets);
        // References to one Java object can differ in value, so identity is asked of the bridge
        // instead of comparing the numbers.
        for (int t = 0; t < targets && !back; ++t)
            back = relation->targets[t] != 0 && isSameObject(vmId, relation->targets[t], context) != 0;
    }
    // Reached with and without a match, as the loops end through `back` and not by a return that
    // would skip the release.
    releaseTargets(vmId, set);
    return back;
}

// The role of a labelFor target; false when its ContextInfo cannot be read
// (nothing is then claimed about it).
bool targetRole(CheckRun* run, VmId vmId, ObjectRef target, uint32_t* roles) {
    // The result stays in run->targetInfo after the return, and gatherRelations copies the role
    // text from there. The next call overwrites it.
    ContextInfo* info = run->targetInfo;
    memset(info, 0, sizeof *info);
    if (getAccessibleContextInfo(vmId, target, info) == 0)
        return false;
    *roles = roleBits(info->role_en_US, 256);
    return true;
}

// Lists the rules that use anything gatherRelations fills in. A new rule based on relations must
// be added here, or its facts keep their defaults whenever the other four are off.
bool wantsRelations(const CheckChoice* choice) {
    const CheckFindings readers = (1u << kRuleNameMissing) | (1u << kRuleRelationUnpaired) |
                                  (1u << kRuleRadioUngrouped) | (1u << kRuleLabelTargetNotControl);
    return (choice->rules & readers) != 0;
}

// The relation facts of one component: one relation set; for labelFor the
// targets' roles until one is not a control; for the other paired
// relations the targets' sets until one is found without the way back.
void gatherRelations(CheckRun* run, VmId vmId, ObjectRef context, ComponentFacts* facts) {
    RelationSet* set = run->relations;
    // Cleared because the buffer still holds the previous component's set.
    set->relationCount = 0;
    // The relation facts keep their defaults then, and there are no targets to release.
    if (getAccessibleRelationSet(vmId, context, set) == 0)
        return;
    bool checkPairs = hasRule(&run->choice, kRuleRelationUnpaired);
    bool checkLabels = hasRule(&run->choice, kRuleLabelTargetNotControl);
    int relations = clampCount(set->relationCount, kMaxRelations);
    for (int r = 0; r < relations; ++r) {
        const RelationInfo* relation = &set->relations[r];
        int targets = clampCount(relation->targetCount, kMaxRelationTargets);
        // memberOf and labeledBy need no call per target, so they are noted whichever reader rule
        // is on. memberOf counts by its mere presence, labeledBy only with a target that is not 0.
        if (sameText(relation->key, kRelationKeyCapacity, L"memberOf"))
            facts->memberOf = true;
        if (sameText(relation->key, kRelationKeyCapacity, L"labeledBy")) {
            for (int t = 0; t < targets; ++t)
                facts->labeledByTarget = facts->labeledByTarget || relation->targets[t] != 0;
        }
        if (checkLabels && sameText(relation->key, kRelationKeyCapacity, L"labelFor")) {
            // Stops at the first target that is not a control, so labelTargetRole keeps the role
            // of the one that decided.
            for (int t = 0; t < targets && !facts->labelTargetNotControl; ++t) {
                uint32_t roles = 0;
                // A progress bar or scroll bar is a fine target too: it shows a value.
                if (relation->targets[t] != 0 && targetRole(run, vmId, relation->targets[t], &roles) &&
                    (roles & (kRoleInteractive | kRoleValue)) == 0) {
                    facts->labelTargetNotControl = true;
                    wcsncpy(facts->labelTargetRole, run->targetInfo->role_en_US, kFactRoleCapacity - 1);
                    // wcsncpy leaves out the terminator when the role fills the space.
                    facts->labelTargetRole[kFactRoleCapacity - 1] = L'\0';
                }
            }
        }
        // Null when the rule is off, which skips the loop below and its bridge call per target.
        const RelationPair* pair = checkPairs ? pairedRelation(relation) : nullptr;
        for (int t = 0; pair != nullptr && t < targets && facts->unpairedRelation < 0; ++t) {
            // Only the first relation without a way back is kept, as its index in
            // kPairedRelations: a flowsTo relation gives 2.
            if (relation->targets[t] != 0 && !pointsBack(run, vmId, relation->targets[t], pair->inverse, context))
                facts->unpairedRelation = static_cast<int>(pair - kPairedRelations);
        }
    }
    // After the loop, since the targets are handed to the bridge throughout it.
    releaseTargets(vmId, set);
}

void gatherActions(CheckRun* run, VmId vmId, ObjectRef context, ComponentFacts* facts) {
    // Reset first, so that a count left by the previous component cannot pass for this one's.
    // Success and at least one action are both needed.
    run->actions->actionsCount = 0;
    facts->actionsPresent = getAccessibleActions(vmId, context, run->actions) == 1 && run->actions->actionsCount > 0;
}

// Keeps what the children need to know of this component. Unreadable components get a frame too,
// neither showing nor named, so that each checkEnter is matched by one checkLeave.
void pushFrame(CheckRun* run, const ComponentFacts* facts) {
    CheckFrame frame = {};
    frame.facts.present = true;
    frame.facts.showing = facts->readable && (facts->states & kStateShowing) != 0;
    frame.facts.x = facts->x;
    frame.facts.y = facts->y;
    frame.facts.width = facts->width;
    frame.facts.height = facts->height;
    frame.facts.roles = facts->roles;
    frame.facts.nameBlank = !facts->readable || facts->nameBlank;
    // Handed down from frame to frame: everything below a tree is an item at any depth, while in a
    // list or table only the direct children are.
    frame.facts.inTree = (facts->roles & kRoleTree) != 0 || (!run->frames.empty() && run->frames.back().facts.inTree);
    run->frames.push_back(frame);
}

// False when `key` is among the frame's children's keys already; true when
// it was added (or could not be for lack of memory: no duplicate is then
// claimed).
bool addSiblingKey(CheckFrame* frame, SiblingKey key) {
    if (frame->siblings == nullptr) {
        if (!frame->hasFirstKey) {
            frame->hasFirstKey = true;
            frame->firstKey[0] = key.a;
            frame->firstKey[1] = key.b;
            return true;
        }
        if (frame->firstKey[0] == key.a && frame->firstKey[1] == key.b)
            return false;
        frame->siblings = new (std::nothrow) SiblingKeys;
        if (frame->siblings == nullptr)
            return true;
        // The first key moves into the table too, because later calls search only there.
        frame->siblings->insert({frame->firstKey[0], frame->firstKey[1]});
    }
    return frame->siblings->insert(key);
}

// What the open ancestors say about the component about to be entered.
void placeFacts(const CheckRun* run, ComponentFacts* facts) {
    size_t depth = run->frames.size();
    if (depth == 0)
        return;
    const ParentFacts& parent = run->frames[depth - 1].facts;
    facts->item = (parent.roles & kRoleHoldsItems) != 0 || parent.inTree;
    facts->inPageTab = (parent.roles & kRolePageTab) != 0;
    auto namesEditor = [](const ParentFacts& above) {
        return (above.roles & kRoleNamesEditor) != 0 && !above.nameBlank;
    };
    // Looks two levels up, so that an editor wrapped in one container inside a named spinbox or
    // combo box is still recognized.
    facts->namedByEditorParent = namesEditor(parent) || (depth >= 2 && namesEditor(run->frames[depth - 2].facts));
}

}  // namespace

// Sets up a run with the default choice, which the caller may change afterwards. Returns 0, or -1
// when a buffer could not be allocated; nothing is left to free then. Old buffers and frames are
// not released here, so a run in use must go through checkRunFree first.
int checkRunInit(CheckRun* run) {
    run->choice = defaultCheckChoice();
    run->frames.clear();
    run->focusSeen = false;
    run->components = 0;
    for (long long& count : run->findings)
        count = 0;
    run->relations = static_cast<RelationSet*>(malloc(sizeof(RelationSet)));
    run->targetRelations = static_cast<RelationSet*>(malloc(sizeof(RelationSet)));
    run->actions = static_cast<ActionSet*>(malloc(sizeof(ActionSet)));
    run->targetInfo = static_cast<ContextInfo*>(malloc(sizeof(ContextInfo)));
    if (run->relations == nullptr || run->targetRelations == nullptr || run->actions == nullptr ||
        run->targetInfo == nullptr) {
        // Frees the buffers that were obtained; the pointers that are null do no harm to free.
        checkRunFree(run);
        return -1;
    }
    return 0;
}

// Also fit for a walk broken off halfway: frames still open are closed through checkLeave, which
// frees their sibling tables. The pointers are set to null, so a second call does nothing.
void checkRunFree(CheckRun* run) {
    while (!run->frames.empty())
        checkLeave(run);
    run->frames.shrink_to_fit();
    free(run->relations);
    free(run->targetRelations);
    free(run->actions);
    free(run->targetInfo);
    run->targetInfo = nullptr;
    run->relations = nullptr;
    run->targetRelations = nullptr;
    run->actions = nullptr;
}

// Only the focus is per window; the counters go on over all windows of the run.
void checkBeginWindow(CheckRun* run) {
    run->focusSeen = false;
}

// Judges one component and opens its frame; the caller visits the children next and then calls
// checkLeave, whatever the result was. A `context` of 0 counts as unreadable even if `info` is
// given. The texts in run->details are fresh only for the rules set in the result, and a later
// call may overwrite them.
CheckFindings checkEnter(CheckRun* run, VmId vmId, ObjectRef context, const ContextInfo* info, int32_t givenIndex) {
    ComponentFacts facts;
    readFacts(context != 0 ? info : nullptr, givenIndex, &facts);
    placeFacts(run, &facts);
    // Points into the vector of frames, so it and `parent` are valid only until pushFrame below,
    // which may move the frames.
    CheckFrame* parentFrame = run->frames.empty() ? nullptr : &run->frames.back();
    bool duplicateSibling = false;
    bool focusedBefore = false;
    if (facts.readable) {
        if (wantsRelations(&run->choice))
            gatherRelations(run, vmId, context, &facts);
        if (needsActions(&facts, &run->choice))
            gatherActions(run, vmId, context, &facts);
        const uint32_t focusableShowing = kStateFocusable | kStateShowing;
        // Renderers repeat data: items and a tab's content are not keyed.
        if (parentFrame != nullptr && hasRule(&run->choice, kRuleSiblingDuplicate) && !facts.item &&
            !facts.inPageTab && (facts.states & focusableShowing) == focusableShowing && !facts.nameBlank) {
            // The first of several equal siblings passes and the later ones are reported, as only
            // they find the key there.
            duplicateSibling = !addSiblingKey(parentFrame, siblingKey(info));
        }
        if ((facts.states & kStateFocused) != 0) {
            // Read before it is set, so the first focused component of a window is not reported
            // and the following ones are.
            focusedBefore = run->focusSeen;
            run->focusSeen = true;
        }
    }
    const ParentFacts* parent = parentFrame != nullptr ? &parentFrame->facts : nullptr;
    CheckFindings found = evaluateRules(&facts, parent, duplicateSibling, focusedBefore, &run->choice);

    ++run->components;
    for (int rule = 0; rule < kCheckRuleCount; ++rule) {
        if ((found & (1u << rule)) == 0)
            continue;
        // Counted by level and not by rule, which is the form checkSummaryText takes.
        ++run->findings[kCheckRules[rule].level];
        describeFinding(static_cast<CheckRuleId>(rule), &facts, parent, run->details[rule], kCheckDetailCapacity);
    }
    pushFrame(run, &facts);
    return found;
}

// Opens a frame for an ancestor that is not itself to be checked, so that a walk starting further
// down still knows its surroundings. Nothing is counted or reported, and the focus is not noted.
// Ancestors go in from the outermost inward, each needing its own checkLeave.
void checkEnterParent(CheckRun* run, const ContextInfo* info) {
    ComponentFacts facts;
    readFacts(info, -1, &facts);
    placeFacts(run, &facts);
    pushFrame(run, &facts);
}

void checkSummaryText(long long components, const long long findings[kCheckLevelCount], char* buffer,
                      size_t size) {
    // One of each is counted in the singular: "1 warning", "2 warnings".
    auto plural = [](long long n) { return n == 1 ? "" : "s"; };
    // Three components with one error and two review findings give "3 components, 1 error, 0
    // warnings, 2 to review".
    snprintf(buffer, size, "%lld component%s, %lld error%s, %lld warning%s, %lld to review", components,
             plural(components), findings[kCheckError], plural(findings[kCheckError]), findings[kCheckWarning],
             plural(findings[kCheckWarning]), findings[kCheckReview]);
}

// Closes the innermost open frame. The sibling table is deleted by hand before the pop; without
// that it would leak. With no frame open the call does nothing.
void checkLeave(CheckRun* run) {
    if (run->frames.empty())
        return;
    delete run->frames.back().siblings;
    run->frames.pop_back();
}
