#include "check_rules.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "bridge_binding.h"

const CheckRule kCheckRules[kCheckRuleCount] = {
    {"name-missing", kCheckError, "A focusable control has no accessible name.",
     "Give it an accessible name, or a labeledBy relation to its visible label."},
    {"image-unnamed", kCheckError, "An icon has neither a name nor a description.",
     "Give the icon an accessible name or description."},
    {"action-missing", kCheckError, "A control offers no action.",
     "Expose what it does (for example click) as an accessible action."},
    {"text-missing", kCheckError, "A text field does not expose its text.",
     "Expose the text through the accessible text interface."},
    {"value-missing", kCheckError, "A slider, spin box, scroll bar or progress bar does not expose its value.",
     "Expose its current, minimum and maximum value through the accessible value interface."},
    {"state-conflict", kCheckError, "The component's states contradict each other.",
     "Report focused, selected and expanded or collapsed only with focusable, selectable and expandable, and "
     "never expanded and collapsed at once."},
    {"not-focusable", kCheckWarning, "An enabled control cannot take the keyboard focus.",
     "Make it focusable, so that keyboard users can reach it."},
    {"name-equals-description", kCheckWarning, "The description repeats the name.",
     "Let the description add to the name, or leave it empty."},
    {"name-too-long", kCheckWarning, "The name is longer than 512 characters.",
     "Keep the name short; put longer text in the description."},
    {"bounds-empty", kCheckWarning, "A showing component has no area on screen.",
     "Give it a size, or do not report it as showing."},
    {"relation-unpaired", kCheckWarning, "A relation's target does not have the inverse relation back.",
     "Set the inverse relation on the target too: labelFor with labeledBy, controllerFor with controlledBy, "
     "flowsTo with flowsFrom."},
    {"index-mismatch", kCheckWarning, "The index in parent differs from the place where the parent lists it.",
     "Report the index at which the parent gives the component."},
    {"bounds-outside-parent", kCheckReview, "A showing component lies wholly outside its parent.",
     "Check its position: it may be off screen, or its parent's bounds may be wrong."},
    {"sibling-duplicate", kCheckReview, "Two focusable siblings have the same name and role.",
     "Give each one a name that tells it apart from the others."},
    {"radio-ungrouped", kCheckReview, "A radio button belongs to no group.",
     "Group it with the other buttons of its choice through a memberOf relation."},
    {"focus-multiple", kCheckReview, "More than one component of the window is focused.",
     "Report the focused state on one component at a time."},
    {"context-unreadable", kCheckError, "The component's accessible information could not be read.",
     "Check that the component's accessible context is valid and answers requests."},
};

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

struct RoleEntry {
    const wchar_t* role;
    uint32_t bits;
};

const uint32_t kPlainControl = kRoleInteractive;
const uint32_t kActionControl = kRoleInteractive | kRoleNeedsAction;

const RoleEntry kRoles[] = {
    {L"push button", kActionControl},
    {L"toggle button", kActionControl},
    {L"check box", kActionControl},
    {L"radio button", kActionControl | kRoleRadioButton},
    {L"combo box", kActionControl},
    {L"text", kPlainControl | kRoleText},
    {L"password text", kPlainControl | kRoleText},
    {L"slider", kPlainControl | kRoleValue},
    {L"spin box", kPlainControl | kRoleValue},
    {L"list", kPlainControl},
    {L"table", kPlainControl},
    {L"tree", kPlainControl},
    {L"menu item", kActionControl | kRoleFocusOptional},
    {L"page tab", kActionControl},
    {L"hyperlink", kActionControl | kRoleFocusOptional},
    {L"scroll bar", kRoleValue},
    {L"progress bar", kRoleValue},
    {L"icon", kRoleIcon},
};

struct StateEntry {
    const wchar_t* state;
    uint32_t bit;
};

const StateEntry kStates[] = {
    {L"showing", kStateShowing},       {L"focusable", kStateFocusable},   {L"focused", kStateFocused},
    {L"enabled", kStateEnabled},       {L"selected", kStateSelected},     {L"selectable", kStateSelectable},
    {L"expanded", kStateExpanded},     {L"collapsed", kStateCollapsed},   {L"expandable", kStateExpandable},
};

// The relations that come in pairs, each with its inverse.
struct RelationPair {
    const wchar_t* key;
    const wchar_t* inverse;
};

