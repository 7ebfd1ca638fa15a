#include "actions.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <memory>
#include <string>

#include "ansi_text.h"
#include "bridge_binding.h"
#include "bridge_callbacks.h"
#include "inspector_log.h"
#include "inspector_state.h"
#include "resource.h"

namespace {

const UINT kStillWaitingMilliseconds = 5000;
const char kStillWaiting[] = "still waiting: the application may be showing a modal dialog";

// One action on its way: the worker owns `context` (a reference of its
// own, so that a refresh meanwhile cannot take it away) and gives it back;
// the GUI thread frees the job once `finished` is set.
struct ActionJob {
    VmId vm;
    ObjectRef context;
    ActionsToDo todo;
    HMODULE bridge;         // a count on the bridge DLL, held while the call runs
    HWND notify;
    BridgeBool result;
    int32_t failure;
    volatile LONG finished;
    char what[1400];        // Doing "click" on OK [push button]
};

struct ActionState {
    const NodeRecord* menuNode;   // whose actions the popup lists
    int count;
    wchar_t names[kMaxActionsToDo][kActionNameLength];
    ActionJob* job;               // the running one, or null
    HANDLE thread;
};

ActionState gActions = {};

std::string labelOf(const NodeRecord* node) {
    return std::string(node->name) + " [" + node->role + "]";
}

// The local time without its line feed.
std::string timeText() {
    std::string text = timeOfDayText();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

void setTitle(const std::string& text) {
    if (gInspector.mainWindow != nullptr)
        SetWindowTextA(gInspector.mainWindow, text.c_str());
}

void logAction(const char* what, const char* result) {
    logLine(inspectorLog, "%s %s: %s", timeText().c_str(), what, result);
}

// A reference of the worker's own to the component of `node`: the child at
// its index of its parent's (the parent's record holds that one), or the
// window's root afresh; confirmed with isSameObject. 0 when it cannot be had.
ObjectRef ownReference(const NodeRecord* node) {
    VmId vm = node->vmId;
    ObjectRef fresh = 0;
    if (node->parent != nullptr) {
        ContextInfo info;
        memset(&info, 0, sizeof info);
        if (getAccessibleContextInfo(vm, node->context, &info) == 0 || info.indexInParent < 0)
            return 0;
        fresh = getAccessibleChildFromContext(vm, node->parent->context, info.indexInParent);
    } else {
        VmId rootVm = 0;
        BridgeBool ok = getAccessibleContextFromHWND(node->window, &rootVm, &fresh);
        if (fresh != 0 && (ok != 1 || rootVm != vm)) {
            releaseJavaObject(rootVm, fresh);
            fresh = 0;
        }
    }
    if (fresh != 0 && isSameObject(vm, fresh, node->context) == 0) {
        releaseJavaObject(vm, fresh);
        fresh = 0;
    }
    return fresh;
}

DWORD WINAPI actionWorker(void* parameter) {
    ActionJob* job = static_cast<ActionJob*>(parameter);
    // Both calls are ones the bridge takes from any thread.
    int32_t failure = -1;
    BridgeBool result = doAccessibleActions(job->vm, job->context, &job->todo, &failure);
    ObjectRef context = job->context;
    job->context = 0;
    releaseJavaObject(job->vm, context);
    job->result = result;
    job->failure = failure;
    HMODULE bridge = job->bridge;
    HWND notify = job->notify;
    InterlockedExchange(&job->finished, 1);
    // From here on the job is the GUI thread's.
    PostMessageA(notify, kActionFinished, 0, 0);
    if (bridge != nullptr)
        FreeLibraryAndExitThread(bridge, 0);
    return 0;
}

HMENU actionSubmenu(HMENU popup) {
    int n = GetMenuItemCount(popup);
    for (int i = 0; i < n; ++i) {
        if (HMENU sub = GetSubMenu(popup, i))
            return sub;
    }
    return nullptr;
}

// "&" in a name would make a mnemonic of the next letter.
std::string menuText(const wchar_t* name) {
    char text[kActionNameLength * 2];
    wideToAnsi(name, kActionNameLength, text, sizeof text);
    std::string out;
    for (const char* p = text; *p; ++p) {
        out += *p;
        if (*p == '&')
            out += '&';
    }
    return out.empty() ? std::string("(unnamed)") : out;
}

}  // namespace

bool actionRunning() {
    return gActions.job != nullptr;
}

void prepareActionMenu(HMENU popup, const NodeRecord* node) {
    HMENU menu = popup != nullptr ? actionSubmenu(popup) : nullptr;
    gActions.menuNode = nullptr;
    gActions.count = 0;
    if (menu == nullptr)
        return;
    while (GetMenuItemCount(menu) > 0)
        DeleteMenu(menu, 0, MF_BYPOSITION);
    // A walk or a report runs (this right click came inside one of its
    // calls): the tree's records are not to be read now.
    if (node != nullptr && node->context != 0 && !inspectorBusy()) {
        std::unique_ptr<ActionSet> set(new ActionSet());
        beginBusy();
        BridgeBool ok = getAccessibleActions(node->vmId, node->context, set.get());
        endBusy();
        if (ok == 1) {
            int count = set->actionsCount < 0 ? 0 : set->actionsCount;
            if (count > kMaxActionsToDo)
                count = kMaxActionsToDo;
            for (int i = 0; i < count; ++i) {
                wmemcpy(gActions.names[i], set->actionInfo[i].name, kActionNameLength);
                gActions.names[i][kActionNameLength - 1] = L'\0';
            }
            gActions.count = count;
            gActions.menuNode = node;
        }
    }
    UINT greyed = actionRunning() ? MF_GRAYED : 0;
    for (int i = 0; i < gActions.count; ++i)
        AppendMenuA(menu, MF_STRING | greyed, static_cast<UINT_PTR>(IDM_ACTION_FIRST + i),
                    menuText(gActions.names[i]).c_str());
    if (gActions.count == 0)
        AppendMenuA(menu, MF_STRING | MF_GRAYED, IDM_NO_ACTIONS, "(no actions)");
}

void onDoAction(HWND mainWindow, int index) {
    const NodeRecord* node = gInspector.popupNode;
    if (actionRunning() || node == nullptr || node != gActions.menuNode || index < 0 || index >= gActions.count ||
        node->context == 0)
        return;
    std::unique_ptr<ActionJob> job(new ActionJob());
    job->vm = node->vmId;
    job->notify = mainWindow;
    job->todo.actionsCount = 1;
    wmemcpy(job->todo.actions[0], gActions.names[index], kActionNameLength);
    std::string label = labelOf(node);
    std::string action = menuText(gActions.names[index]);
    snprintf(job->what, sizeof job->what, "Doing \"%s\" on %s...", action.c_str(), label.c_str());
    logAction(job->what, "started");
    beginBusy();
    job->context = ownReference(node);
    endBusy();
    if (job->context == 0) {
        setTitle(std::string(job->what) + " failed: the component cannot be reached");
        logAction(job->what, "failed: the component cannot be reached");
        return;
    }
    // The worker keeps the bridge loaded while it is inside it, whatever
    // the GUI thread unbinds meanwhile.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(bridgeEntries[0]),
                       &job->bridge);
    HANDLE thread = CreateThread(nullptr, 0, actionWorker, job.get(), 0, nullptr);
    if (thread == nullptr) {
        releaseJavaObject(job->vm, job->context);
        if (job->bridge != nullptr)
            FreeLibrary(job->bridge);
        setTitle(std::string(job->what) + " failed: no thread");
        logAction(job->what, "failed: no thread");
        return;
    }
    gActions.thread = thread;
    gActions.job = job.release();
    setTitle(gActions.job->what);
    SetTimer(mainWindow, kActionTimer, kStillWaitingMilliseconds, nullptr);
}

