/*
 * Turns an item of the shown tree into its locator text, finds the item such a text names, and
 * puts text on the clipboard. One direction climbs the flat item list from the node to its root
 * and writes the steps root first; the other walks the steps down from each root with the right
 * title. Both read a level through factsOf, into one scratch ContextInfo per call. Indices and
 * record pointers are held across bridge calls, so the tree must not change meanwhile:
 * copyLocatorOf brackets its work with beginBusy and endBusy, and a caller of findLocatorItem has
 * to do the same.
 */
#include "copy_locator.h"

#include <string.h>

#include <memory>
#include <new>
#include <vector>

#include "ansi_text.h"
#include "bridge_binding.h"
#include "component_locator.h"
#include "inspector_state.h"
#include "inspector_tree.h"
#include "tree_items.h"
#include "tree_walk.h"
#include "window_title.h"

namespace {

// One level's role and name as the bridge gives them now; unreadable: both
// empty and `readable` false.
struct StepFacts {
    // Tells a failed read from a component whose role and name really are empty. sameFacts
    // compares it too, so two unreadable siblings count as alike.
    bool readable;
    std::wstring role;
    std::wstring name;
};

StepFacts factsOf(const NodeRecord* record, ContextInfo* info) {
    StepFacts facts = {false, L"", L""};
    if (record == nullptr || record->context == 0)
        return facts;
    // The scratch is reused for level after level; cleared, it cannot carry the texts of the
    // component read before.
    memset(info, 0, sizeof *info);
    if (getAccessibleContextInfo(record->vmId, record->context, info) == 0)
        return facts;
    facts.readable = true;
    // The scans are bounded by the given lengths, so a text that fills its field without a
    // terminator is not read past.
    facts.role.assign(info->role_en_US, wcsnlen(info->role_en_US, 256));
    facts.name.assign(info->name, wcsnlen(info->name, 1024));
    return facts;
}

bool sameFacts(const StepFacts& a, const StepFacts& b) {
    return a.readable == b.readable && a.role == b.role && a.name == b.name;
}

// The ordinal of item `index` among its siblings of the same role and name,
// and how many there are. Siblings whose labels differ cannot match and are
// not asked about.
void ordinalAmongSiblings(const TreeItems* list, size_t index, const StepFacts& own, ContextInfo* info,
                          int* ordinal, int* same) {
    const std::vector<TreeItem>& items = list->items;
    int depth = items[index].depth;
    *ordinal = 1;
    *same = 1;
    // A root is 1 of 1 even when the tree has several roots; ordinals are counted only below a
    // parent.
    if (depth == 0)
        return;
    size_t first = index;
    // Goes back over earlier siblings and their descendants and stops at the parent, the first
    // item with a smaller depth. With depths 0, 1, 2, 1 and index 3, `first` ends at 1.
    while (first > 0 && items[first - 1].depth >= depth)
        --first;
    size_t ownLength = 0;
    const char* ownLabel = treeItemLabel(list, index, &ownLength);
    std::string label(ownLabel, ownLength);
    // The list is copied out first: the bridge calls below may let messages
    // in, but the caller keeps the tree (busy), so it stays as it is.
    std::vector<std::pair<size_t, const NodeRecord*>> candidates;
    for (size_t i = first; i < items.size() && items[i].depth >= depth; ++i) {
        if (items[i].depth != depth || i == index || items[i].record == nullptr)
            continue;
        size_t length = 0;
        const char* text = treeItemLabel(list, i, &length);
        if (length == label.size() && memcmp(text, label.data(), length) == 0)
            candidates.push_back({i, items[i].record});
    }
    for (const auto& candidate : candidates) {
        // factsOf overwrites the shared scratch, which does no harm to `own`: its strings are
        // copies.
        if (!sameFacts(factsOf(candidate.second, info), own))
            continue;
        // With three matching siblings and the item in the middle, `same` ends at 3 and `ordinal`
        // at 2.
        ++*same;
        if (candidate.first < index)
            ++*ordinal;
    }
}

}  // namespace

