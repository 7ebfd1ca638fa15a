#include "check_tree.h"

#include <string.h>

#include <memory>
#include <new>

#include "ansi_text.h"
#include "bridge_binding.h"
#include "inspector_log.h"
#include "inspector_tree.h"
#include "tree_items.h"
#include "tree_walk.h"

namespace {

// Item deletions in the main tree so far (noteTreeItemDeleted).
unsigned itemGeneration = 0;

// One component still open: what its children's rows and indexes need.
struct OpenEntry {
    int depth;
    int entry;        // its row in TreeCheck::kept
    int nextChild;    // the index its next child item is given (cut marks count)
    bool keep;        // it, or something below it, has a finding
};

// One check's state, on the heap: the context record is 6 KB and the GUI
// thread's stack is small.
struct Walker {
    unsigned generation;  // itemGeneration when the check began
    const TreeItems* list;
    CheckRun run;
    TreeCheck* result;
    std::vector<OpenEntry> open;
    int parentsEntered;   // ancestors opened with checkEnterParent for a subtree
    ContextInfo info;     // one bridge read at a time
};

// The list is read only while no item has been deleted since the check
// began (a bridge call may let a refresh or a close run).
bool treeIntact(const Walker* walker) {
    return walker->generation == itemGeneration;
}

const ContextInfo* readContext(Walker* walker, const NodeRecord* record) {
    if (record == nullptr || record->context == 0)
        return nullptr;
    ContextInfo* info = &walker->info;
    memset(info, 0, sizeof *info);
    return getAccessibleContextInfo(record->vmId, record->context, info) != 0 ? info : nullptr;
}

std::string labelAt(const TreeItems* list, size_t index) {
    size_t length = 0;
    const char* label = treeItemLabel(list, index, &length);
    return std::string(label, length);
}

// Leaves the deepest open component; its row goes unless it or something
// below it had a finding (its descendants are past it and gone already).
void leaveOne(Walker* walker, bool checked) {
    OpenEntry done = walker->open.back();
    walker->open.pop_back();
    if (checked)
        checkLeave(&walker->run);
    std::vector<CheckComponent>& kept = walker->result->kept;
    if (!done.keep && static_cast<size_t>(done.entry) + 1 == kept.size())
        kept.pop_back();
    if (done.keep && !walker->open.empty())
        walker->open.back().keep = true;
}

// Opens the components above `index` (its ancestors in the list), the top
// first, so that its rows' paths begin at the window's root; their parent
// facts come from the nearest. False when the tree changed meanwhile.
bool openAncestors(Walker* walker, size_t index) {
    const std::vector<TreeItem>& items = walker->list->items;
    std::vector<size_t> above;
    int depth = items[index].depth;
    for (size_t i = index; i-- > 0 && depth > 0;) {
        if (items[i].depth == depth - 1) {
            above.push_back(i);
            depth = items[i].depth;
        }
    }
    for (size_t k = above.size(); k-- > 0;) {
        int parent = walker->open.empty() ? -1 : walker->open.back().entry;
        walker->result->kept.push_back({parent, labelAt(walker->list, above[k])});
        walker->open.push_back({items[above[k]].depth, static_cast<int>(walker->result->kept.size()) - 1, 0, true});
    }
    // Every ancestor, the top first: the rules ask whether the component is
    // a tree's or a table's item, and what its parent's bounds are.
    for (size_t k = above.size(); k-- > 0;) {
        const ContextInfo* info = readContext(walker, items[above[k]].record);
        if (!treeIntact(walker))
            return false;
        checkEnterParent(&walker->run, info);
        ++walker->parentsEntered;
    }
    return true;
}

// The place of item `index` among its parent's children (cut marks count).
int siblingIndex(const TreeItems* list, size_t index) {
    const std::vector<TreeItem>& items = list->items;
    int depth = items[index].depth;
    int place = 0;
    for (size_t i = index; i-- > 0 && items[i].depth >= depth;) {
        if (items[i].depth == depth)
            ++place;
    }
    return place;
}

// Checks items [first, end) of the list in order, parents before children,
// one window's root at depth 0 each. `firstIndex` is the given index of the
// first item (-1 for a window's root). False when the tree changed.
bool checkRange(Walker* walker, size_t first, size_t end, int firstIndex, size_t openBelow) {
    const std::vector<TreeItem>& items = walker->list->items;
    std::vector<CheckComponent>& kept = walker->result->kept;
    for (size_t i = first; i < end; ++i) {
        const TreeItem& item = items[i];
        while (walker->open.size() > openBelow && walker->open.back().depth >= item.depth)
            leaveOne(walker, true);
        if (item.depth == 0) {
            if (item.record == nullptr)
                continue;
            checkBeginWindow(&walker->run);
        }
        bool hasParent = walker->open.size() > openBelow ||
                         (!walker->open.empty() && walker->open.back().depth == item.depth - 1);
        int givenIndex = i == first ? firstIndex : -1;
        if (i != first && hasParent)
            givenIndex = walker->open.back().nextChild;
        if (hasParent && i != first)
            ++walker->open.back().nextChild;
        if (item.record == nullptr)
            continue;  // a cut mark: not a component
        // Copied before the bridge calls, after which the list is read again
        // only if it is still the same.
        HTREEITEM handle = item.item;
        int depth = item.depth;
        const NodeRecord* record = item.record;
        int parent = walker->open.empty() ? -1 : walker->open.back().entry;
        kept.push_back({parent, labelAt(walker->list, i)});
        int entry = static_cast<int>(kept.size()) - 1;
        const ContextInfo* info = readContext(walker, record);
        if (!treeIntact(walker))
            return false;
        CheckFindings found = checkEnter(&walker->run, record->vmId, record->context, info, givenIndex);
        if (!treeIntact(walker))
            return false;
        walker->open.push_back({depth, entry, 0, found != 0});
        for (int rule = 0; rule < kCheckRuleCount; ++rule) {
            if ((found & (1u << rule)) == 0)
                continue;
            char detail[kCheckDetailCapacity * 2];
            wideToAnsi(walker->run.details[rule], kCheckDetailCapacity, detail, sizeof detail);
            walker->result->rows.push_back({static_cast<CheckRuleId>(rule), handle, entry, detail});
        }
    }
    while (walker->open.size() > openBelow)
        leaveOne(walker, true);
    return true;
}

int runCheck(Walker* walker, HTREEITEM start) {
    const TreeItems* list = walker->list;
    size_t count = treeItemCount(list);
    if (start == nullptr)
        return checkRange(walker, 0, count, -1, 0) ? 0 : -2;
    int found = treeItemIndex(list, start);
    if (found < 0)
        return 0;
    size_t index = static_cast<size_t>(found);
    int depth = list->items[index].depth;
    size_t end = index + 1;
    while (end < count && list->items[end].depth > depth)
        ++end;
    checkBeginWindow(&walker->run);
    if (depth == 0)
        return checkRange(walker, index, end, -1, 0) ? 0 : -2;
    int place = siblingIndex(list, index);
    if (!openAncestors(walker, index)) {
        for (; walker->parentsEntered > 0; --walker->parentsEntered)
            checkLeave(&walker->run);
        return -2;
    }
    size_t openBelow = walker->open.size();
    bool intact = checkRange(walker, index, end, place, openBelow);
    // The ancestors opened for the subtree, then the rows above it.
    for (; walker->parentsEntered > 0; --walker->parentsEntered)
        checkLeave(&walker->run);
    while (!walker->open.empty())
        leaveOne(walker, false);
    return intact ? 0 : -2;
}

}  // namespace

