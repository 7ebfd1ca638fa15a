#include "check_tree.h"

#include <string.h>

#include <memory>
#include <new>

#include "ansi_text.h"
#include "bridge_binding.h"
#include "tree_walk.h"

namespace {

// Item deletions in the main tree so far (noteTreeItemDeleted).
unsigned itemGeneration = 0;

// One check's state, on the heap: the context record is 6 KB and the GUI
// thread's stack is small.
struct Walker {
    HWND treeView;
    unsigned generation;  // itemGeneration when the check began
    CheckRun run;
    TreeCheck* result;
    std::vector<std::string> labels;  // of the open items, the window's root first
    ContextInfo info;                 // one bridge read at a time
};

// The tree's items are used only while none has been deleted since the
// check began.
bool treeIntact(const Walker* walker) {
    return walker->generation == itemGeneration;
}

HTREEITEM nextItem(const Walker* walker, UINT which, HTREEITEM item) {
    if (!treeIntact(walker))
        return nullptr;
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(walker->treeView, TVM_GETNEXTITEM, which, reinterpret_cast<LPARAM>(item)));
}

// The item's record (null for a cut mark) and label.
const NodeRecord* readItem(const Walker* walker, HTREEITEM item, char* label, int labelSize) {
    HWND treeView = walker->treeView;
    label[0] = '\0';
    if (!treeIntact(walker))
        return nullptr;
    TVITEMA query = {};
    query.mask = TVIF_PARAM | TVIF_TEXT;
    query.hItem = item;
    query.pszText = label;
    query.cchTextMax = labelSize;
    label[0] = '\0';
    if (SendMessageA(treeView, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&query)) == 0)
        return nullptr;
    label[labelSize - 1] = '\0';
    return reinterpret_cast<const NodeRecord*>(query.lParam);
}

// The place of `item` among its parent's children.
int siblingIndex(const Walker* walker, HTREEITEM item) {
    int index = 0;
    for (HTREEITEM before = nextItem(walker, TVGN_PREVIOUS, item); before != nullptr;
         before = nextItem(walker, TVGN_PREVIOUS, before))
        ++index;
    return index;
}

const ContextInfo* readContext(Walker* walker, const NodeRecord* record) {
    if (record->context == 0)
        return nullptr;
    ContextInfo* info = &walker->info;
    memset(info, 0, sizeof *info);
    return getAccessibleContextInfo(record->vmId, record->context, info) != 0 ? info : nullptr;
}

void addRows(Walker* walker, HTREEITEM item, CheckFindings found) {
    if (found == 0)
        return;
    std::string path;
    for (size_t i = 0; i < walker->labels.size(); ++i) {
        if (i > 0)
            path += " / ";
        path += walker->labels[i];
    }
    for (int rule = 0; rule < kCheckRuleCount; ++rule) {
        if ((found & (1u << rule)) == 0)
            continue;
        char detail[kCheckDetailCapacity * 2];
        wideToAnsi(walker->run.details[rule], kCheckDetailCapacity, detail, sizeof detail);
        walker->result->rows.push_back({static_cast<CheckRuleId>(rule), item, path, walker->labels.back(), detail});
    }
}

// Enters one item; false for a cut mark (nothing entered).
bool enterItem(Walker* walker, HTREEITEM item, int givenIndex) {
    char label[1024];
    const NodeRecord* record = readItem(walker, item, label, sizeof label);
    if (record == nullptr)
        return false;
    walker->labels.push_back(label);
    const ContextInfo* info = readContext(walker, record);
    addRows(walker, item, checkEnter(&walker->run, record->vmId, record->context, info, givenIndex));
    return true;
}

void leaveItem(Walker* walker) {
    checkLeave(&walker->run);
    walker->labels.pop_back();
}

struct OpenItem {
    HTREEITEM item;
    int index;  // among its parent's children
};

// Enters `item` or the first sibling after it that is a component; false
// when there is none. `index` is the place of `item` and becomes that of
// the one entered.
bool enterFrom(Walker* walker, HTREEITEM* item, int* index) {
    while (*item != nullptr && !enterItem(walker, *item, *index)) {
        *item = nextItem(walker, TVGN_NEXT, *item);
        ++*index;
    }
    return *item != nullptr;
}