const RelationPair kPairedRelations[] = {
    {L"labelFor", L"labeledBy"},       {L"labeledBy", L"labelFor"},     {L"controllerFor", L"controlledBy"},
    {L"controlledBy", L"controllerFor"}, {L"flowsTo", L"flowsFrom"},    {L"flowsFrom", L"flowsTo"},
};

const int kRelationKeyCapacity = 256;
const int kNameCapacity = 1024;
const int kMaxNameCharacters = 512;

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

bool sameText(const wchar_t* text, size_t capacity, const wchar_t* expected) {
    size_t length = wcslen(expected);
    return length < capacity && wcsncmp(text, expected, length + 1) == 0;
}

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

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

void hashText(const wchar_t* text, size_t capacity, uint64_t* a, uint64_t* b) {
    for (size_t i = 0; i < capacity && text[i] != L'\0'; ++i) {
        uint64_t unit = static_cast<uint16_t>(text[i]);
        *a = (*a ^ unit) * 0x100000001b3ULL;
        *b = (*b + unit + 1) * 0x9e3779b97f4a7c15ULL;
        *b ^= *b >> 29;
    }
    // The terminator, so that "ab"+"c" and "a"+"bc" differ.
    *a = (*a ^ 0x10000) * 0x100000001b3ULL;
    *b = (*b + 0x10001) * 0x9e3779b97f4a7c15ULL;
}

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
        if (key.a == 0 && key.b == 0)
            key.b = 1;
        if ((used + 1) * 2 > slots.size() && !grow())
            return true;
        size_t mask = slots.size() - 1;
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
            while (bigger[i].a != 0 || bigger[i].b != 0)
                i = (i + 1) & mask;
            bigger[i] = key;
        }
        slots.swap(bigger);
        return true;
    }
};

uint32_t roleBits(const wchar_t* role, size_t capacity) {
    if (role == nullptr)
        return 0;
    for (const RoleEntry& entry : kRoles) {
        if (sameText(role, capacity, entry.role))
            return entry.bits;
    }
    return 0;
}

uint32_t stateBits(const wchar_t* states, size_t capacity) {
    if (states == nullptr)
        return 0;
    size_t length = wcsnlen(states, capacity);
    uint32_t bits = 0;
    size_t start = 0;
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
            if (last - first == entryLength && wcsncmp(states + first, entry.state, entryLength) == 0)
                bits |= entry.bit;
        }
        start = end + 1;
    }
    return bits;
}

bool isBlankText(const wchar_t* text, size_t capacity) {
    if (text == nullptr)
        return true;
    for (size_t i = 0; i < capacity && text[i] != L'\0'; ++i) {
        if (!isBlank(text[i]))
            return false;
    }
    return true;
}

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

bool rectanglesOverlap(int32_t ax, int32_t ay, int32_t aw, int32_t ah, int32_t bx, int32_t by, int32_t bw,
                       int32_t bh) {
    // 64-bit sums: a bridge can report any int32 position and size.
    int64_t aRight = static_cast<int64_t>(ax) + aw;
    int64_t aBottom = static_cast<int64_t>(ay) + ah;
    int64_t bRight = static_cast<int64_t>(bx) + bw;
    int64_t bBottom = static_cast<int64_t>(by) + bh;
    return ax < bRight && bx < aRight && ay < bBottom && by < aBottom;
}

void readFacts(const ContextInfo* info, int32_t givenIndex, ComponentFacts* facts) {
    *facts = {};
    facts->givenIndex = givenIndex;
    if (info == nullptr)
        return;
    facts->readable = true;
    facts->roles = roleBits(info->role_en_US, 256);
    facts->states = stateBits(info->states_en_US, 256);
    facts->nameBlank = isBlankText(info->name, kNameCapacity);
    facts->descriptionBlank = isBlankText(info->description, kNameCapacity);
    size_t nameLength = wcsnlen(info->name, kNameCapacity);
    size_t descriptionLength = wcsnlen(info->description, kNameCapacity);
    facts->descriptionEqualsName =
        nameLength == descriptionLength && wmemcmp(info->name, info->description, nameLength) == 0;
    facts->nameCharacters = textCharacters(info->name, kNameCapacity);
    facts->x = info->x;
    facts->y = info->y;
    facts->width = info->width;
    facts->height = info->height;
    facts->textFlag = info->accessibleText;
    facts->interfaces = info->accessibleInterfaces;
    facts->indexInParent = info->indexInParent;
}