const std::string& checkRowLabel(const TreeCheck* check, const CheckRow* row) {
    return check->kept[static_cast<size_t>(row->component)].label;
}

std::string checkRowPath(const TreeCheck* check, const CheckRow* row) {
    std::vector<int> chain;
    for (int at = row->component; at >= 0; at = check->kept[static_cast<size_t>(at)].parent)
        chain.push_back(at);
    std::string path;
    for (size_t i = chain.size(); i-- > 0;) {
        path += check->kept[static_cast<size_t>(chain[i])].label;
        if (i > 0)
            path += " / ";
    }
    return path;
}

unsigned treeItemGeneration() {
    return itemGeneration;
}

void noteTreeItemDeleted() {
    ++itemGeneration;
}

int checkTreeItems(HWND treeView, HTREEITEM start, TreeCheck* result) {
    CheckChoice choice = defaultCheckChoice();
    return checkTreeItemsWith(treeView, start, &choice, result);
}

int checkTreeItemsWith(HWND, HTREEITEM start, const CheckChoice* choice, TreeCheck* result) {
    result->rows.clear();
    result->kept.clear();
    result->components = 0;
    for (long long& count : result->findings)
        count = 0;
    std::unique_ptr<Walker> owner(new (std::nothrow) Walker());
    Walker* walker = owner.get();
    if (walker == nullptr)
        return -1;
    walker->generation = itemGeneration;
    walker->list = shownTreeItems();
    walker->result = result;
    if (walker->list == nullptr)
        return 0;
    if (checkRunInit(&walker->run) != 0)
        return -1;
    walker->run.choice = *choice;
    int checked = -1;
    try {
        checked = runCheck(walker, start);
    } catch (const std::bad_alloc&) {
        checked = -1;
    }
    result->components = walker->run.components;
    for (int level = 0; level < kCheckLevelCount; ++level)
        result->findings[level] = walker->run.findings[level];
    checkRunFree(&walker->run);
    if (checked == -1) {
        result->rows.clear();
        result->kept.clear();
    }
    return checked;
}

