// The simulator's event callbacks and actions: installed through the 26
// setters, called from the hidden window's messages and from inside other
// calls on the Windows_run thread, scripted by time, by call and by action,
// floods, actions that succeed, fail or block, and calls from a second
// thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "bridge_callbacks.h"
#include "sim_control.h"
#include "sim_control_window.h"
#include "test_support.h"

namespace {

// Filled once by SetUpTestSuite. The callbacks and thread functions below are plain functions with
// no test object to hand, so they reach the bridge through this global.
SimBridge gBridge;

// What the callbacks saw, in order.
struct Seen {
    // Index into kEventKinds. It comes from the callback's template argument, not from the bridge,
    // so a callback installed through the wrong setter shows up as a wrong kind.
    int kind;
    VmId vm;
    // With gRelease set, the references here have already been given back when a test reads them:
    // compare them with 0 or with one another, but do not pass them to the bridge.
    ObjectRef event;
    ObjectRef source;
    // Copies of the callback's texts. A null pointer is stored as "<null>", so it can be told from
    // an empty text.
    std::wstring oldText, newText;
    int32_t oldPosition, newPosition;
    ObjectRef oldChild, newChild;
    bool insideCall;   // called while the test was inside another bridge call
    DWORD thread;
};

// Has no lock, because the callbacks are expected on the thread that runs the tests. A callback
// may append during a bridge call, which can move the elements, so do not hold a reference to one
// across a call that may deliver events.
std::vector<Seen> gSeen;
// Set by a test just before a bridge call and cleared just after it; record() copies it, which
// tells events delivered inside that call from events delivered by the message loop.
bool gInsideCall = false;
bool gRelease = true;   // give the references back in the callback

// Appends the entry first and then releases the references. The text, caret and child callbacks
// fill in the rest through gSeen.back() after this returns, so the new entry must still be the
// last one then.
void record(int kind, VmId vm, ObjectRef event, ObjectRef source) {
    // Zeroes the whole entry, so positions and children read 0 for kinds that do not carry them.
    Seen s = {};
    s.kind = kind;
    s.vm = vm;
    s.event = event;
    s.source = source;
    s.insideCall = gInsideCall;
    s.thread = GetCurrentThreadId();
    gSeen.push_back(s);
    if (gRelease) {
        // 0 stands for no reference and must not be released: the shutdown event passes 0 for
        // both.
        if (event != 0)
            gBridge.releaseJavaObject(vm, event);
        if (source != 0)
            gBridge.releaseJavaObject(vm, source);
    }
}

// One plain callback per kind: the kind is the template argument.
template <int K>
void __cdecl plainCallback(VmId vm, ObjectRef event, ObjectRef source) {
    record(K, vm, event, source);
}
template <int K>
void __cdecl textCallback(VmId vm, ObjectRef event, ObjectRef source, const wchar_t* o, const wchar_t* n) {
    record(K, vm, event, source);
    // Copied into a std::wstring at once, so the entry does not depend on the bridge's buffer
    // after the callback returns.
    gSeen.back().oldText = o ? o : L"<null>";
    gSeen.back().newText = n ? n : L"<null>";
}
template <int K>
void __cdecl caretCallback(VmId vm, ObjectRef event, ObjectRef source, int32_t o, int32_t n) {
    record(K, vm, event, source);
    gSeen.back().oldPosition = o;
    gSeen.back().newPosition = n;
}
// Releases the two child references itself, since record() knows only the event and the source.
// Either may be 0, as for a childChange whose "old" is null in the fixture.
template <int K>
void __cdecl childCallback(VmId vm, ObjectRef event, ObjectRef source, ObjectRef o, ObjectRef n) {
    record(K, vm, event, source);
    gSeen.back().oldChild = o;
    gSeen.back().newChild = n;
    if (gRelease) {
        if (o != 0)
            gBridge.releaseJavaObject(vm, o);
        if (n != 0)
            gBridge.releaseJavaObject(vm, n);
    }
}
// This event brings a VM number and nothing else, so the entry is recorded with 0 for its event
// and source.
void __cdecl shutdownCallback(VmId vm) {
    record(kEventJavaShutdown, vm, 0, 0);
}

// Picks the function whose parameters fit the shape of kind K. The setters take a void*, so the
// compiler cannot check the signature; a wrong shape in kEventKinds would make the bridge call a
// function with the wrong arguments.
template <int K>
void* callbackFor() {
    switch (kEventKinds[K].shape) {
    case kShapeShutdown:
        return reinterpret_cast<void*>(&shutdownCallback);
    case kShapeTexts:
        return reinterpret_cast<void*>(&textCallback<K>);
    case kShapeCaret:
        return reinterpret_cast<void*>(&caretCallback<K>);
    case kShapeChildren:
        return reinterpret_cast<void*>(&childCallback<K>);
    default:
        return reinterpret_cast<void*>(&plainCallback<K>);
    }
}

// Expands to callbackFor<0>(), callbackFor<1>() and so on, so element k of the result is the
// callback for kind k.
template <int... K>
std::vector<void*> allCallbacks(std::integer_sequence<int, K...>) {
    return {callbackFor<K>()...};
}

// The setters by kind, in kind order.
std::vector<void (*)(void*)> setters() {
    SimBridge* b = &gBridge;
    // installAll() pairs this list with the callbacks by index alone, so the order must match the
    // kind numbers. If two setters were swapped, EachKindReachesItsCallbackWithItsValues would see
    // the wrong kind in both places.
    return {b->setJavaShutdownFP, b->setFocusGainedFP, b->setFocusLostFP, b->setCaretUpdateFP,
            b->setMouseClickedFP, b->setMouseEnteredFP, b->setMouseExitedFP, b->setMousePressedFP,
            b->setMouseReleasedFP, b->setMenuCanceledFP, b->setMenuDeselectedFP, b->setMenuSelectedFP,
            b->setPopupMenuCanceledFP, b->setPopupMenuWillBecomeInvisibleFP, b->setPopupMenuWillBecomeVisibleFP,
            b->setPropertyNameChangeFP, b->setPropertyDescriptionChangeFP, b->setPropertyStateChangeFP,
            b->setPropertyValueChangeFP, b->setPropertySelectionChangeFP, b->setPropertyTextChangeFP,
            b->setPropertyCaretChangeFP, b->setPropertyVisibleDataChangeFP, b->setPropertyChildChangeFP,
            b->setPropertyActiveDescendentChangeFP, b->setPropertyTableModelChangeFP};
}

// Sets or clears the callback of each kind. Clearing passes null to the same setters.
void installAll(bool on) {
    std::vector<void*> callbacks = allCallbacks(std::make_integer_sequence<int, kEventKindCount>());
    std::vector<void (*)(void*)> set = setters();
    for (int k = 0; k < kEventKindCount; ++k)
        set[k](on ? callbacks[k] : nullptr);
}

// Runs this thread's messages until `done` or `ms` pass.
template <typename Done>
void pumpUntil(Done done, DWORD ms) {
    DWORD start = GetTickCount();
    // The unsigned subtraction stays right when the tick count wraps round to 0. Running out of
    // time is not reported, so callers check the result themselves afterwards.
    while (!done() && GetTickCount() - start < ms) {
        MSG message;
        // Takes one message per pass, so `done` is looked at again after each dispatch and the
        // loop stops soon after the condition holds. The null window means messages for any window
        // of this thread, the simulator's hidden one included.
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else {
            // `done` may depend on time or on another thread rather than on a message, so the loop
            // polls instead of waiting for input.
            Sleep(1);
        }
    }
}

// The script "each" lists its events in kind order, so with all callbacks installed gSeen[k] is
// the event of kind k. The children's order matters too: component(0) is "ok" and component(1) is
// "open".
const char kFixture[] = R"({
  "windows": [{"title": "Events", "vm": 3, "root": {"id": "root", "name": "Root", "role": "frame", "children": [
     {"id": "ok", "name": "OK", "role": "push button", "actions": ["click", "press"]},
     {"id": "open", "name": "Open", "role": "push button", "actions": ["click"]},
     {"id": "edit", "name": "Edit", "role": "text"}]}}],
  "events": [
    {"name": "each", "play": [
      {"event": "javaShutdown", "vm": 3},
      {"event": "focusGained", "vm": 3, "source": "ok"},
      {"event": "focusLost", "vm": 3, "source": "ok"},
      {"event": "caretUpdate", "vm": 3, "source": "edit"},
      {"event": "mouseClicked", "vm": 3, "source": "ok"},
      {"event": "mouseEntered", "vm": 3, "source": "ok"},
      {"event": "mouseExited", "vm": 3, "source": "ok"},
      {"event": "mousePressed", "vm": 3, "source": "ok"},
      {"event": "mouseReleased", "vm": 3, "source": "ok"},
      {"event": "menuCanceled", "vm": 3, "source": "root"},
      {"event": "menuDeselected", "vm": 3, "source": "root"},
      {"event": "menuSelected", "vm": 3, "source": "root"},
      {"event": "popupMenuCanceled", "vm": 3, "source": "root"},
      {"event": "popupMenuWillBecomeInvisible", "vm": 3, "source": "root"},
      {"event": "popupMenuWillBecomeVisible", "vm": 3, "source": "root"},
      {"event": "nameChange", "vm": 3, "source": "ok", "old": "OK", "new": "Fine"},
      {"event": "descriptionChange", "vm": 3, "source": "ok", "old": "", "new": "Closes \u00e9"},
      {"event": "stateChange", "vm": 3, "source": "ok", "old": "enabled", "new": "enabled,pressed"},
      {"event": "valueChange", "vm": 3, "source": "edit", "old": "1", "new": "2"},
      {"event": "selectionChange", "vm": 3, "source": "root"},
      {"event": "textChange", "vm": 3, "source": "edit"},
      {"event": "caretChange", "vm": 3, "source": "edit", "old": 4, "new": 7},
      {"event": "visibleDataChange", "vm": 3, "source": "root"},
      {"event": "childChange", "vm": 3, "source": "root", "old": null, "new": "open"},
      {"event": "activeDescendentChange", "vm": 3, "source": "root", "old": "ok", "new": "open"},
      {"event": "tableModelChange", "vm": 3, "source": "root", "old": "a", "new": "b"}]},
    {"name": "flood", "repeat": 5000, "play": [{"event": "nameChange", "source": "ok", "old": "x", "new": "y"}]},
    {"name": "later", "play": [{"event": "focusLost", "source": "ok", "delay": 100}]}
  ],
  "actionEffects": [
    {"component": "ok", "action": "click", "states": "enabled,pressed",
     "play": [{"event": "focusGained", "source": "ok"},
              {"event": "stateChange", "source": "ok", "old": "enabled", "new": "enabled,pressed"}]},
    {"component": "ok", "action": "press", "result": "fail"},
    {"component": "open", "action": "click", "result": "block",
     "play": [{"event": "popupMenuWillBecomeVisible", "source": "open"}]}
  ]
})";

