// Event callbacks and actions as the real bridge has them. The real bridge
// calls the callbacks on the thread that called Windows_run, from the
// messages of a hidden window of its own: one message per event, taken by
// that thread's message loop, or by whatever waits inside another bridge
// call on that thread. Every event hands the callback fresh references that
// it must give back. An action that opens a modal dialog does not return
// until the dialog is closed. The simulator does all of this, and counts
// what a careless caller would get wrong (FIXTURES.md).
#include "sim_events.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim_control_window.h"
#include "sim_state.h"

namespace {

const char kEventWindowClass[] = "HalvaneSimEvents";
// The hidden window's message: events are waiting.
const UINT kEventsWaiting = WM_APP + 0x61;
const UINT_PTR kEventTimer = 0x61;
// The start-up message: the real bridge learns of the running virtual
// machines through messages to the thread that called Windows_run, so a
// caller that does not dispatch them sees no Java window. Here that is one
// timer message, a handshake time after Windows_run.
const UINT_PTR kHandshakeTimer = 0x62;
const char kHandshakeVariable[] = "HALVANE_SIM_HANDSHAKE_MS";
const int kDefaultHandshakeMs = 200;
// Scripts playing at once; more are refused.
const size_t kMaxPlaying = 64;
// Events dispatched by one message of the hidden window, and by one call
// that waits: a flood still lets the caller's loop run between batches.
const int kEventsPerMessage = 16;
const int kEventsPerCall = 16;

struct CriticalSection {
    CRITICAL_SECTION section;
    CriticalSection() { InitializeCriticalSection(&section); }
};

CriticalSection gLock;
// Entries of this thread that hold the lock now (a blocked action leaves it
// that many times while it waits).
thread_local int gLockDepth = 0;

// One script (or action's effect) being played.
struct Playing {
    const std::vector<SimEventFixture>* events;
    size_t next;          // index of the next event, modulo the list
    int64_t remaining;    // events still to fire
    bool flood;           // repeated: no delays, as fast as possible
    LONGLONG due;         // performance-counter time of the next event
};

struct EventState {
    DWORD runThread = 0;
    HWND window = nullptr;
    void* callbacks[kEventKindCount] = {};
    bool clockStarted = false;
    std::vector<Playing> playing;
    std::vector<int64_t> scriptCalls;   // per script: calls of its entry counted so far
    std::vector<bool> scriptStarted;
    int inCallback = 0;
    bool wakePosted = false;
    HANDLE release = nullptr;           // semaphore the blocked actions wait on
    int64_t waiting = 0;
    int64_t counters[11] = {};
    bool handshakePending = false;      // Windows_run was called; its start-up message not yet dispatched
};

EventState gEvents;

LONGLONG now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

LONGLONG ticksPerMillisecond() {
    static LONGLONG perMs = 0;
    if (perMs == 0) {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        perMs = f.QuadPart / 1000 > 0 ? f.QuadPart / 1000 : 1;
    }
    return perMs;
}

bool onRunThread() {
    return gEvents.runThread != 0 && GetCurrentThreadId() == gEvents.runThread;
}

int installedCount() {
    int n = 0;
    for (void* callback : gEvents.callbacks)
        n += callback != nullptr;
    return n;
}

void wake();

void startPlaying(const std::vector<SimEventFixture>* events, int64_t repeat) {
    if (events->empty() || gEvents.playing.size() >= kMaxPlaying)
        return;
    Playing p;
    p.events = events;
    p.next = 0;
    p.flood = repeat > 1;
    p.remaining = static_cast<int64_t>(events->size()) * repeat;
    p.due = now() + (p.flood ? 0 : (*events)[0].delayMs * ticksPerMillisecond());
    gEvents.playing.push_back(p);
    wake();
}

void startScript(EventScript* script, LONGLONG startAt, int64_t repeat) {
    if (script->events.empty() || gEvents.playing.size() >= kMaxPlaying)
        return;
    startPlaying(&script->events, repeat);
    gEvents.playing.back().due = startAt + (repeat > 1 ? 0 : script->events[0].delayMs * ticksPerMillisecond());
    wake();
}

// The earliest of the scripts playing, or -1.
int earliest() {
    int best = -1;
    for (size_t i = 0; i < gEvents.playing.size(); ++i) {
        if (best < 0 || gEvents.playing[i].due < gEvents.playing[static_cast<size_t>(best)].due)
            best = static_cast<int>(i);
    }
    return best;
}

ObjectRef issueFor(VmId vm, RefKind kind, int32_t component) {
    if (kind == kRefContext && component < 0)
        return 0;
    RefEntry e;
    e.kind = kind;
    e.node.component = component;
    return issueRef(vm, e);
}

struct RefText {
    char s[24];
};

RefText rt(ObjectRef ref) {
    RefText t;
    if (ref == 0)
        snprintf(t.s, sizeof t.s, "0");
    else
        snprintf(t.s, sizeof t.s, "0x%llx", static_cast<unsigned long long>(ref));
    return t;
}

// Calls the callback of one event, if its kind has one. The texts are the
// simulator's copies, spoiled once the callback returns: a caller that keeps
// the pointer reads rubbish, as it would from the real bridge.
void fire(const SimEventFixture& e) {
    void* callback = gEvents.callbacks[e.kind];
    const EventKindInfo& info = kEventKinds[e.kind];
    if (callback == nullptr) {
        ++gEvents.counters[kSimEventUnheard];
        return;
    }
    ++gEvents.counters[kSimEventFired];
    if (!onRunThread())
        ++gEvents.counters[kSimEventCallbackThreads];
    ++gEvents.inCallback;
    if (info.shape == kShapeShutdown) {
        logLine("event %s(%d)", info.fixtureName, e.vm);
        reinterpret_cast<JavaShutdownFn>(callback)(e.vm);
        --gEvents.inCallback;
        return;
    }
    ObjectRef event = issueFor(e.vm, kRefEvent, e.source);
    ObjectRef source = issueFor(e.vm, kRefContext, e.source);
    switch (info.shape) {
    case kShapeTexts: {
        std::wstring oldText = e.oldText;
        std::wstring newText = e.newText;
        logLine("event %s(%d, %s, %s)", info.fixtureName, e.vm, rt(event).s, rt(source).s);
        reinterpret_cast<TextChangeFn>(callback)(e.vm, event, source, oldText.c_str(), newText.c_str());
        oldText.assign(oldText.size(), L'\xFFFD');
        newText.assign(newText.size(), L'\xFFFD');
        break;
    }
    case kShapeCaret:
        logLine("event %s(%d, %s, %s, %d, %d)", info.fixtureName, e.vm, rt(event).s, rt(source).s,
                e.oldPosition, e.newPosition);
        reinterpret_cast<CaretChangeFn>(callback)(e.vm, event, source, e.oldPosition, e.newPosition);
        break;
    case kShapeChildren: {
        ObjectRef oldChild = issueFor(e.vm, kRefContext, e.oldChild);
        ObjectRef newChild = issueFor(e.vm, kRefContext, e.newChild);
        logLine("event %s(%d, %s, %s, %s, %s)", info.fixtureName, e.vm, rt(event).s, rt(source).s,
                rt(oldChild).s, rt(newChild).s);
        reinterpret_cast<ChildChangeFn>(callback)(e.vm, event, source, oldChild, newChild);
        break;
    }
    default:
        logLine("event %s(%d, %s, %s)", info.fixtureName, e.vm, rt(event).s, rt(source).s);
        reinterpret_cast<EventFn>(callback)(e.vm, event, source);
        break;
    }
    --gEvents.inCallback;
}

// Fires up to `limit` events that are due; true when more are due at once.
bool dispatchDue(int limit) {
    for (int fired = 0; fired < limit; ++fired) {
        int index = earliest();
        if (index < 0)
            return false;
        Playing* p = &gEvents.playing[static_cast<size_t>(index)];
        LONGLONG t = now();
        if (p->due > t)
            return false;
        const std::vector<SimEventFixture>* events = p->events;
        const SimEventFixture& e = (*events)[p->next % events->size()];
        ++p->next;
        if (--p->remaining <= 0)
            gEvents.playing.erase(gEvents.playing.begin() + index);
        else if (!p->flood)
            p->due = t + (*events)[p->next % events->size()].delayMs * ticksPerMillisecond();
        // The callback may play more, or load another fixture: `p` is not
        // used after this.
        fire(e);
    }
    int index = earliest();
    return index >= 0 && gEvents.playing[static_cast<size_t>(index)].due <= now();
}

// Makes the hidden window look at the scripts: at once when an event is due,
// else by a timer at the earliest one.
void wake() {
    if (gEvents.window == nullptr)
        return;
    int index = earliest();
    if (index < 0) {
        KillTimer(gEvents.window, kEventTimer);
        return;
    }
    LONGLONG wait = gEvents.playing[static_cast<size_t>(index)].due - now();
    if (wait <= 0) {
        if (!gEvents.wakePosted && PostMessageA(gEvents.window, kEventsWaiting, 0, 0))
            gEvents.wakePosted = true;
        return;
    }
    LONGLONG ms = wait / ticksPerMillisecond() + 1;
    SetTimer(gEvents.window, kEventTimer, static_cast<UINT>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms), nullptr);
}

