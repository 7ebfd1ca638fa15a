#include "tracking.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "bridge_binding.h"
#include "component_item.h"
#include "highlight_window.h"
#include "info_window.h"
#include "inspector_log.h"
#include "inspector_state.h"
#include "inspector_tree.h"
#include "resource.h"
#include "settings.h"
#include "tree_path.h"
#include "tree_walk.h"

TrackState gTrack;

const char kNotInTreeTitle[] = "arbolens (not in the tree: choose Refresh Tree)";

namespace {

const char kMainTitle[] = "arbolens";

// The checks' setting names are the menu's words.
const char kHighlightSetting[] = "Highlight Selection";
const char kFollowFocusSetting[] = "Follow Focus";
const char kFollowMouseSetting[] = "Follow Mouse";

// Clear the holder first, then release: the release is a bridge call that
// can let a message in, and whatever it runs must find nothing to give back.
void forget(SeenComponent* seen) {
    SeenComponent gone = *seen;
    *seen = {};
    if (gone.component != 0)
        releaseJavaObject(gone.vm, gone.component);
}

void forgetHovered() {
    HoveredWindow gone = gTrack.hovered;
    gTrack.hovered = {};
    if (gone.root != 0)
        releaseJavaObject(gone.vm, gone.root);
}

// Gives back what the modes that are off (or all, once tracking has
// stopped) still hold.
void forgetUnfollowed() {
    if (!gTrack.active || !gTrack.followFocus)
        forget(&gTrack.focusSeen);
    if (!gTrack.active || !gTrack.followMouse) {
        forget(&gTrack.mouseSeen);
        forgetHovered();
    }
}

void showCheck(HWND mainWindow, int id, bool checked) {
    CheckMenuItem(GetMenu(mainWindow), static_cast<UINT>(id), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void setNotInTree(bool notInTree) {
    if (notInTree == gTrack.notInTree || gInspector.mainWindow == nullptr)
        return;
    gTrack.notInTree = notInTree;
    SetWindowTextA(gInspector.mainWindow, notInTree ? kNotInTreeTitle : kMainTitle);
}

// A root item of `javaWindow`'s tree.
struct WindowRoots {
    HWND javaWindow;
    VmId vm;
};

bool isRootOf(const WindowRoots* roots, const NodeRecord* root) {
    return root->window == roots->javaWindow && root->vmId == roots->vm;
}

bool takesWindowRoot(void* context, const NodeRecord* root) {
    return isRootOf(static_cast<const WindowRoots*>(context), root);
}

// The item of `component` in the tree of `javaWindow`, or null.
HTREEITEM itemInWindow(HWND javaWindow, VmId vm, ObjectRef component) {
    HWND treeView = gInspector.treeView;
    if (treeView == nullptr)
        return nullptr;
    // The climb goes no deeper than the window's tree: a component further
    // down, or among its own ancestors, has no item in it.
    WindowRoots roots = {javaWindow, vm};
    int deepest = 0;
    for (HTREEITEM root = TreeView_GetRoot(treeView); root != nullptr; root = TreeView_GetNextSibling(treeView, root)) {
        const NodeRecord* record = itemRecord(treeView, root);
        if (record != nullptr && isRootOf(&roots, record))
            deepest = std::max(deepest, deepestLevelBelow(root));
    }
    if (deepest == 0)
        return nullptr;
    ItemSearch search = {&roots, takesWindowRoot, nullptr};
    return findComponentItem(treeView, vm, component, deepest, &search, &gTrack.pathInfo, &gTrack.chain);
}

// Selects the item (the outline follows the selection), or, when the tree
// has none, selects nothing and says so in the title.
void showFound(HTREEITEM item) {
    HWND treeView = gInspector.treeView;
    if (treeView == nullptr)
        return;
    setNotInTree(item == nullptr);
    if (item != nullptr)
        SendMessageA(treeView, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    SendMessageA(treeView, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

bool ownWindow(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId == GetCurrentProcessId();
}

// The Java window that `window` belongs to: its top-level window when that
// is one, else the nearest Java window among its parents (a Java window
// inside a browser frame). Null when there is none.
HWND javaWindowOf(HWND window) {
    HWND top = GetAncestor(window, GA_ROOT);
    if (top != nullptr && isJavaWindow(top) != 0)
        return top;
    for (HWND at = window; at != nullptr && at != top; at = GetParent(at)) {
        if (isJavaWindow(at) != 0)
            return at;
    }
    return nullptr;
}

// The window's root context, held by the caller; 0 when there is none.
ObjectRef rootOf(HWND javaWindow, VmId* vm) {
    ObjectRef root = 0;
    *vm = 0;
    BridgeBool found = getAccessibleContextFromHWND(javaWindow, vm, &root);
    if (found == 1)
        return root;
    if (root != 0)
        releaseJavaObject(*vm, root);
    return 0;
}

// Keeps `component` as what a follow mode saw and selects its item, unless
// it is the one seen last (then it is given back). Takes over the reference.
void follow(SeenComponent* seen, HWND javaWindow, VmId vm, ObjectRef component) {
    if (seen->component != 0 && seen->window == javaWindow && seen->vm == vm &&
        isSameObject(vm, component, seen->component) != 0) {
        releaseJavaObject(vm, component);
        return;
    }
    forget(seen);
    *seen = {javaWindow, vm, component};
    // The main window went during a call: the tick's end gives it back.
    if (!gTrack.active)
        return;
    showFound(itemInWindow(javaWindow, vm, component));
}

void pollFocus() {
    HWND foreground = GetForegroundWindow();
    if (foreground == nullptr || isJavaWindow(foreground) == 0)
        return;
    VmId vm = 0;
    ObjectRef focused = 0;
    if (getAccessibleContextWithFocus(foreground, &vm, &focused) == 0 || focused == 0) {
        if (focused != 0)
            releaseJavaObject(vm, focused);
        return;
    }
    follow(&gTrack.focusSeen, foreground, vm, focused);
}

// The Java window under `point` with its root in gTrack.hovered; false when the
// pointer is over none (or over the inspector's own windows). The answer
// is kept while the pointer stays over the same window.
bool hoverJavaWindow(POINT point) {
    HWND window = WindowFromPoint(point);
    if (window == nullptr || ownWindow(window))
        return false;
    if (window == gTrack.hovered.window && IsWindow(window))
        return gTrack.hovered.root != 0;
    forgetHovered();
    gTrack.hovered.window = window;
    gTrack.hovered.javaWindow = javaWindowOf(window);
    if (gTrack.hovered.javaWindow != nullptr)
        gTrack.hovered.root = rootOf(gTrack.hovered.javaWindow, &gTrack.hovered.vm);
    return gTrack.hovered.root != 0;
}

void pollMouse() {
    POINT point = {};
    if (!GetCursorPos(&point) || !hoverJavaWindow(point))
        return;
    VmId vm = gTrack.hovered.vm;
    ObjectRef under = 0;
    if (getAccessibleContextAt(vm, gTrack.hovered.root, point.x, point.y, &under) == 0 || under == 0) {
        if (under != 0)
            releaseJavaObject(vm, under);
        return;
    }
    follow(&gTrack.mouseSeen, gTrack.hovered.javaWindow, vm, under);
}

// Selects the component at `point` over `window` and opens its report.
void inspectAt(HWND window, POINT point) {
    HWND javaWindow = javaWindowOf(window);
    if (javaWindow == nullptr)
        return;
    VmId vm = 0;
    ObjectRef root = rootOf(javaWindow, &vm);
    if (root == 0)
        return;
    ObjectRef under = 0;
    BridgeBool found = getAccessibleContextAt(vm, root, point.x, point.y, &under);
    releaseJavaObject(vm, root);
    if (found == 0 || under == 0) {
        if (under != 0)
            releaseJavaObject(vm, under);
        return;
    }
    try {
        showFound(itemInWindow(javaWindow, vm, under));
        // No new window once the inspector is closing.
        if (gTrack.active)
            showInformationWindowAt(vm, under, point.x, point.y);
    } catch (...) {
        releaseJavaObject(vm, under);
        throw;
    }
    releaseJavaObject(vm, under);
}

void updatePolling(HWND mainWindow) {
    forgetUnfollowed();
    if (gTrack.followFocus || gTrack.followMouse) {
        SetTimer(mainWindow, kPollTimer, kPollMilliseconds, nullptr);
    } else {
        KillTimer(mainWindow, kPollTimer);
        setNotInTree(false);
    }
}

}  // namespace

void startTracking(HWND mainWindow) {
    gTrack.active = true;
    gTrack.notInTree = false;
    showCheck(mainWindow, IDM_HIGHLIGHT, gTrack.highlight);
    showCheck(mainWindow, IDM_FOLLOW_FOCUS, gTrack.followFocus);
    showCheck(mainWindow, IDM_FOLLOW_MOUSE, gTrack.followMouse);
    if (gTrack.followFocus || gTrack.followMouse)
        SetTimer(mainWindow, kPollTimer, kPollMilliseconds, nullptr);
    gTrack.hotKey = RegisterHotKey(mainWindow, kInspectHotKey, MOD_CONTROL | MOD_SHIFT, VK_F8) != 0;
    if (!gTrack.hotKey && !gTrack.hotKeyFailureLogged) {
        gTrack.hotKeyFailureLogged = true;
        logLine(inspectorLog,
                "The hot key Ctrl+Shift+F8 could not be registered (error %lu); Inspect Under Mouse is still in the "
                "Track menu.",
                GetLastError());
    }
}

void stopTracking(HWND mainWindow) {
    gTrack.active = false;
    KillTimer(mainWindow, kPollTimer);
    if (gTrack.hotKey)
        UnregisterHotKey(mainWindow, kInspectHotKey);
    gTrack.hotKey = false;
    KillTimer(mainWindow, kKeyReleaseTimer);
    gTrack.hotKeyHeld = false;
    destroyHighlight();
    // Inside a tick its calls still use them: its end gives them back.
    if (!gTrack.polling)
        forgetUnfollowed();
}

void selectionChanged() {
    const NodeRecord* node = gInspector.selectedNode;
    if (!gTrack.active)
        return;
    if (gTrack.highlight && node != nullptr && node->context != 0) {
        // Its one bridge call may let a refresh in, which would free the node.
        beginBusy();
        highlightComponent(node->vmId, node->context);
        endBusy();
    } else {
        hideHighlight();
    }
}

void treeRebuilt() {
    forget(&gTrack.focusSeen);
    forget(&gTrack.mouseSeen);
    setNotInTree(false);
    selectionChanged();
}

void loadTrackChecks() {
    readSettingFlag(kHighlightSetting, &gTrack.highlight);
    readSettingFlag(kFollowFocusSetting, &gTrack.followFocus);
    readSettingFlag(kFollowMouseSetting, &gTrack.followMouse);
}

void onToggleHighlight(HWND mainWindow) {
    gTrack.highlight = !gTrack.highlight;
    writeSettingFlag(kHighlightSetting, gTrack.highlight);
    showCheck(mainWindow, IDM_HIGHLIGHT, gTrack.highlight);
    selectionChanged();
}

void onToggleFollowFocus(HWND mainWindow) {
    gTrack.followFocus = !gTrack.followFocus;
    writeSettingFlag(kFollowFocusSetting, gTrack.followFocus);
    showCheck(mainWindow, IDM_FOLLOW_FOCUS, gTrack.followFocus);
    updatePolling(mainWindow);
}

void onToggleFollowMouse(HWND mainWindow) {
    gTrack.followMouse = !gTrack.followMouse;
    writeSettingFlag(kFollowMouseSetting, gTrack.followMouse);
    showCheck(mainWindow, IDM_FOLLOW_MOUSE, gTrack.followMouse);
    updatePolling(mainWindow);
}

void noteInspectPoint(POINT point) {
    if (gTrack.inspectPointNoted)
        return;
    gTrack.inspectPoint = point;
    gTrack.inspectPointNoted = true;
}

void onInspectUnderMouse(HWND) {
    POINT point = gTrack.inspectPoint;
    bool noted = gTrack.inspectPointNoted;
    gTrack.inspectPointNoted = false;
    if (!noted && !GetCursorPos(&point))
        return;
    HWND window = WindowFromPoint(point);
    if (window == nullptr || ownWindow(window))
        return;
    beginBusy();
    inspectAt(window, point);
    endBusy();
}

void onPollTimer(HWND mainWindow, UINT_PTR timer) {
    if (timer == kPollTimer) {
        pollOnce();
    } else if (timer == kKeyReleaseTimer && (GetAsyncKeyState(VK_F8) & 0x8000) == 0) {
        gTrack.hotKeyHeld = false;
        gTrack.hotKeyReleasedAt = GetTickCount();
        KillTimer(mainWindow, kKeyReleaseTimer);
    }
}

// How long after one WM_HOTKEY a repeat of a held key can come: the
// keyboard's delay before it repeats (250 ms per step of the setting), with
// room for a late message.
DWORD repeatWindowMilliseconds() {
    int delay = 1;
    if (!SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, &delay, 0) || delay < 0 || delay > 3)
        delay = 1;
    return static_cast<DWORD>((delay + 1) * 250 + 100);
}

bool acceptHotKey(HWND mainWindow, DWORD pressedAt) {
    // Seen up before this press was posted: certainly a press of its own.
    bool releasedBefore = !gTrack.hotKeyHeld && static_cast<LONG>(pressedAt - gTrack.hotKeyReleasedAt) > 0;
    bool repeat = gTrack.hotKeyTaken && !releasedBefore &&
                  pressedAt - gTrack.hotKeyLastAt <= repeatWindowMilliseconds();
    gTrack.hotKeyLastAt = pressedAt;
    if ((GetAsyncKeyState(VK_F8) & 0x8000) == 0) {
        gTrack.hotKeyHeld = false;
        gTrack.hotKeyReleasedAt = GetTickCount();
        KillTimer(mainWindow, kKeyReleaseTimer);
    }
    if (repeat)
        return false;
    gTrack.hotKeyTaken = true;
    gTrack.hotKeyHeld = true;
    SetTimer(mainWindow, kKeyReleaseTimer, kKeyReleaseMilliseconds, nullptr);
    return true;
}

void pollOnce() {
    if (!gTrack.active || gTrack.polling || inspectorBusy() || inspectorExiting())
        return;
    // A command that arrives during the tick's bridge calls waits for its end.
    gTrack.polling = true;
    beginBusy();
    try {
        if (gTrack.followFocus)
            pollFocus();
        if (gTrack.active && gTrack.followMouse)
            pollMouse();
    } catch (...) {
        // Abandoned: what the tick took is held by the follow modes.
        gTrack.polling = false;
        forgetUnfollowed();
        endBusy();
        throw;
    }
    gTrack.polling = false;
    // Tracking may have stopped during a call.
    forgetUnfollowed();
    endBusy();
}

int trackingHeldReferences() {
    return (gTrack.focusSeen.component != 0) + (gTrack.mouseSeen.component != 0) + (gTrack.hovered.root != 0);
}