// Scripts that start by themselves.
const char kTimedFixture[] = R"({
  "windows": [{"title": "Events", "vm": 3, "root": {"id": "root", "name": "Root", "role": "frame", "children": [
     {"id": "ok", "name": "OK", "role": "push button"}]}}],
  "events": [
    {"name": "soon", "at": 150, "play": [{"event": "focusGained", "source": "ok"}]},
    {"name": "atCall", "entry": "getAccessibleContextInfo", "call": 2,
     "play": [{"event": "stateChange", "source": "ok", "old": "a", "new": "b"}]}
  ]
})";

// Loads the bridge once and gives each test a fresh fixture, an empty gSeen and its own marked
// window. The thread that runs the tests is also the Windows_run thread, so events arrive only
// while a test pumps messages or is inside a bridge call.
class SimEventsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The suite can be set up more than once in a process, for example with --gtest_repeat;
        // the bridge then stays loaded and Windows_run is not called again.
        if (!gBridge.module) {
            ASSERT_TRUE(loadSimBridge(ts::simDir() + L"\\WINDOWSTESSEL-64.dll", &gBridge));
            // The hidden window belongs to the thread that starts the bridge.
            gBridge.Windows_run();
            ASSERT_TRUE(pumpUntilSimStarted(&gBridge, 10000));
        }
    }
    void SetUp() override {
        ASSERT_NE(gBridge.module, nullptr);
        b = &gBridge;
        // Callbacks are cleared before the fixture is loaded, because the tests expect the setter
        // counters to hold just their own calls from the load onwards.
        installAll(false);
        ASSERT_EQ(b->simLoadFixtureText(kFixture), 0);
        gSeen.clear();
        gInsideCall = false;
        gRelease = true;
        window = CreateWindowExA(0, "STATIC", "events", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // Number 1 ties this window to the first entry under "windows" in the fixture. No tag is
        // needed, as the window belongs to this process.
        simMarkWindow(window, 1);
    }
    void TearDown() override {
        // Done before the leftover events are drained below, so that these find no callback and
        // add nothing to gSeen.
        installAll(false);
        if (window)
            DestroyWindow(window);
        // Nothing that a test played is left to reach the next one.
        pumpUntil([&] { return b->simEventCounter(kSimEventPending) == 0; }, 2000);
    }
    int counter(int what) { return b->simEventCounter(what); }
    // Returns child `index` of the window's root and stores its VM in `vm`. The caller owns the
    // returned reference and must release it; the root's reference is given back here, once the
    // child has been fetched.
    ObjectRef component(int index, VmId* vm) {
        ObjectRef root = 0;
        EXPECT_EQ(b->getAccessibleContextFromHWND(window, vm, &root), 1);
        ObjectRef child = b->getAccessibleChildFromContext(*vm, root, index);
        b->releaseJavaObject(*vm, root);
        return child;
    }
    // Makes exactly one getAccessibleContextInfo call, which the "atCall" script counts.
    // "<failed>" marks a refused call, so it cannot be mistaken for an empty name.
    std::wstring nameOf(VmId vm, ObjectRef ref) {
        ContextInfo info = {};
        if (b->getAccessibleContextInfo(vm, ref, &info) == 0)
            return L"<failed>";
        return info.name;
    }

    SimBridge* b = nullptr;
    HWND window = nullptr;
};