LRESULT CALLBACK eventWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kHandshakeTimer) {
        lockSim();
        KillTimer(window, kHandshakeTimer);
        gEvents.handshakePending = false;
        logLine("simulator: start-up message dispatched");
        unlockSim();
        return 0;
    }
    if (message == kEventsWaiting || (message == WM_TIMER && wParam == kEventTimer)) {
        lockSim();
        if (message == kEventsWaiting)
            gEvents.wakePosted = false;
        else
            KillTimer(window, kEventTimer);
        if (gEvents.inCallback == 0)
            dispatchDue(kEventsPerMessage);
        wake();
        unlockSim();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void startTimeScripts() {
    LONGLONG t = now();
    for (EventScript& s : gSim.fixture.events.scripts) {
        if (s.trigger == kTriggerTime)
            startScript(&s, t + s.atMs * ticksPerMillisecond(), s.repeat);
    }
}

// Waits for a release; sent messages still run meanwhile (the control
// window, a test's questions), as they do for a thread blocked in a
// cross-process call.
void waitForRelease() {
    int depth = gLockDepth;
    ++gEvents.waiting;
    HANDLE release = gEvents.release;
    for (int i = 0; i < depth; ++i) {
        --gLockDepth;
        LeaveCriticalSection(&gLock.section);
    }
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &release, FALSE, INFINITE, QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1)
            break;
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    for (int i = 0; i < depth; ++i) {
        EnterCriticalSection(&gLock.section);
        ++gLockDepth;
    }
}

