/*
 * Answers focus questions from the fixture's data alone, keeping no state between calls. Entries
 * are counted from 1, which leaves 0 free to mean that no entry was found. Tab steps round the
 * list, while a click goes down the tree to the deepest component under the point and then climbs
 * its parents until one has a focus entry.
 */
#include "sample_focus.h"

namespace {

// Parents climbed from a clicked component: far beyond any fixture, a guard
// against a parent chain that loops.
const int kMaxClimb = 100000;

// The first match wins when a node is listed twice, so a click on it always gives the lower entry.
// Without a list the root alone counts, as entry 1.
int focusEntryOf(const WindowFixture* window, const NodeId& node) {
    if (!window->hasFocusList)
        return sameNode(window->root, node) ? 1 : 0;
    for (size_t i = 0; i < window->focus.size(); ++i) {
        if (!isNullNode(window->focus[i]) && sameNode(window->focus[i], node))
            return static_cast<int>(i + 1);
    }
    return 0;
}

}  // namespace

// The differences are taken in 64 bits because two int32_t values can lie further apart than 32
// bits hold, such as 2000000000 and -2000000000. A width or height of zero or less holds no point.
bool boundsHold(const int32_t bounds[4], int32_t x, int32_t y) {
    return x >= bounds[0] && y >= bounds[1] && static_cast<int64_t>(x) - bounds[0] < bounds[2] &&
           static_cast<int64_t>(y) - bounds[1] < bounds[3];
}

int focusEntryCount(const WindowFixture* window) {
    return window->hasFocusList ? static_cast<int>(window->focus.size()) : 1;
}

NodeId focusEntryNode(const WindowFixture* window, int entry) {
    if (entry <= 0)
        entry = 1;
    if (!window->hasFocusList)
        return entry == 1 ? window->root : NodeId();
    if (entry > static_cast<int>(window->focus.size()))
        return NodeId();
    return window->focus[static_cast<size_t>(entry - 1)];
}

int nextFocusEntry(const WindowFixture* window, int entry, bool backwards) {
    int count = focusEntryCount(window);
    if (count <= 0)
        return entry;
    // An entry outside the list (set by someone else) starts from its end.
    int at = entry <= 0 ? 1 : entry;
    // These starting places lie one step outside the list, so the first step lands on the last
    // entry going backwards and on entry 1 going forwards.
    if (at > count)
        at = backwards ? count + 1 : 0;
    // With `count` steps each entry is tried once, a valid starting entry last. In a list of three
    // whose second entry is null, Tab from 1 passes 2 and returns 3.
    for (int step = 0; step < count; ++step) {
        at = backwards ? (at <= 1 ? count : at - 1) : (at >= count ? 1 : at + 1);
        if (!isNullNode(focusEntryNode(window, at)))
            return at;
    }
    return entry;
}

NodeId componentAtPoint(const Fixture* fixture, const WindowFixture* window, int32_t x, int32_t y,
                        int64_t maxChildren) {
    NodeId at = window->root;
    if (isNullNode(at) || !boundsHold(nodeComponent(fixture, at)->bounds, x, y))
        return NodeId();
    for (int depth = 0; depth < kMaxClimb; ++depth) {
        NodeId next;
        int64_t n = nodeChildEntries(fixture, at);
        if (n > maxChildren)
            n = maxChildren;
        for (int64_t i = 0; i < n; ++i) {
            NodeId child = nodeChild(fixture, at, i);
            if (!isNullNode(child) && boundsHold(nodeComponent(fixture, child)->bounds, x, y)) {
                next = child;
                break;
            }
        }
        // When no child holds the point, the component reached so far is the answer. A node that
        // lists itself as a child also ends the descent.
        if (isNullNode(next) || sameNode(next, at))
            break;
        at = next;
    }
    return at;
}

int focusEntryAtPoint(const Fixture* fixture, const WindowFixture* window, int32_t x, int32_t y) {
    NodeId node = componentAtPoint(fixture, window, x, y);
    for (int climb = 0; climb < kMaxClimb && !isNullNode(node); ++climb) {
        int entry = focusEntryOf(window, node);
        if (entry > 0)
            return entry;
        // The root has already been tested for an entry here; ancestors above it do not belong to
        // this window's search.
        if (sameNode(node, window->root))
            break;
        node = nodeParent(fixture, node);
    }
    return 0;
}