TEST_F(SimEventsTest, EachKindReachesItsCallbackWithItsValues) {
    installAll(true);
    EXPECT_EQ(counter(kSimEventCallbacks), kEventKindCount);
    // Taken before anything is played. The callbacks give back what they are handed, so the count
    // must be the same again at the end.
    int outstanding = b->simOutstandingReferences();
    ASSERT_EQ(b->simPlayEvents(R"({"play": "each"})"), 0);
    // Played events wait for the hidden window's messages.
    EXPECT_TRUE(gSeen.empty());
    pumpUntil([] { return gSeen.size() >= kEventKindCount; }, 5000);
    ASSERT_EQ(gSeen.size(), static_cast<size_t>(kEventKindCount));
    for (int k = 0; k < kEventKindCount; ++k) {
        const Seen& s = gSeen[static_cast<size_t>(k)];
        SCOPED_TRACE(kEventKinds[k].fixtureName);
        EXPECT_EQ(s.kind, k);
        EXPECT_EQ(s.vm, 3);
        EXPECT_EQ(s.thread, GetCurrentThreadId());
        // The shutdown event carries no references, so the checks below do not apply to it.
        if (k == kEventJavaShutdown)
            continue;
        EXPECT_NE(s.event, 0);
        EXPECT_NE(s.source, 0);
        EXPECT_NE(s.event, s.source);
    }
    // Values, written by hand from the fixture.
    EXPECT_EQ(gSeen[kEventNameChange].oldText, L"OK");
    EXPECT_EQ(gSeen[kEventNameChange].newText, L"Fine");
    // An empty "old" must arrive as an empty text; a null pointer would have been recorded as
    // "<null>".
    EXPECT_EQ(gSeen[kEventDescriptionChange].oldText, L"");
    EXPECT_EQ(gSeen[kEventDescriptionChange].newText, L"Closes \u00e9");
    EXPECT_EQ(gSeen[kEventStateChange].newText, L"enabled,pressed");
    EXPECT_EQ(gSeen[kEventValueChange].oldText, L"1");
    EXPECT_EQ(gSeen[kEventTableModelChange].newText, L"b");
    EXPECT_EQ(gSeen[kEventCaretChange].oldPosition, 4);
    EXPECT_EQ(gSeen[kEventCaretChange].newPosition, 7);
    // "old" is null in the fixture and arrives as 0, while "new" names "open" and arrives as a
    // reference.
    EXPECT_EQ(gSeen[kEventChildChange].oldChild, 0);
    EXPECT_NE(gSeen[kEventChildChange].newChild, 0);
    EXPECT_NE(gSeen[kEventActiveDescendentChange].oldChild, 0);
    EXPECT_EQ(counter(kSimEventFired), kEventKindCount);
    EXPECT_EQ(b->simOutstandingReferences(), outstanding);
    EXPECT_EQ(b->simBadReleases(), 0);
}