bool listsAction(const Component* c, const wchar_t* name) {
    for (const SimText& action : c->actions) {
        if (!action.fill && action.text == name)
            return true;
    }
    return false;
}

int releaseWaiting() {
    if (gEvents.waiting <= 0)
        return 0;
    LONG n = static_cast<LONG>(gEvents.waiting > 0x7FFFFFFF ? 0x7FFFFFFF : gEvents.waiting);
    gEvents.waiting -= n;
    ReleaseSemaphore(gEvents.release, n, nullptr);
    return static_cast<int>(n);
}

}  // namespace

void lockSim() {
    EnterCriticalSection(&gLock.section);
    ++gLockDepth;
}

void unlockSim() {
    --gLockDepth;
    LeaveCriticalSection(&gLock.section);
}

void noteCallThread(int entry) {
    static const char* const kAnyThread[] = {"releaseJavaObject", "isSameObject", "getAccessibleActions",
                                             "doAccessibleActions", "requestFocus"};
    if (gEvents.runThread == 0 || onRunThread())
        return;
    for (const char* name : kAnyThread) {
        if (strcmp(name, kSimEntryNames[entry]) == 0)
            return;
    }
    ++gEvents.counters[kSimEventWrongThread];
    logLine("simulator: %s called from thread %lu WRONG-THREAD", kSimEntryNames[entry],
            static_cast<unsigned long>(GetCurrentThreadId()));
}

void startEventWindow() {
    if (gEvents.release == nullptr)
        gEvents.release = CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr);
    if (gEvents.window != nullptr)
        return;
    gEvents.runThread = GetCurrentThreadId();
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&eventWindowProc), &self);
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = eventWindowProc;
    windowClass.hInstance = self;
    windowClass.lpszClassName = kEventWindowClass;
    RegisterClassExA(&windowClass);
    gEvents.window = CreateWindowExA(0, kEventWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, self, nullptr);
    int handshake = kDefaultHandshakeMs;
    char text[16];
    DWORD length = GetEnvironmentVariableA(kHandshakeVariable, text, sizeof text);
    if (length > 0 && length < sizeof text)
        handshake = atoi(text) < 0 ? 0 : (atoi(text) > 600000 ? 600000 : atoi(text));
    if (handshake > 0 && gEvents.window != nullptr)
        gEvents.handshakePending =
            SetTimer(gEvents.window, kHandshakeTimer, static_cast<UINT>(handshake), nullptr) != 0;
    wake();
}

bool bridgeStarting() {
    return gEvents.handshakePending;
}

void setEventCallback(int kind, void* callback) {
    if (kind < 0 || kind >= kEventKindCount)
        return;
    gEvents.callbacks[kind] = callback;
    ++gEvents.counters[callback ? kSimEventSetterCalls : kSimEventSetterClears];
    if (callback != nullptr && !gEvents.clockStarted) {
        gEvents.clockStarted = true;
        startTimeScripts();
    }
}

void eventsReset() {
    gEvents.playing.clear();
    gEvents.scriptCalls.assign(gSim.fixture.events.scripts.size(), 0);
    gEvents.scriptStarted.assign(gSim.fixture.events.scripts.size(), false);
    releaseWaiting();
    int64_t waiting = gEvents.waiting;
    for (int64_t& c : gEvents.counters)
        c = 0;
    gEvents.counters[kSimEventActionsWaiting] = waiting;
    gEvents.clockStarted = installedCount() > 0;
    if (gEvents.clockStarted)
        startTimeScripts();
}