void logTreeCheck(FILE* stream, const TreeCheck* check) {
    if (stream == nullptr)
        return;
    logEntryBegin(stream);
    for (const CheckRow& row : check->rows) {
        const CheckRule& rule = kCheckRules[row.rule];
        // Component names come from Java: written as text, never as a format.
        fputs(checkLevelName(rule.level), stream);
        fputc(' ', stream);
        fputs(rule.id, stream);
        fputs("  ", stream);
        fputs(checkRowPath(check, &row).c_str(), stream);
        fputs(": ", stream);
        if (!row.detail.empty()) {
            fputs(row.detail.c_str(), stream);
            fputs(". ", stream);
        }
        fputs(rule.advice, stream);
        fputs("\r\n", stream);
    }
    char summary[160];
    checkSummaryText(check->components, check->findings, summary, sizeof summary);
    fputs(summary, stream);
    fputs("\r\n\n", stream);
    fflush(stream);
}

namespace {

int depthOf(const TreeCheck* check, int entry) {
    int depth = 0;
    for (int at = check->kept[static_cast<size_t>(entry)].parent; at >= 0;
         at = check->kept[static_cast<size_t>(at)].parent)
        ++depth;
    return depth;
}

int parentOf(const TreeCheck* check, int entry) {
    return check->kept[static_cast<size_t>(entry)].parent;
}

}  // namespace

int compareRowPaths(const TreeCheck* check, const CheckRow* a, const CheckRow* b) {
    int x = a->component;
    int y = b->component;
    int dx = depthOf(check, x);
    int dy = depthOf(check, y);
    for (; dx > dy; --dx)
        x = parentOf(check, x);
    for (; dy > dx; --dy)
        y = parentOf(check, y);
    // One path begins the other (or they are the same): the shorter first.
    if (x == y)
        return a->component == b->component ? 0 : (a->component == x ? -1 : 1);
    // Up to the entries just below the common ancestor: their labels decide.
    while (parentOf(check, x) != parentOf(check, y)) {
        x = parentOf(check, x);
        y = parentOf(check, y);
    }
    return lstrcmpiA(check->kept[static_cast<size_t>(x)].label.c_str(),
                     check->kept[static_cast<size_t>(y)].label.c_str());
}