TEST_F(SimEventsTest, SourceNamesItsComponentAndTheEventObjectIsNoContext) {
    installAll(true);
    // Keeps the references alive after the callbacks, because nameOf() needs them below. The test
    // must then release them itself.
    gRelease = false;
    ASSERT_EQ(b->simPlayEvents(R"({"play": "each"})"), 0);
    pumpUntil([] { return gSeen.size() >= kEventKindCount; }, 5000);
    ASSERT_GT(gSeen.size(), static_cast<size_t>(kEventFocusGained));
    const Seen& s = gSeen[kEventFocusGained];
    EXPECT_EQ(nameOf(s.vm, s.source), L"OK");
    // The event reference is still held here, so the failure comes from its not being a component
    // and not from an early release.
    EXPECT_EQ(nameOf(s.vm, s.event), L"<failed>");
    EXPECT_EQ(nameOf(s.vm, gSeen[kEventChildChange].newChild), L"Open");
    for (const Seen& seen : gSeen) {
        // Gives back whatever each entry holds and skips the slots that are 0. The check for bad
        // releases afterwards shows that every reference was good for one release.
        for (ObjectRef r : {seen.event, seen.source, seen.oldChild, seen.newChild}) {
            if (r != 0)
                b->releaseJavaObject(seen.vm, r);
        }
    }
    EXPECT_EQ(b->simBadReleases(), 0);
}

