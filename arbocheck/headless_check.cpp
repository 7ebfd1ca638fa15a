#include "headless_check.h"

#include <windows.h>

#include <string.h>

#include <memory>
#include <new>
#include <unordered_map>
#include <utility>

#include "ansi_text.h"
#include "component_locator.h"

#include "tree_walk.h"
#include "window_title.h"

namespace {

// One component on the open path of the walk.
struct OpenComponent {
    int nextChild;       // the index its next child is given
    int entry;           // its row in the report's table
    uint64_t key;        // its role and name, as siblingKey gives them
    bool found;          // it has findings of its own
    // How many of its children so far have each role and name: a child's
    // ordinal, and, once this component is done, the count that decides
    // whether its kept children show one. The first child's key is kept
    // here, a table made only when a second differs (most components of a
    // deep chain have one child).
    uint64_t firstKey;
    int firstCount;
    std::unique_ptr<std::unordered_map<uint64_t, int>> otherKeys;
    std::vector<std::pair<int, uint64_t>> keptChildren;  // rows and keys of its children that stay
};

struct HeadlessState {
    const HeadlessOptions* options;
    CheckReport* report;
    CheckRun run;
    std::vector<OpenComponent> open;  // the path from the current window's root
    std::string title;                // of the top-level window being walked
    bool failed;                      // an allocation failed: the walk stops, the check fails
};

// Counts one more child with `key`; its ordinal.
int countChild(OpenComponent* parent, uint64_t key) {
    if (parent->firstCount == 0 || parent->firstKey == key) {
        parent->firstKey = key;
        return ++parent->firstCount;
    }
    if (!parent->otherKeys)
        parent->otherKeys.reset(new std::unordered_map<uint64_t, int>());
    return ++(*parent->otherKeys)[key];
}

int childrenWithKey(const OpenComponent* parent, uint64_t key) {
    if (parent->firstCount > 0 && parent->firstKey == key)
        return parent->firstCount;
    if (!parent->otherKeys)
        return 0;
    auto found = parent->otherKeys->find(key);
    return found != parent->otherKeys->end() ? found->second : 0;
}

// Leaves the deepest open component: it stays in the table when it or one
// of its descendants has a finding (its descendants, kept or not, are past
// it in the table, and those not kept are gone already); else its row goes.
void leaveOne(HeadlessState* state) {
    OpenComponent& done = state->open.back();
    std::vector<ReportComponent>& table = state->report->walked;
    for (const std::pair<int, uint64_t>& child : done.keptChildren)
        table[static_cast<size_t>(child.first)].sameSiblings = childrenWithKey(&done, child.second);
    bool kept = done.found || !done.keptChildren.empty();
    if (!kept && static_cast<size_t>(done.entry) + 1 == table.size())
        table.pop_back();
    if (kept && state->open.size() >= 2)
        state->open[state->open.size() - 2].keptChildren.push_back({done.entry, done.key});
    state->open.pop_back();
    checkLeave(&state->run);
}

void closeTo(HeadlessState* state, size_t depth) {
    while (state->open.size() > depth)
        leaveOne(state);
}

void copyBounds(const ContextInfo* info, int32_t bounds[4]) {
    bounds[0] = info != nullptr ? info->x : 0;
    bounds[1] = info != nullptr ? info->y : 0;
    bounds[2] = info != nullptr ? info->width : 0;
    bounds[3] = info != nullptr ? info->height : 0;
}

// Unreadable components share one key: they tell each other apart by
// their ordinal only.
const uint64_t kUnreadableKey = 0;

void addComponent(HeadlessState* state, int depth, const char* label, NodeRecord* record, const ContextInfo* info) {
    CheckReport* report = state->report;
    if (depth == 1) {
        closeTo(state, 0);
        checkBeginWindow(&state->run);
        report->windows.push_back({state->title, record->vmId, 0, false, 0});
    } else {
        closeTo(state, static_cast<size_t>(depth - 1));
    }
    const ContextInfo* readable = record->context != 0 ? info : nullptr;
    ReportComponent row;
    row.parent = -1;
    row.childIndex = -1;
    row.ordinal = 1;
    row.sameSiblings = 1;
    row.readable = readable != nullptr;
    uint64_t key = kUnreadableKey;
    if (readable != nullptr) {
        row.name = wideToUtf8(readable->name, 1024);
        row.role = wideToUtf8(readable->role, 256);
        row.roleEn = wideToUtf8(readable->role_en_US, 256);
        key = siblingKey(readable->role_en_US, 256, readable->name, 1024);
    } else {
        row.name = label;  // the walk's error text, plain ASCII
    }
    if (!state->open.empty()) {
        OpenComponent& parent = state->open.back();
        row.parent = parent.entry;
        row.childIndex = parent.nextChild++;
        row.ordinal = countChild(&parent, key);
    }
    CheckFindings found = checkEnter(&state->run, record->vmId, record->context, readable, row.childIndex);
    int entry = static_cast<int>(report->walked.size());
    report->walked.push_back(std::move(row));
    state->open.emplace_back();
    OpenComponent& self = state->open.back();
    self.nextChild = 0;
    self.firstKey = 0;
    self.firstCount = 0;
    self.entry = entry;
    self.key = key;
    self.found = found != 0;
    ++report->windows.back().components;
    if (readable != nullptr)
        ++report->windows.back().readable;
    for (int rule = 0; rule < kCheckRuleCount; ++rule) {
        if ((found & (1u << rule)) == 0)
            continue;
        ReportFinding finding;
        finding.rule = static_cast<CheckRuleId>(rule);
        finding.window = static_cast<int>(report->windows.size()) - 1;
        finding.component = entry;
        copyBounds(readable, finding.bounds);
        finding.detail = wideToUtf8(state->run.details[rule], kCheckDetailCapacity);
        report->findings.push_back(std::move(finding));
    }
    if (state->options->keepTree) {
        ReportNode node;
        node.window = static_cast<int>(report->windows.size()) - 1;
        node.depth = depth;
        node.readable = readable != nullptr;
        if (readable != nullptr) {
            node.name = wideToUtf8(readable->name, 1024);
            node.role = wideToUtf8(readable->role_en_US, 256);
            node.states = wideToUtf8(readable->states_en_US, 256);
        }
        copyBounds(readable, node.bounds);
        report->tree.push_back(std::move(node));
    }
}

HTREEITEM addItem(void* context, HTREEITEM, int depth, const char* label, NodeRecord* record,
                  const ContextInfo* info) {
    HeadlessState* state = static_cast<HeadlessState*>(context);
    if (state->failed)
        return nullptr;
    if (record == nullptr) {
        // A cut marker: not a component.
        if (!state->report->windows.empty())
            state->report->windows.back().cut = true;
        return nullptr;
    }
    // Nothing may be thrown through the walk and the platform's window
    // enumeration: a failure stops the walk, which gives its references back.
    try {
        addComponent(state, depth, label, record, info);
    } catch (const std::bad_alloc&) {
        state->failed = true;
        return nullptr;
    }
    // Any handle but null: the walk goes on into the children.
    return reinterpret_cast<HTREEITEM>(static_cast<INT_PTR>(depth));
}

int stopRequested(void* context) {
    return static_cast<HeadlessState*>(context)->failed ? 1 : 0;
}

std::wstring upper(const std::wstring& text) {
    std::wstring result = text;
    if (!result.empty())
        CharUpperBuffW(&result[0], static_cast<DWORD>(result.size()));
    return result;
}

struct Enumeration {
    TreeWalk* walk;
    HeadlessState* state;
    std::wstring wanted;  // upper case
};

BOOL CALLBACK visitWindow(HWND window, LPARAM extra) {
    Enumeration* enumeration = reinterpret_cast<Enumeration*>(extra);
    if (enumeration->state->failed)
        return FALSE;
    try {
        std::wstring title = topLevelTitle(window);
        if (enumeration->state->options->filterTitle && upper(title).find(enumeration->wanted) == std::wstring::npos)
            return TRUE;
        enumeration->state->title = wideToUtf8(title);
    } catch (const std::bad_alloc&) {
        enumeration->state->failed = true;
        return FALSE;
    }
    try {
        walkTopLevelWindow(enumeration->walk, window);
    } catch (const std::bad_alloc&) {
        // The records the walk made so far are given back with the rest.
        enumeration->state->failed = true;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int runHeadlessCheck(const HeadlessOptions* options, CheckReport* report) {
    *report = CheckReport();
    HeadlessState* state = new HeadlessState();
    state->options = options;
    state->report = report;
    if (checkRunInit(&state->run) != 0) {
        delete state;
        return -1;
    }
    state->run.choice = options->choice;
    // Large (a ContextInfo inside): on the heap.
    TreeWalk* walk = new TreeWalk();
    RecordStore records = {};
    WalkSink sink = {state, addItem, stopRequested};
    beginWalk(walk, &sink, &records);
    walk->dropFinished = true;
    Enumeration enumeration = {walk, state, upper(options->title)};
    EnumWindows(visitWindow, reinterpret_cast<LPARAM>(&enumeration));
    endWalk(walk);
    try {
        closeTo(state, 0);
    } catch (const std::bad_alloc&) {
        state->failed = true;
    }
    // Nothing is left with dropFinished; this gives back whatever is.
    releaseRecords(&records);
    trimRecords(&records);
    report->components = state->run.components;
    for (int level = 0; level < kCheckLevelCount; ++level)
        report->counts[level] = state->run.findings[level];
    checkRunFree(&state->run);
    bool failed = state->failed;
    delete walk;
    delete state;
    return failed ? -1 : 0;
}