void eventsAtCall(int entry) {
    std::vector<EventScript>& scripts = gSim.fixture.events.scripts;
    for (size_t i = 0; i < scripts.size() && i < gEvents.scriptCalls.size(); ++i) {
        EventScript& s = scripts[i];
        if (s.trigger != kTriggerCall || gEvents.scriptStarted[i] || (s.entry >= 0 && s.entry != entry))
            continue;
        if (++gEvents.scriptCalls[i] < s.call)
            continue;
        gEvents.scriptStarted[i] = true;
        startScript(&s, now(), s.repeat);
    }
    if (onRunThread() && gEvents.inCallback == 0 && !gEvents.playing.empty())
        dispatchDue(kEventsPerCall);
    if (!gEvents.playing.empty())
        wake();
}

int32_t performActions(VmId vm, const NodeId& node, const ActionsToDo* todo, int32_t* failure) {
    (void)vm;
    const Component* c = nodeComponent(&gSim.fixture, node);
    int32_t count = todo ? todo->actionsCount : 0;
    int32_t failedAt = 0;
    bool done = c != nullptr && count >= 1 && count <= kMaxActionsToDo;
    for (int32_t i = 0; done && i < count; ++i) {
        const wchar_t* name = todo->actions[i];
        if (wmemchr(name, L'\0', kActionNameLength) == nullptr) {
            done = false;   // unterminated
            failedAt = i;
            break;
        }
        const ActionEffect* effect = nullptr;
        for (const ActionEffect& a : gSim.fixture.events.effects) {
            if (a.component == node.component && node.generator < 0 && a.action == name) {
                effect = &a;
                break;
            }
        }
        if (effect == nullptr) {
            if (!listsAction(c, name)) {
                done = false;
                failedAt = i;
            }
            continue;
        }
        if (effect->result == kActionFail) {
            done = false;
            failedAt = i;
            break;
        }
        size_t effectIndex = static_cast<size_t>(effect - gSim.fixture.events.effects.data());
        uint32_t tag = gSim.fixture.tag;
        if (effect->result == kActionBlock) {
            logLine("simulator: action blocks until released");
            waitForRelease();
            // Another fixture may have come meanwhile.
            if (gSim.fixture.tag != tag || effectIndex >= gSim.fixture.events.effects.size())
                return 0;
            effect = &gSim.fixture.events.effects[effectIndex];
        }
        if (effect->setsStates && node.component >= 0 &&
            static_cast<size_t>(node.component) < gSim.fixture.components.size()) {
            Component* target = &gSim.fixture.components[static_cast<size_t>(node.component)];
            target->states.text = effect->states;
            target->statesEnUS.text = effect->states;
        }
        startPlaying(&effect->events, 1);
    }
    if (!done) {
        ++gEvents.counters[kSimEventActionsFailed];
        if (failure != nullptr)
            *failure = failedAt;
        return 0;
    }
    ++gEvents.counters[kSimEventActionsDone];
    if (failure != nullptr)
        *failure = -1;
    return 1;
}

int eventCommand(const char* json, size_t length) {
    using Json = nlohmann::json;
    Json command = Json::parse(json, json + length, nullptr, false);
    if (command.is_discarded() || !command.is_object())
        return -1;
    lockSim();
    int rc = -1;
    auto release = command.find("release");
    auto play = command.find("play");
    if (release != command.end() && release->is_boolean() && release->get<bool>()) {
        releaseWaiting();
        rc = 0;
    } else if (play != command.end() && play->is_string()) {
        int64_t repeat = 0;
        auto r = command.find("repeat");
        if (r != command.end() && r->is_number_integer())
            repeat = r->get<int64_t>();
        std::string name = play->get<std::string>();
        for (EventScript& s : gSim.fixture.events.scripts) {
            if (s.name == name && (repeat == 0 || (repeat >= 1 && repeat <= 100000000))) {
                startScript(&s, now(), repeat == 0 ? s.repeat : repeat);
                rc = 0;
                break;
            }
        }
    }
    unlockSim();
    return rc;
}

int64_t eventCounter(int what) {
    if (what < 0 || what >= static_cast<int>(sizeof gEvents.counters / sizeof gEvents.counters[0]))
        return -1;
    switch (what) {
    case kSimEventCallbacks:
        return installedCount();
    case kSimEventPending: {
        int64_t n = 0;
        for (const Playing& p : gEvents.playing)
            n += p.remaining;
        return n;
    }
    case kSimEventActionsWaiting:
        return gEvents.waiting;
    default:
        return gEvents.counters[what];
    }
}