TEST_F(SimEventsTest, EventsArriveInsideAnotherCallOnTheRunThread) {
    installAll(true);
    ASSERT_EQ(b->simPlayEvents(R"({"play": "each"})"), 0);
    gInsideCall = true;
    // No message is dispatched in this test, so the events can come only from inside this call.
    // The callbacks call releaseJavaObject meanwhile, and the exact count of 16 also shows that
    // those nested calls bring no further events.
    b->isJavaWindow(window);
    gInsideCall = false;
    // At most 16 come inside one call; the rest wait for the next.
    ASSERT_EQ(gSeen.size(), 16u);
    EXPECT_TRUE(gSeen.front().insideCall);
    gInsideCall = true;
    b->isJavaWindow(window);
    gInsideCall = false;
    // 16 events from the first call and the remaining 10 from the second make up the 26 kinds.
    ASSERT_EQ(gSeen.size(), static_cast<size_t>(kEventKindCount));
    EXPECT_TRUE(gSeen.back().insideCall);
}

TEST_F(SimEventsTest, KindsWithoutCallbackHandOutNothing) {
    b->setFocusGainedFP(callbackFor<kEventFocusGained>());
    int issued = b->simReferencesIssued();
    ASSERT_EQ(b->simPlayEvents(R"({"play": "each"})"), 0);
    // Waits on the pending count rather than on gSeen, as 25 of the 26 events have no callback and
    // leave no trace there.
    pumpUntil([&] { return counter(kSimEventPending) == 0; }, 5000);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].kind, kEventFocusGained);
    EXPECT_EQ(counter(kSimEventUnheard), kEventKindCount - 1);
    EXPECT_EQ(b->simReferencesIssued() - issued, 2);   // the one event and its source
    b->setFocusGainedFP(nullptr);
    EXPECT_EQ(counter(kSimEventCallbacks), 0);
    // One call that set the callback and one that cleared it, counted apart. The clearing done in
    // SetUp is not included.
    EXPECT_EQ(counter(kSimEventSetterCalls), 1);
    EXPECT_EQ(counter(kSimEventSetterClears), 1);
}