bool needsActions(const ComponentFacts* facts) {
    const uint32_t showingEnabled = kStateShowing | kStateEnabled;
    return facts->readable && (facts->roles & kRoleNeedsAction) != 0 &&
           (facts->states & showingEnabled) == showingEnabled;
}

CheckFindings evaluateRules(const ComponentFacts* c, const ParentFacts* parent, bool duplicateSibling,
                            bool focusedBefore) {
    if (!c->readable)
        return 1u << kRuleContextUnreadable;
    CheckFindings found = 0;
    auto add = [&found](CheckRuleId rule) { found |= 1u << rule; };
    auto has = [c](uint32_t state) { return (c->states & state) != 0; };
    bool showing = has(kStateShowing);
    bool interactive = (c->roles & kRoleInteractive) != 0;
    bool nonEmpty = c->width > 0 && c->height > 0;

    if (interactive && showing && has(kStateFocusable) && c->nameBlank && !c->labeledByTarget)
        add(kRuleNameMissing);
    if ((c->roles & kRoleIcon) != 0 && showing && c->nameBlank && c->descriptionBlank)
        add(kRuleImageUnnamed);
    if (needsActions(c) && !c->actionsPresent)
        add(kRuleActionMissing);
    if ((c->roles & kRoleText) != 0 && c->textFlag != 1)
        add(kRuleTextMissing);
    if ((c->roles & kRoleValue) != 0 && (c->interfaces & kInterfaceValue) == 0)
        add(kRuleValueMissing);
    bool expandState = has(kStateExpanded) || has(kStateCollapsed);
    if ((has(kStateFocused) && !has(kStateFocusable)) || (has(kStateSelected) && !has(kStateSelectable)) ||
        (expandState && !has(kStateExpandable)) || (has(kStateExpanded) && has(kStateCollapsed)))
        add(kRuleStateConflict);
    if (interactive && (c->roles & kRoleFocusOptional) == 0 && has(kStateEnabled) && showing &&
        !has(kStateFocusable))
        add(kRuleNotFocusable);
    if (!c->descriptionBlank && c->descriptionEqualsName)
        add(kRuleNameEqualsDescription);
    if (c->nameCharacters > kMaxNameCharacters)
        add(kRuleNameTooLong);
    if (showing && !nonEmpty)
        add(kRuleBoundsEmpty);
    if (c->relationUnpaired)
        add(kRuleRelationUnpaired);
    if (c->givenIndex >= 0 && c->indexInParent != c->givenIndex)
        add(kRuleIndexMismatch);
    if (showing && nonEmpty && parent != nullptr && parent->present && parent->showing && parent->width > 0 &&
        parent->height > 0 &&
        !rectanglesOverlap(c->x, c->y, c->width, c->height, parent->x, parent->y, parent->width, parent->height))
        add(kRuleBoundsOutsideParent);
    if (duplicateSibling)
        add(kRuleSiblingDuplicate);
    if ((c->roles & kRoleRadioButton) != 0 && !c->memberOf)
        add(kRuleRadioUngrouped);
    if (focusedBefore)
        add(kRuleFocusMultiple);
    return found;
}

namespace {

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
        for (int t = 0; t < targets && !back; ++t)
            back = relation->targets[t] != 0 && isSameObject(vmId, relation->targets[t], context) != 0;
    }
    releaseTargets(vmId, set);
    return back;
}

// The relation facts of one component: one relation set, and for paired
// relations the targets' sets until one target is found without the way back.
void gatherRelations(CheckRun* run, VmId vmId, ObjectRef context, ComponentFacts* facts) {
    RelationSet* set = run->relations;
    set->relationCount = 0;
    if (getAccessibleRelationSet(vmId, context, set) == 0)
        return;
    int relations = clampCount(set->relationCount, kMaxRelations);
    for (int r = 0; r < relations; ++r) {
        const RelationInfo* relation = &set->relations[r];
        int targets = clampCount(relation->targetCount, kMaxRelationTargets);
        if (sameText(relation->key, kRelationKeyCapacity, L"memberOf"))
            facts->memberOf = true;
        if (sameText(relation->key, kRelationKeyCapacity, L"labeledBy")) {
            for (int t = 0; t < targets; ++t)
                facts->labeledByTarget = facts->labeledByTarget || relation->targets[t] != 0;
        }
        const RelationPair* pair = pairedRelation(relation);
        for (int t = 0; pair != nullptr && t < targets && !facts->relationUnpaired; ++t) {
            if (relation->targets[t] != 0 && !pointsBack(run, vmId, relation->targets[t], pair->inverse, context))
                facts->relationUnpaired = true;
        }
    }
    releaseTargets(vmId, set);
}