// Checks one subtree in tree order without recursion: a deep tree costs
// heap, not stack.
void checkSubtree(Walker* walker, HTREEITEM top, int givenIndex) {
    if (!enterItem(walker, top, givenIndex))
        return;
    std::vector<OpenItem> open = {{top, givenIndex}};
    for (;;) {
        HTREEITEM item = nextItem(walker, TVGN_CHILD, open.back().item);
        int index = 0;
        if (enterFrom(walker, &item, &index)) {
            open.push_back({item, index});
            continue;
        }
        // On to the next sibling of the nearest open item that has one; the
        // subtree's top has none.
        for (;;) {
            OpenItem done = open.back();
            open.pop_back();
            leaveItem(walker);
            if (open.empty())
                return;
            item = nextItem(walker, TVGN_NEXT, done.item);
            index = done.index + 1;
            if (enterFrom(walker, &item, &index)) {
                open.push_back({item, index});
                break;
            }
        }
    }
}

// Checks `start` against its ancestors (whether it is a tree's or a table's
// item, what its parent's bounds are), with their labels on the path.
void checkBelowParent(Walker* walker, HTREEITEM start, HTREEITEM parent) {
    std::vector<std::string> above;
    std::vector<const NodeRecord*> records;
    for (HTREEITEM item = parent; item != nullptr; item = nextItem(walker, TVGN_PARENT, item)) {
        char label[1024];
        records.push_back(readItem(walker, item, label, sizeof label));
        above.push_back(label);
    }
    walker->labels.assign(above.rbegin(), above.rend());
    for (size_t i = records.size(); i-- > 0;)
        checkEnterParent(&walker->run, records[i] != nullptr ? readContext(walker, records[i]) : nullptr);
    checkSubtree(walker, start, siblingIndex(walker, start));
    for (size_t i = 0; i < records.size(); ++i)
        checkLeave(&walker->run);
    walker->labels.clear();
}

}  // namespace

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

int checkTreeItemsWith(HWND treeView, HTREEITEM start, const CheckChoice* choice, TreeCheck* result) {
    result->rows.clear();
    result->components = 0;
    for (long long& count : result->findings)
        count = 0;
    std::unique_ptr<Walker> owner(new (std::nothrow) Walker());
    Walker* walker = owner.get();
    if (walker == nullptr)
        return -1;
    walker->treeView = treeView;
    walker->generation = itemGeneration;
    walker->result = result;
    if (checkRunInit(&walker->run) != 0)
        return -1;
    walker->run.choice = *choice;
    if (start == nullptr) {
        for (HTREEITEM root = nextItem(walker, TVGN_ROOT, nullptr); root != nullptr;
             root = nextItem(walker, TVGN_NEXT, root)) {
            checkBeginWindow(&walker->run);
            checkSubtree(walker, root, -1);
        }
    } else {
        checkBeginWindow(&walker->run);
        HTREEITEM parent = nextItem(walker, TVGN_PARENT, start);
        if (parent != nullptr)
            checkBelowParent(walker, start, parent);
        else
            checkSubtree(walker, start, -1);
    }
    result->components = walker->run.components;
    for (int level = 0; level < kCheckLevelCount; ++level)
        result->findings[level] = walker->run.findings[level];
    checkRunFree(&walker->run);
    return treeIntact(walker) ? 0 : -2;
}

std::string treeCheckText(const TreeCheck* check) {
    std::string text;
    for (const CheckRow& row : check->rows) {
        const CheckRule& rule = kCheckRules[row.rule];
        text += checkLevelName(rule.level);
        text += ' ';
        text += rule.id;
        text += "  ";
        text += row.component;
        text += ": ";
        if (!row.detail.empty()) {
            text += row.detail;
            text += ". ";
        }
        text += rule.advice;
        text += "\r\n";
    }
    char summary[160];
    checkSummaryText(check->components, check->findings, summary, sizeof summary);
    text += summary;
    text += "\r\n";
    return text;
}