// The result is cleared first and assigned only at the end, so a failure leaves it empty, not half
// written.
int locatorOfNode(const NodeRecord* node, std::string* locator) {
    locator->clear();
    const TreeItems* list = shownTreeItems();
    if (node == nullptr || list == nullptr)
        return -1;
    // The levels from the window's root down, by their places in the list.
    std::vector<size_t> chain;
    int found = -1;
    for (size_t i = 0; i < list->items.size(); ++i) {
        if (list->items[i].record == node) {
            found = static_cast<int>(i);
            break;
        }
    }
    if (found < 0)
        return -1;
    size_t index = static_cast<size_t>(found);
    chain.push_back(index);
    for (int depth = list->items[index].depth; depth > 0;) {
        // The parent is the nearest earlier item with a smaller depth. With depths 0, 1, 2, 2 and
        // the node at index 3, the chain becomes 3, 1, 0.
        while (index > 0 && list->items[index].depth >= depth)
            --index;
        // A gap in the depths, or a list that begins below the root level, would leave a step out
        // of the locator, so no locator is made.
        if (list->items[index].depth != depth - 1)
            return -1;
        chain.push_back(index);
        depth = list->items[index].depth;
    }
    std::unique_ptr<ContextInfo> info(new (std::nothrow) ContextInfo());
    if (!info)
        return -1;
    std::wstring title = topLevelTitle(node->window);
    std::string text;
    std::string titleText = wideToUtf8(title);
    appendLocatorText(&text, titleText.data(), titleText.size());
    // The chain was gathered from the node upwards, so it is read backwards. The test comes before
    // the decrement, which lets the unsigned index reach 0 and stop there.
    for (size_t k = chain.size(); k-- > 0;) {
        const TreeItem& item = list->items[chain[k]];
        // An unreadable level still gets its step, with empty role and name; findLocatorItem takes
        // such a step to mean a component that cannot be read.
        StepFacts own = factsOf(item.record, info.get());
        int ordinal = 1;
        int same = 1;
        ordinalAmongSiblings(list, chain[k], own, info.get(), &ordinal, &same);
        appendLocatorStep(&text, wideToUtf8(own.role), wideToUtf8(own.name), ordinal, same);
    }
    *locator = text;
    return 0;
}

namespace {

std::wstring wideOf(const std::string& text) {
    // The first call only measures. The length is passed explicitly, so no terminator is counted,
    // and an empty text gives 0 units and an empty result.
    int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units > 0 ? units : 0), L'\0');
    if (units > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], units);
    return wide;
}

// True when the item's label can belong to a component named `nameAnsi`:
// the walk labels a component "name [role]" (the name cut to the label).
bool labelMayBe(const TreeItems* list, size_t index, const std::string& nameAnsi) {
    size_t length = 0;
    const char* label = treeItemLabel(list, index, &length);
    // A label with no room for the name and " [" cannot rule the component out, so a nonempty one
    // passes; for the name "OK" that is a label under 4 bytes. True means only "maybe": the
    // bridge's answer decides.
    if (length < nameAnsi.size() + 2)
        return length > 0 && nameAnsi.size() >= length - 1;  // a label cut short: ask the bridge
    return memcmp(label, nameAnsi.data(), nameAnsi.size()) == 0 &&
           memcmp(label + nameAnsi.size(), " [", 2) == 0;
}

}  // namespace