TEST_F(SimEventsTest, ScriptsStartAtATimeAtACallAndAfterTheirDelay) {
    b->setFocusLostFP(callbackFor<kEventFocusLost>());
    DWORD played = GetTickCount();
    ASSERT_EQ(b->simPlayEvents(R"({"play": "later"})"), 0);
    pumpUntil([] { return !gSeen.empty(); }, 3000);
    ASSERT_EQ(gSeen.size(), 1u);
    // The script's delay is 100 ms; the limit is a little lower because GetTickCount advances in
    // coarse steps.
    EXPECT_GE(GetTickCount() - played, 90u);
    // The time of "soon" runs from the first callback installed, so none may be left in place when
    // the timed fixture is loaded.
    installAll(false);

    ASSERT_EQ(b->simLoadFixtureText(kTimedFixture), 0);
    gSeen.clear();
    // "soon": 150 ms after the first callback was installed.
    DWORD installed = GetTickCount();
    b->setFocusGainedFP(callbackFor<kEventFocusGained>());
    b->setPropertyStateChangeFP(callbackFor<kEventStateChange>());
    pumpUntil([] { return !gSeen.empty(); }, 3000);
    // The state callback is installed as well, but "atCall" is still waiting for its second call,
    // so only "soon" has been heard.
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].kind, kEventFocusGained);
    EXPECT_GE(GetTickCount() - installed, 140u);

    // "atCall": inside the second getAccessibleContextInfo.
    VmId vm = 0;
    // component() does not call getAccessibleContextInfo, so the first nameOf() below is call 1
    // and the second is call 2, which starts the script.
    ObjectRef ok = component(0, &vm);
    gSeen.clear();
    nameOf(vm, ok);
    EXPECT_TRUE(gSeen.empty());
    gInsideCall = true;
    nameOf(vm, ok);
    gInsideCall = false;
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].kind, kEventStateChange);
    EXPECT_TRUE(gSeen[0].insideCall);
    b->releaseJavaObject(vm, ok);
}

// Window procedure of the flood test's own window. GWLP_USERDATA must point to a size_t before
// WM_APP is posted, and that variable must outlive the window.
LRESULT CALLBACK countingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        // How far the flood had got when the loop's own message came.
        *reinterpret_cast<size_t*>(GetWindowLongPtrA(window, GWLP_USERDATA)) = gSeen.size();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(SimEventsTest, FloodPlaysEveryEventAndLetsTheLoopRun) {
    b->setPropertyNameChangeFP(callbackFor<kEventNameChange>());
    int outstanding = b->simOutstandingReferences();
    ASSERT_EQ(b->simPlayEvents(R"({"play": "flood"})"), 0);
    // Repeats count as separate pending events: 5000 repeats of a script with one event.
    EXPECT_EQ(counter(kSimEventPending), 5000);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = countingProc;
    windowClass.lpszClassName = "SimEventsCounting";
    windowClass.hInstance = GetModuleHandleA(nullptr);
    // The result is not checked: when the test is repeated in one process the class already
    // exists, and the window can still be created from it.
    RegisterClassA(&windowClass);
    HWND other = CreateWindowExA(0, "SimEventsCounting", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    // Also serves as the sign that WM_APP has arrived, since 0 means not yet.
    size_t seenWhenPosted = 0;
    SetWindowLongPtrA(other, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&seenWhenPosted));
    // Lets at least 20 events through before posting, so the flood is under way and the size
    // stored by countingProc cannot be 0.
    pumpUntil([] { return gSeen.size() >= 20; }, 5000);
    PostMessageA(other, WM_APP, 0, 0);
    pumpUntil([&] { return counter(kSimEventPending) == 0 && seenWhenPosted > 0; }, 20000);
    DestroyWindow(other);
    EXPECT_EQ(gSeen.size(), 5000u);
    EXPECT_EQ(counter(kSimEventFired), 5000);
    EXPECT_GT(seenWhenPosted, 0u);
    // A value below 5000 means the message was handled between two events of the flood, so the
    // simulator gives other messages their turn.
    EXPECT_LT(seenWhenPosted, 5000u) << "the loop's own message waited for the whole flood";
    EXPECT_EQ(b->simOutstandingReferences(), outstanding);
    // Played again with a count of the command's own.
    gSeen.clear();
    // The command's "repeat" replaces the fixture's 5000, and 7 repeats of one event give 7
    // callbacks.
    ASSERT_EQ(b->simPlayEvents(R"({"play": "flood", "repeat": 7})"), 0);
    pumpUntil([&] { return counter(kSimEventPending) == 0; }, 5000);
    EXPECT_EQ(gSeen.size(), 7u);
    // An unknown script name and text that is not JSON are both refused with -1.
    EXPECT_EQ(b->simPlayEvents(R"({"play": "nothing"})"), -1);
    EXPECT_EQ(b->simPlayEvents(R"(not json)"), -1);
}