void gatherActions(CheckRun* run, VmId vmId, ObjectRef context, ComponentFacts* facts) {
    run->actions->actionsCount = 0;
    facts->actionsPresent = getAccessibleActions(vmId, context, run->actions) == 1 && run->actions->actionsCount > 0;
}

void pushFrame(CheckRun* run, const ComponentFacts* facts) {
    CheckFrame frame = {};
    frame.facts.present = true;
    frame.facts.showing = facts->readable && (facts->states & kStateShowing) != 0;
    frame.facts.x = facts->x;
    frame.facts.y = facts->y;
    frame.facts.width = facts->width;
    frame.facts.height = facts->height;
    run->frames.push_back(frame);
}

}  // namespace

int checkRunInit(CheckRun* run) {
    run->frames.clear();
    run->focusSeen = false;
    run->components = 0;
    for (long long& count : run->findings)
        count = 0;
    run->relations = static_cast<RelationSet*>(malloc(sizeof(RelationSet)));
    run->targetRelations = static_cast<RelationSet*>(malloc(sizeof(RelationSet)));
    run->actions = static_cast<ActionSet*>(malloc(sizeof(ActionSet)));
    if (run->relations == nullptr || run->targetRelations == nullptr || run->actions == nullptr) {
        checkRunFree(run);
        return -1;
    }
    return 0;
}

void checkRunFree(CheckRun* run) {
    while (!run->frames.empty())
        checkLeave(run);
    run->frames.shrink_to_fit();
    free(run->relations);
    free(run->targetRelations);
    free(run->actions);
    run->relations = nullptr;
    run->targetRelations = nullptr;
    run->actions = nullptr;
}

void checkBeginWindow(CheckRun* run) {
    run->focusSeen = false;
}

CheckFindings checkEnter(CheckRun* run, VmId vmId, ObjectRef context, const ContextInfo* info, int32_t givenIndex) {
    ComponentFacts facts;
    readFacts(context != 0 ? info : nullptr, givenIndex, &facts);
    CheckFrame* parentFrame = run->frames.empty() ? nullptr : &run->frames.back();
    bool duplicateSibling = false;
    bool focusedBefore = false;
    if (facts.readable) {
        gatherRelations(run, vmId, context, &facts);
        if (needsActions(&facts))
            gatherActions(run, vmId, context, &facts);
        const uint32_t focusableShowing = kStateFocusable | kStateShowing;
        if (parentFrame != nullptr && (facts.states & focusableShowing) == focusableShowing && !facts.nameBlank) {
            if (parentFrame->siblings == nullptr)
                parentFrame->siblings = new (std::nothrow) SiblingKeys;
            if (parentFrame->siblings != nullptr)
                duplicateSibling = !parentFrame->siblings->insert(siblingKey(info));
        }
        if ((facts.states & kStateFocused) != 0) {
            focusedBefore = run->focusSeen;
            run->focusSeen = true;
        }
    }
    CheckFindings found = evaluateRules(&facts, parentFrame != nullptr ? &parentFrame->facts : nullptr,
                                        duplicateSibling, focusedBefore);

    ++run->components;
    for (int rule = 0; rule < kCheckRuleCount; ++rule) {
        if ((found & (1u << rule)) != 0)
            ++run->findings[kCheckRules[rule].level];
    }
    pushFrame(run, &facts);
    return found;
}

void checkEnterParent(CheckRun* run, const ContextInfo* info) {
    ComponentFacts facts;
    readFacts(info, -1, &facts);
    pushFrame(run, &facts);
}

void checkSummaryText(long long components, const long long findings[kCheckLevelCount], char* buffer,
                      size_t size) {
    // One of each is counted in the singular: "1 warning", "2 warnings".
    auto plural = [](long long n) { return n == 1 ? "" : "s"; };
    snprintf(buffer, size, "%lld component%s, %lld error%s, %lld warning%s, %lld to review", components,
             plural(components), findings[kCheckError], plural(findings[kCheckError]), findings[kCheckWarning],
             plural(findings[kCheckWarning]), findings[kCheckReview]);
}

void checkLeave(CheckRun* run) {
    if (run->frames.empty())
        return;
    delete run->frames.back().siblings;
    run->frames.pop_back();
}