int findLocatorItem(const std::string& locator) {
    ParsedLocator parsed;
    const TreeItems* list = shownTreeItems();
    if (list == nullptr || parseLocator(locator, &parsed) != 0 || parsed.steps.empty())
        return -1;
    std::unique_ptr<ContextInfo> info(new (std::nothrow) ContextInfo());
    if (!info)
        return -1;
    const std::vector<TreeItem>& items = list->items;
    // Each step's name as the walk put it into labels.
    std::vector<std::wstring> names;
    std::vector<std::string> ansiNames;
    for (const LocatorStep& step : parsed.steps) {
        // Both vectors are indexed by step: the narrow name is compared with labels, the wide one
        // with what the bridge returns.
        names.push_back(wideOf(step.name));
        char ansi[1024];
        size_t length = wideToAnsi(names.back().c_str(), names.back().size(), ansi, sizeof ansi);
        ansiNames.push_back(std::string(ansi, length));
    }
    for (size_t root = 0; root < items.size(); ++root) {
        if (items[root].depth != 0 || items[root].record == nullptr)
            continue;
        std::wstring title = topLevelTitle(items[root].record->window);
        // A root of another window is passed over before any of its components is read. When
        // titles are equal, the first root in list order whose steps all match wins.
        if (wideToUtf8(title) != parsed.title)
            continue;
        size_t at = root;
        bool matched = true;
        for (size_t k = 0; k < parsed.steps.size() && matched; ++k) {
            const LocatorStep& step = parsed.steps[k];
            std::wstring role = wideOf(step.role);
            bool unreadable = step.role.empty() && step.name.empty();
            // The candidates: the root itself, then the children of the item
            // matched last, in order.
            std::vector<size_t> candidates;
            if (k == 0) {
                candidates.push_back(root);
            } else {
                int depth = items[at].depth + 1;
                // The children end at the first item shallower than they are; deeper items in
                // between belong to a child and are left out.
                for (size_t i = at + 1; i < items.size() && items[i].depth >= depth; ++i) {
                    if (items[i].depth == depth && items[i].record != nullptr)
                        candidates.push_back(i);
                }
            }
            // A step without an ordinal means the first match. With ordinal 2 the first match only
            // raises `seen` to 1 and the second is taken. The root step has one candidate, so an
            // ordinal above 1 there matches nothing.
            int wanted = step.ordinal > 0 ? step.ordinal : 1;
            int seen = 0;
            matched = false;
            for (size_t i : candidates) {
                // The label filter saves bridge calls, but an unreadable step has no name to
                // filter by, so its candidates are all asked.
                if (!unreadable && !labelMayBe(list, i, ansiNames[k]))
                    continue;
                StepFacts facts = factsOf(items[i].record, info.get());
                bool same = unreadable ? !facts.readable
                                       : facts.readable && facts.role == role && facts.name == names[k];
                if (same && ++seen == wanted) {
                    at = i;
                    matched = true;
                    break;
                }
            }
        }
        if (matched)
            return static_cast<int>(at);
    }
    return -1;
}

int copyTextToClipboard(HWND owner, const std::string& text) {
    int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (units < 0)
        return -1;
    // One unit more than the text, for the terminator that the conversion does not write: 3 units
    // of text take 8 bytes. The clipboard requires movable memory.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (static_cast<size_t>(units) + 1) * sizeof(wchar_t));
    if (memory == nullptr)
        return -1;
    wchar_t* wide = static_cast<wchar_t*>(GlobalLock(memory));
    if (wide == nullptr) {
        GlobalFree(memory);
        return -1;
    }
    if (units > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide, units);
    wide[units] = L'\0';
    GlobalUnlock(memory);
    // The text is complete before the clipboard is opened, so a failed allocation leaves the old
    // contents in place. Until SetClipboardData succeeds the memory is still ours to free.
    if (!OpenClipboard(owner)) {
        GlobalFree(memory);
        return -1;
    }
    EmptyClipboard();
    // The clipboard owns the memory once it took it.
    bool taken = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    if (!taken) {
        GlobalFree(memory);
        return -1;
    }
    return 0;
}

void copyLocatorOf(HWND owner, const NodeRecord* node) {
    if (node == nullptr)
        return;
    std::string locator;
    beginBusy();
    int made = -1;
    // Caught here so that endBusy runs even when a string or vector cannot grow; the busy state
    // must not outlast this call.
    try {
        made = locatorOfNode(node, &locator);
    } catch (const std::bad_alloc&) {
        made = -1;
    }
    endBusy();
    if (made == 0)
        copyTextToClipboard(owner, locator);
    else
        MessageBeep(MB_ICONWARNING);
}