// Carries the arguments to the worker thread and the results back. It lives on the test's stack,
// so the test must not return before the thread has ended, and `result` and `failure` are read
// only after that.
struct ActionCall {
    ObjectRef context;
    VmId vm;
    ActionsToDo todo;
    int32_t failure;
    BridgeBool result;
    HANDLE done;
};

// Builds an action list in the given order. The struct starts zeroed and at most kActionNameLength
// - 1 characters are copied, so each name stays terminated. The number of names must fit the
// `actions` array.
ActionsToDo actions(std::initializer_list<const wchar_t*> names) {
    ActionsToDo todo = {};
    for (const wchar_t* name : names)
        wcsncpy(todo.actions[todo.actionsCount++], name, kActionNameLength - 1);
    return todo;
}

// Runs the call on a worker thread, because a blocking action would otherwise stop the test
// thread, which has to pump messages and send the release.
DWORD WINAPI doActionsOnThread(void* parameter) {
    ActionCall* call = static_cast<ActionCall*>(parameter);
    call->result = gBridge.doAccessibleActions(call->vm, call->context, &call->todo, &call->failure);
    return 0;
}

TEST_F(SimEventsTest, ActionsSucceedOrFailAtTheirIndex) {
    VmId vm = 0;
    ObjectRef ok = component(0, &vm);
    // `failure` is the index of the action that failed, or -1 when all succeeded. For {"click",
    // "jump"}, "click" at index 0 works and "jump", which "ok" does not list, fails at index 1. An
    // empty list counts as a failure at index 0.
    struct Case {
        const char* what;
        ActionsToDo todo;
        BridgeBool result;
        int32_t failure;
    } cases[] = {
        {"listed action", actions({L"click"}), 1, -1},
        {"unlisted second", actions({L"click", L"jump"}), 0, 1},
        {"effect that fails", actions({L"press"}), 0, 0},
        {"no actions", actions({}), 0, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 99 is a value no case expects, so a call that left `failure` untouched would be noticed.
        int32_t failure = 99;
        EXPECT_EQ(b->doAccessibleActions(vm, ok, &c.todo, &failure), c.result);
        EXPECT_EQ(failure, c.failure);
    }
    ActionsToDo unterminated = actions({L"click"});
    // Overwrites the whole name buffer, terminator included. The simulator must refuse such a name
    // at index 0 rather than read past its end.
    wmemset(unterminated.actions[0], L'x', kActionNameLength);
    int32_t failure = 99;
    EXPECT_EQ(b->doAccessibleActions(vm, ok, &unterminated, &failure), 0);
    EXPECT_EQ(failure, 0);
    b->releaseJavaObject(vm, ok);
}

TEST_F(SimEventsTest, ClickChangesStatesAndFiresItsEvents) {
    installAll(true);
    VmId vm = 0;
    ObjectRef ok = component(0, &vm);
    ActionsToDo click = actions({L"click"});
    int32_t failure = 0;
    ASSERT_EQ(b->doAccessibleActions(vm, ok, &click, &failure), 1);
    // The action's events are played like scripted ones, so the messages have to be pumped before
    // both can be expected.
    pumpUntil([] { return gSeen.size() >= 2; }, 3000);
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].kind, kEventFocusGained);
    EXPECT_EQ(gSeen[1].kind, kEventStateChange);
    EXPECT_EQ(gSeen[1].newText, L"enabled,pressed");
    ContextInfo info = {};
    ASSERT_EQ(b->getAccessibleContextInfo(vm, ok, &info), 1);
    // The action's effect also replaces the component's states, so a later read must agree with
    // the stateChange event.
    EXPECT_STREQ(info.states_en_US, L"enabled,pressed");
    EXPECT_EQ(counter(kSimEventActionsDone), 1);
    b->releaseJavaObject(vm, ok);
}