void onActionFinished(HWND mainWindow) {
    ActionJob* job = gActions.job;
    if (job == nullptr || InterlockedCompareExchange(&job->finished, 1, 1) != 1)
        return;
    KillTimer(mainWindow, kActionTimer);
    WaitForSingleObject(gActions.thread, 1000);
    CloseHandle(gActions.thread);
    gActions.thread = nullptr;
    gActions.job = nullptr;
    char result[64];
    if (job->result != 0)
        snprintf(result, sizeof result, "done");
    else
        snprintf(result, sizeof result, "failed at action index %d", static_cast<int>(job->failure));
    setTitle(std::string(job->what) + " " + result);
    logAction(job->what, result);
    delete job;
}

void onActionTimer(HWND mainWindow) {
    KillTimer(mainWindow, kActionTimer);
    ActionJob* job = gActions.job;
    if (job == nullptr || job->finished)
        return;
    setTitle(std::string(job->what) + " " + kStillWaiting);
    logAction(job->what, kStillWaiting);
}

void onRequestFocus(HWND) {
    const NodeRecord* node = gInspector.popupNode;
    if (node == nullptr || node->context == 0)
        return;
    std::string what = "Request Focus on " + labelOf(node) + ":";
    beginBusy();
    BridgeBool ok = requestFocus(node->vmId, node->context);
    endBusy();
    setTitle(what + (ok != 0 ? " done" : " failed"));
    logAction(what.substr(0, what.size() - 1).c_str(), ok != 0 ? "done" : "failed");
}