TEST_F(SimEventsTest, BlockingActionReturnsOnlyWhenReleasedWhileOtherCallsGoOn) {
    installAll(true);
    VmId vm = 0;
    ActionCall call = {};
    call.context = component(1, &vm);
    call.vm = vm;
    call.todo = actions({L"click"});
    call.failure = 99;
    HANDLE thread = CreateThread(nullptr, 0, doActionsOnThread, &call, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Waits until the worker is really held inside the action; without this, the checks below
    // could run before the call had begun.
    pumpUntil([&] { return counter(kSimEventActionsWaiting) == 1; }, 5000);
    ASSERT_EQ(counter(kSimEventActionsWaiting), 1);
    // The run thread is not held up by the blocked call.
    EXPECT_EQ(nameOf(vm, call.context), L"Open");
    // A timeout is the wanted result here: the worker is still blocked after 300 ms.
    EXPECT_EQ(WaitForSingleObject(thread, 300), static_cast<DWORD>(WAIT_TIMEOUT));
    // The effect's event is held back until the action is released, although this thread has
    // pumped messages and made a bridge call in the meantime.
    EXPECT_TRUE(gSeen.empty());
    ASSERT_EQ(b->simPlayEvents(R"({"release": true})"), 0);
    // This wait dispatches no messages, so the released action must be able to return without help
    // from the run thread.
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.failure, -1);
    // The effect's event comes on the run thread, never on the worker.
    pumpUntil([] { return !gSeen.empty(); }, 3000);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].kind, kEventPopupMenuWillBecomeVisible);
    EXPECT_EQ(gSeen[0].thread, GetCurrentThreadId());
    EXPECT_EQ(counter(kSimEventCallbackThreads), 0);
    // doAccessibleActions may be called from a worker, so it is not counted here, unlike
    // getAccessibleContextInfo in the next test.
    EXPECT_EQ(counter(kSimEventWrongThread), 0);
    b->releaseJavaObject(vm, call.context);
}

struct InfoCall {
    VmId vm;
    ObjectRef context;
    BridgeBool result;
};

DWORD WINAPI readInfoOnThread(void* parameter) {
    InfoCall* call = static_cast<InfoCall*>(parameter);
    ContextInfo info = {};
    call->result = gBridge.getAccessibleContextInfo(call->vm, call->context, &info);
    return 0;
}

// Checks just the counter and not the call's result. The calls made by component() come from the
// run thread and must not be counted, which leaves exactly 1 for the worker's read.
TEST_F(SimEventsTest, CallsOnlyTheRunThreadMayMakeAreCountedFromOthers) {
    VmId vm = 0;
    InfoCall call = {};
    call.context = component(0, &vm);
    call.vm = vm;
    HANDLE thread = CreateThread(nullptr, 0, readInfoOnThread, &call, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(counter(kSimEventWrongThread), 1);
    b->releaseJavaObject(vm, call.context);
}

TEST_F(SimEventsTest, BadEventScriptsAreFixtureErrors) {
    // Each script is well-formed JSON that breaks a rule of the fixture format, such as an unknown
    // event name, a repeat of 0, or a text where caretChange takes a number.
    const char* const cases[] = {
        R"({"events": [{"play": [{"event": "explosion"}]}]})",
        R"({"events": [{"play": [{"event": "focusGained", "source": "nobody"}]}]})",
        R"({"events": [{"at": 5, "entry": "isJavaWindow", "play": []}]})",
        R"({"events": [{"entry": "noSuchEntry", "play": []}]})",
        R"({"events": [{"repeat": 0, "play": []}]})",
        R"({"events": [{"play": [{"event": "focusGained", "old": "x"}]}]})",
        R"({"events": [{"play": [{"event": "caretChange", "old": "x"}]}]})",
        R"({"events": [{"name": "no play"}]})",
        R"({"windows": [{"root": {"id": "a"}}], "actionEffects": [{"component": "a", "action": "go", "result": "maybe"}]})",
        R"({"actionEffects": [{"action": "go"}]})",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        // A rejected fixture gives 1, where a good one gives 0 in SetUp. The next test loads its
        // own fixture, so nothing needs restoring here.
        EXPECT_EQ(b->simLoadFixtureText(json), 1);
        // Starts empty, so a first character other than the terminator shows that simLastError
        // wrote a message.
        char error[512] = "";
        b->simLastError(error, sizeof error);
        EXPECT_NE(error[0], '\0');
    }
}

}  // namespace
