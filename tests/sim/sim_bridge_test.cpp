// The bridge simulator itself: loaded with LoadLibrary, driven through
// GetProcAddress, answers checked against fixtures written here.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "sim_control.h"
#include "test_support.h"

namespace {

// Filled by the first SetUpTestSuite and not unloaded by anything here, so the simulator's own
// state (loaded fixture, counters, latency) carries over from one test to the next. A test
// therefore starts with its own load() and puts back whatever a load does not reset, as the
// latency test does.
SimBridge gBridge;   // one simulator per process, as in the inspector

// Base of the tests that call the bridge in this process. gtest builds a new object per test, so
// `window` starts null each time while `b` points at the shared gBridge. References taken through
// the helpers belong to the test: it releases them, or the next load turns them stale.
class SimTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // SimDeliveryTest inherits this function, so gtest runs it once for each of the two
        // suites. The check keeps the second run from loading the module again over the shared
        // gBridge.
        if (!gBridge.module) {
            // A failed ASSERT_TRUE leaves just this static function and stops no test by itself,
            // which is why SetUp looks at the module again.
            ASSERT_TRUE(loadSimBridge(ts::simDir() + L"\\WINDOWSTESSEL-64.dll", &gBridge));
        }
    }
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no body runs with `b` still
        // null.
        ASSERT_NE(gBridge.module, nullptr);
        b = &gBridge;
    }
    void TearDown() override {
        if (window)
            DestroyWindow(window);
        // Turns the call log off even when a test left early through a failed assertion. Otherwise
        // the calls of later tests would go on into that test's file.
        b->simSetCallLog(nullptr);
    }

    // Loads `json`; the test fails at once if the simulator refuses it.
    void load(const char* json) {
        // ASSERT_EQ returns from load() and not from the test that called it: the test is marked
        // as failed, but its body goes on with an empty desktop. Wrap the call in
        // ASSERT_NO_FATAL_FAILURE if a body must stop there.
        ASSERT_EQ(b->simLoadFixtureText(json), 0) << lastError();
    }
    std::string lastError() {
        // The text is copied out into a std::string at once. Where it is streamed after an
        // assertion, gtest evaluates the call only when that assertion has failed.
        char text[512];
        b->simLastError(text, sizeof text);
        return text;
    }
    // A hidden window of this process marked as fixture window `number`.
    HWND markedWindow(int number) {
        // One window serves the whole test and is marked anew on each call. After markedWindow(2)
        // the same HWND stands for fixture window 2 and no longer for window 1, so handles
        // returned by earlier calls change their meaning too. WS_POPUP without WS_VISIBLE keeps it
        // off the screen.
        if (!window)
            window = CreateWindowExA(0, "STATIC", "sim test", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(window, nullptr) << "CreateWindowExA: error " << GetLastError();
        simMarkWindow(window, number);
        // Reads the raw property back, which ties simMarkWindow to the property name that the
        // tests and the sample application's windows share.
        EXPECT_EQ(reinterpret_cast<INT_PTR>(GetPropA(window, "HalvaneSimWindow")), number);
        return window;
    }
    // Root reference of fixture window 1 (asserting success).
    ObjectRef root(VmId* vm) {
        ObjectRef ref = 0;
        // Each call hands out a new counted reference, even for the same window. Tests that
        // compare simOutstandingReferences take their starting value after this call or release
        // the result.
        EXPECT_EQ(b->getAccessibleContextFromHWND(markedWindow(1), vm, &ref), 1);
        return ref;
    }
    // Reads the name without releasing `ref`. When a fresh reference is passed straight in, as in
    // nameOf(vm, root(&vm)), it stays outstanding until the next load, so tests that count down to
    // zero keep the reference in a variable and give it back.
    std::wstring nameOf(VmId vm, ObjectRef ref) {
        ContextInfo info = {};
        if (b->getAccessibleContextInfo(vm, ref, &info) == 0)
            return L"<failed>";
        // A name may fill all 1024 units with no terminator (see the "fill" fixtures), so the
        // length is bounded here instead of trusting a zero to be there.
        return std::wstring(info.name, wcsnlen(info.name, 1024));
    }

    // Borrowed pointer to gBridge, set in SetUp. The test does not own it.
    SimBridge* b = nullptr;
    // Created by the first markedWindow() call of a test and destroyed in TearDown. It stays null
    // in tests that need no window.
    HWND window = nullptr;
};

// Storage for one record with a tail of guard bytes after it, all preset to
// 0xCD, so that a write beyond `limit` bytes shows.
template <size_t N>
struct Guarded {
    // N is the record's size in bytes and the 64 bytes after it are the guard. Guarded<84> has the
    // record at 0 to 83 and the guard at 84 to 147. The alignment of 8 is for the 64-bit
    // references inside the records that as() lays over these bytes.
    alignas(8) unsigned char bytes[N + 64];
    Guarded() { memset(bytes, 0xCD, sizeof bytes); }
    template <typename T>
    T* as() { return reinterpret_cast<T*>(bytes); }
    // The first byte at or after `from` that is no longer 0xCD, or -1.
    long firstTouched(size_t from) const {
        // Finds a write by its changed value, so a stray byte that happens to be 0xCD, or one
        // beyond the 64 guard bytes, goes unnoticed. Calling it with the record's size checks for
        // overruns; calling it with 0 tells whether the record was written at all.
        for (size_t i = from; i < sizeof bytes; ++i) {
            if (bytes[i] != 0xCD)
                return static_cast<long>(i);
        }
        return -1;
    }
};

// The shared small tree, window 1 in machine 7. It packs in the awkward cases: A lists the root as
// its child, which makes a cycle, the second child is null, and C claims -3 children.
// fixtureWith() later adds a "deliver" member before the last brace, so the text must keep ending
// with the outer object.
const char kTreeFixture[] = R"({
  "windows": [ { "class": "SunAwtFrame", "title": "Tree", "vm": 7, "root": {
      "id": "root", "name": "Root", "role": "frame",
      "children": [
        { "id": "a", "name": "A", "role": "panel", "children": [ { "ref": "root" } ] },
        { "null": true },
        { "name": "C", "role": "push button", "childrenCount": -3 }
      ] } } ]
})";

// --- Loading ---

TEST_F(SimTest, GoodFixtureGivesItsWindowsAndTree) {
    load(kTreeFixture);
    VmId vm = 0;
    ObjectRef r = root(&vm);
    EXPECT_EQ(vm, 7);
    ContextInfo info = {};
    ASSERT_EQ(b->getAccessibleContextInfo(vm, r, &info), 1);
    EXPECT_STREQ(info.name, L"Root");
    EXPECT_STREQ(info.role, L"frame");
    EXPECT_STREQ(info.role_en_US, L"frame");
    // The fixture gives no states, so this text is the simulator's default.
    EXPECT_STREQ(info.states, L"enabled,visible,showing");
    // The null entry counts as a child: A, null and C make 3. Asking for index 1 still yields
    // reference 0, so a caller has to cope with a gap below the reported count.
    EXPECT_EQ(info.childrenCount, 3);
    EXPECT_EQ(info.indexInParent, -1);
    EXPECT_EQ(nameOf(vm, b->getAccessibleChildFromContext(vm, r, 0)), L"A");
    EXPECT_EQ(b->getAccessibleChildFromContext(vm, r, 1), 0) << "a {\"null\"} child";
    EXPECT_EQ(b->getAccessibleChildFromContext(vm, r, 3), 0) << "past the list";
    ObjectRef c = b->getAccessibleChildFromContext(vm, r, 2);
    ASSERT_EQ(b->getAccessibleContextInfo(vm, c, &info), 1);
    // The fixture's childrenCount goes through unchanged, negative value included. This lets a
    // fixture imitate a bridge that reports nonsense.
    EXPECT_EQ(info.childrenCount, -3);
    EXPECT_EQ(info.indexInParent, 2);
    // A is its own grandparent's child: the cycle leads back to Root.
    ObjectRef a = b->getAccessibleChildFromContext(vm, r, 0);
    EXPECT_EQ(nameOf(vm, b->getAccessibleChildFromContext(vm, a, 0)), L"Root");
    EXPECT_EQ(nameOf(vm, b->getAccessibleParentFromContext(vm, a)), L"Root");
    EXPECT_EQ(b->getAccessibleParentFromContext(vm, r), 0) << "a window root has no parent";
    EXPECT_EQ(nameOf(vm, b->getTopLevelObject(vm, c)), L"Root");
}

// Every case first loads the good tree and then the bad text. An empty desktop afterwards thus
// shows that the failed load dropped the earlier fixture, and not merely that nothing had been
// loaded.
TEST_F(SimTest, MalformedFixtureGivesMessageAndEmptyDesktop) {
    struct Case {
        const char* json;
        // Matched as a substring, so the simulator may put words around it without breaking the
        // test.
        const char* message;   // expected part of the error line
    } cases[] = {
        {"{\"windows\": [", "malformed JSON"},
        {"[1, 2]", "the fixture must be a JSON object"},
        {R"({"windows": {"class": "X"}})", "\"windows\": expected a list"},
        {R"({"windows": [{"root": {"children": [{"ref": "nobody"}]}}]})", "unknown ref id \"nobody\""},
        {R"({"windows": [{"root": {"children": [{"generate": {"shape": "star", "depth": 3}}]}}]})",
         "unknown shape \"star\""},
        {R"({"windows": [{"root": {"results": {"getNothing": 0}}}]})", "unknown entry \"getNothing\""},
        {R"({"windows": [{"root": {"id": "x", "children": [{"id": "x"}]}}]})", "duplicate id \"x\""},
        {R"({"windows": [{"root": {"name": 12}}]})", "name: expected a text"},
        {R"({"windows": [{"root": {"bounds": [1, 2]}}]})", "bounds: expected [x, y, width, height]"},
        {R"({"windows": [{"root": {"children": [{"appearsAfter": -1}]}}]})",
         "\"appearsAfter\": expected milliseconds, 0 or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        load(kTreeFixture);
        // A refused fixture returns 1 and a good one 0. The plain call is used here because load()
        // would report the refusal as a failure.
        EXPECT_EQ(b->simLoadFixtureText(c.json), 1);
        EXPECT_NE(lastError().find(c.message), std::string::npos) << lastError();
        EXPECT_EQ(b->isJavaWindow(markedWindow(1)), 0) << "the desktop must be empty";
        VmId vm = 0;
        ObjectRef ref = 0;
        EXPECT_EQ(b->getAccessibleContextFromHWND(markedWindow(1), &vm, &ref), 0);
    }
    // The file variant fails in the same way, and its message quotes the name it was given.
    EXPECT_EQ(b->simLoadFixture("no-such-fixture.json"), 1);
    EXPECT_NE(lastError().find("cannot open fixture \"no-such-fixture.json\""), std::string::npos) << lastError();
}

TEST_F(SimTest, ShippedFixturesLoad) {
    // The default desktop, and every fixture shipped under build/sim/fixtures.
    std::vector<std::wstring> files = {ts::simDir() + L"\\WINDOWSTESSEL-64.json"};
    WIN32_FIND_DATAW found;
    std::wstring folder = ts::simDir() + L"\\fixtures\\";
    HANDLE search = FindFirstFileW((folder + L"*.json").c_str(), &found);
    // Without a fixtures folder, or with no .json file in it, the search fails and the test goes
    // on with the default desktop alone.
    if (search != INVALID_HANDLE_VALUE) {
        // FindFirstFileW has already delivered the first match, so it is added before
        // FindNextFileW is asked for another.
        do {
            files.push_back(folder + found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    for (const std::wstring& file : files) {
        SCOPED_TRACE(ts::narrow(file));
        // ASSERT_EQ stands in the test body here, so it stops at the first file that does not
        // load. The trace names that file.
        ASSERT_EQ(b->simLoadFixture(ts::narrow(file).c_str()), 0) << lastError();
        EXPECT_EQ(b->isJavaWindow(markedWindow(1)), 1);
    }
    // The loop leaves the last file loaded. The default desktop, files[0], has to be loaded again
    // before its root is examined.
    ASSERT_EQ(b->simLoadFixture(ts::narrow(files[0]).c_str()), 0);
    VmId vm = 0;
    ObjectRef r = root(&vm);
    EXPECT_EQ(nameOf(vm, r), L"Halvane Demo");
    ContextInfo info = {};
    ASSERT_EQ(b->getAccessibleContextInfo(vm, r, &info), 1);
    EXPECT_EQ(info.childrenCount, 2);
}

// Inline nesting `levels` deep: a chain of components, each the only child.
std::string nestedFixture(int levels) {
    // With levels = 1 the result is {"windows": [{"root": {"name": "L", "children": [{}]}}]}. The
    // text therefore holds levels + 1 components, the innermost one empty.
    std::string json = R"({"windows": [{"root": )";
    for (int i = 0; i < levels; ++i)
        json += R"({"name": "L", "children": [)";
    json += "{}";
    for (int i = 0; i < levels; ++i)
        json += "]}";
    return json + "}]}";
}

// CreateThread passes a single pointer, so the input and the result travel in one struct. The job
// and the text live on the test's stack while the thread works on them.
struct LoadOnThread {
    SimBridge* bridge;
    const std::string* json;
    int result;
};

// Makes no gtest assertion on the thread. The result goes back through the job, and the test
// compares it after the wait.
DWORD WINAPI loadOnThread(void* param) {
    auto job = static_cast<LoadOnThread*>(param);
    job->result = job->bridge->simLoadFixtureText(job->json->c_str());
    return 0;
}

TEST_F(SimTest, DeepInlineNestingIsRefusedAndTheRestFitsTheInspectorStack) {
    // 254 levels make 255 nested components, just under the limit of 256 named in the message, and
    // must still load. 300 is just over it. 20000 would need a very deep recursion, so the refusal
    // has to come before the nesting uses up the small stack.
    struct Case {
        int levels;
        int result;
    } cases[] = {{254, 0}, {300, 1}, {20000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        std::string json = nestedFixture(c.levels);
        // The inspector's thread reserves 640 KB; the simulator loads its
        // fixture on the caller's thread.
        LoadOnThread job = {b, &json, -1};
        // The flag makes 655360 (640 * 1024) the reserved size of the stack. Without it Windows
        // takes the number as the initial commit and the reservation comes from the executable's
        // header, so the thread could get a larger stack than the one to be tested.
        HANDLE thread = CreateThread(nullptr, 655360, loadOnThread, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
        // Preset to a value that loadOnThread does not return, so a GetExitCodeThread that fails
        // cannot pass for success.
        DWORD code = 1;
        GetExitCodeThread(thread, &code);
        CloseHandle(thread);
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(job.result, c.result);
        if (c.result) {
            EXPECT_NE(lastError().find("nested deeper than 256 levels"), std::string::npos) << lastError();
        }
    }
}

// --- Windows ---

TEST_F(SimTest, WindowAnswersFollowTheFixture) {
    // A window counts as Java when it has a root, unless "java" says otherwise: false wins over a
    // root, and true without a root gives a successful lookup with a null reference. The machine
    // defaults to 1. Entries in "results" replace the returned value, where anything but 0 still
    // fills the outputs.
    struct Case {
        const char* window;       // one WINDOW object
        BridgeBool isJava;
        BridgeBool fromHwnd;
        VmId vm;
        bool rootIsNull;
    } cases[] = {
        {R"({"root": {"name": "R"}})", 1, 1, 1, false},
        {R"({"class": "IEFrame"})", 0, 0, 0, true},
        {R"({"java": false, "root": {"name": "R"}})", 0, 0, 0, true},
        {R"({"java": true})", 1, 1, 1, true},
        {R"({"vm": 0, "root": {"name": "R"}})", 1, 1, 0, false},
        {R"({"root": null, "java": true, "vm": 3})", 1, 1, 3, true},
        {R"({"root": {"name": "R"}, "results": {"getAccessibleContextFromHWND": 2}})", 1, 2, 1, false},
        {R"({"root": {"name": "R"}, "results": {"isJavaWindow": 2, "getAccessibleContextFromHWND": 0}})", 2, 0, 0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        std::string json = std::string("{\"windows\": [") + c.window + "]}";
        load(json.c_str());
        HWND w = markedWindow(1);
        EXPECT_EQ(b->isJavaWindow(w), c.isJava);
        // -99 is neither a reference nor a machine that these fixtures use, so the else branch
        // below can tell an output left alone from one set to 0.
        VmId vm = -99;
        ObjectRef ref = -99;
        EXPECT_EQ(b->getAccessibleContextFromHWND(w, &vm, &ref), c.fromHwnd);
        // Tests for nonzero and not for 1, because an override of 2 counts as success and its
        // outputs are filled.
        if (c.fromHwnd) {
            EXPECT_EQ(vm, c.vm);
            EXPECT_EQ(ref == 0, c.rootIsNull);
        } else {
            EXPECT_EQ(vm, -99) << "a failing call writes nothing";
            EXPECT_EQ(ref, -99);
        }
    }
    load(R"({"windows": [{"root": {}}]})");
    EXPECT_EQ(b->isJavaWindow(markedWindow(2)), 0) << "a number the fixture lacks";
    EXPECT_EQ(b->isJavaWindow(nullptr), 0);
    // A window without the mark is not Java even though it belongs to the same process and has the
    // same class as the marked one.
    HWND unmarked = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(b->isJavaWindow(unmarked), 0);
    DestroyWindow(unmarked);
}

TEST_F(SimTest, WindowsAreNumberedDepthFirst) {
    // A window takes its number before its children, and the children come before the next
    // sibling: IEFrame 1, Shell Embedding 2, Inner 3, Second 4, Top 5. Windows without a root use
    // up numbers as well, so adding one to a fixture shifts the marks of all windows that follow
    // it.
    load(R"({"windows": [
        {"class": "IEFrame", "children": [
            {"class": "Shell Embedding", "children": [ {"root": {"name": "Inner"}} ]},
            {"root": {"name": "Second"}} ]},
        {"root": {"name": "Top"}} ]})");
    const struct {
        int number;
        BridgeBool isJava;
        const wchar_t* rootName;
    } expected[] = {{1, 0, nullptr}, {2, 0, nullptr}, {3, 1, L"Inner"}, {4, 1, L"Second"}, {5, 1, L"Top"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.number);
        HWND w = markedWindow(e.number);
        EXPECT_EQ(b->isJavaWindow(w), e.isJava);
        if (e.rootName) {
            VmId vm = 0;
            ObjectRef ref = 0;
            ASSERT_EQ(b->getAccessibleContextFromHWND(w, &vm, &ref), 1);
            EXPECT_EQ(nameOf(vm, ref), e.rootName);
        }
    }
}

TEST_F(SimTest, TaggedWindowsBelongToTheirFixtureOnly) {
    load(kTreeFixture);
    unsigned tag = b->simFixtureTag();
    EXPECT_NE(tag, 0u);
    HWND w = markedWindow(1);
    EXPECT_EQ(b->isJavaWindow(w), 1) << "untagged, in this process";
    simTagWindow(w, tag);
    EXPECT_EQ(b->isJavaWindow(w), 1) << "tagged for the loaded fixture";
    // XOR with a nonzero constant gives a value different from `tag`, whatever the tag happens to
    // be.
    simTagWindow(w, tag ^ 0x5a5a);
    EXPECT_EQ(b->isJavaWindow(w), 0) << "tagged for another fixture";
    VmId vm = 0;
    ObjectRef ref = 0;
    EXPECT_EQ(b->getAccessibleContextFromHWND(w, &vm, &ref), 0);
    RemovePropA(w, "HalvaneSimFixture");

    // The same text gives the same tag; one more blank gives another.
    load(kTreeFixture);
    EXPECT_EQ(b->simFixtureTag(), tag);
    // The extra blank leaves the JSON's meaning the same. The tag comes from the text itself and
    // not from the parsed windows, so two processes must load identical bytes to agree on it.
    std::string other = std::string(kTreeFixture) + " ";
    load(other.c_str());
    EXPECT_NE(b->simFixtureTag(), tag);
}

// --- References ---

TEST_F(SimTest, ReferencesAreFreshAndCounted) {
    load(kTreeFixture);
    EXPECT_EQ(b->simOutstandingReferences(), 0);
    VmId vm = 0;
    // Two lookups of the same window plus one child make the three references that are counted
    // below, each with its own value.
    ObjectRef r1 = root(&vm);
    ObjectRef r2 = root(&vm);
    EXPECT_NE(r1, r2) << "every hand-out is a new value";
    ObjectRef child = b->getAccessibleChildFromContext(vm, r1, 0);
    std::set<ObjectRef> all = {r1, r2, child};
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all.count(0), 0u);
    EXPECT_EQ(b->simOutstandingReferences(), 3);
    EXPECT_EQ(b->simReferencesIssued(), 3);
    EXPECT_EQ(b->getAccessibleChildFromContext(vm, r1, 1), 0);
    EXPECT_EQ(b->simOutstandingReferences(), 3) << "a null child hands nothing out";

    // The first release lowers the count from 3 to 2. The second one for the same value counts as
    // a bad release and leaves the count at 2, so a double release cannot hide a leak of some
    // other reference.
    b->releaseJavaObject(vm, child);
    EXPECT_EQ(b->simOutstandingReferences(), 2);
    EXPECT_EQ(b->simBadReleases(), 0);
    b->releaseJavaObject(vm, child);
    EXPECT_EQ(b->simBadReleases(), 1) << "double release";
    b->releaseJavaObject(vm, 0x7777777);
    EXPECT_EQ(b->simBadReleases(), 2) << "release of a value never handed out";
    EXPECT_EQ(b->simOutstandingReferences(), 2);

    ContextInfo info = {};
    // Both calls with the released child fail, and each adds one stale use. A value that was
    // handed out earlier is kept apart from one never issued.
    EXPECT_EQ(b->getAccessibleContextInfo(vm, child, &info), 0) << "a released reference fails";
    EXPECT_EQ(b->getAccessibleChildFromContext(vm, child, 0), 0);
    EXPECT_EQ(b->simStaleUses(), 2);
    // A value never handed out and the null reference both count as unknown uses, hence 2. The
    // failure value depends on the entry: -1 from a counting call, 0 from the others.
    EXPECT_EQ(b->getVisibleChildrenCount(vm, 0x7777777), -1);
    EXPECT_EQ(b->getAccessibleContextInfo(vm, 0, &info), 0);
    EXPECT_EQ(b->simUnknownUses(), 2);
    EXPECT_EQ(b->getAccessibleContextInfo(vm, r2, &info), 1) << "other references stay valid";

    // Only the tallies go back to zero. r1 and r2 are still held, so the outstanding count stays
    // at 2.
    b->simResetCounters();
    EXPECT_EQ(b->simBadReleases(), 0);
    EXPECT_EQ(b->simStaleUses(), 0);
    EXPECT_EQ(b->simOutstandingReferences(), 2) << "a reset keeps live references";
    load(kTreeFixture);
    EXPECT_EQ(b->simOutstandingReferences(), 0);
    // r2 was still live when the fixture changed. It fails now, and as a stale use rather than an
    // unknown one: the simulator remembers values from before the load.
    EXPECT_EQ(b->getAccessibleContextInfo(vm, r2, &info), 0);
    EXPECT_EQ(b->simStaleUses(), 1) << "a new fixture makes old references stale";
}

TEST_F(SimTest, StartAndCallCounters) {
    load(kTreeFixture);
    EXPECT_EQ(b->simWindowsRunCount(), 0);
    // Other tests get answers without calling this at all. Once it has been called, the answers
    // wait for the start-up message, so the same isJavaWindow question gives 0 before the pump and
    // 1 after it.
    EXPECT_EQ(b->Windows_run(), 1);
    EXPECT_EQ(b->Windows_run(), 1);
    // Started only once this thread has taken the start-up message.
    EXPECT_EQ(b->isJavaWindow(markedWindow(1)), 0);
    // The message comes to this thread's queue, so nothing starts until the thread takes messages.
    // The test cannot simply sleep here.
    EXPECT_TRUE(pumpUntilSimStarted(b, 10000));
    EXPECT_EQ(b->isJavaWindow(markedWindow(1)), 1);
    // The next counts start from zero, but the started state survives: two more runs do not send
    // the simulator back to waiting.
    b->simResetCounters();
    EXPECT_EQ(b->Windows_run(), 1);
    EXPECT_EQ(b->Windows_run(), 1);
    EXPECT_EQ(b->simWindowsRunCount(), 2);
    EXPECT_EQ(b->simCallCount("Windows_run"), 2);
    // Any function pointer will do, since the test looks at the call count and nothing else.
    // DefWindowProcA is simply one at hand.
    b->setFocusGainedFP(reinterpret_cast<void*>(&DefWindowProcA));
    EXPECT_EQ(b->simCallCount("setFocusGainedFP"), 1);
    EXPECT_EQ(b->simCallCount("isJavaWindow"), 0);
    b->isJavaWindow(markedWindow(1));
    // Windows_run has been called four times by now, and still a single start-up message was
    // counted.
    EXPECT_EQ(b->simStarted(), 1) << "the start-up message comes once";
    EXPECT_EQ(b->simCallCount("isJavaWindow"), 1);
    // -1 means that no such entry exists, while a known entry that was not called gives 0. A
    // misspelt name in a test is thus not taken for "not called".
    EXPECT_EQ(b->simCallCount("noSuchEntry"), -1);
    EXPECT_EQ(b->getEventsWaiting(), 0);
}

// --- Generated shapes ---

// Counts the nodes reachable from `top` depth-first, at most `limit`; the
// deepest level reached goes to `depth`. Iterative, so that a chain of
// thousands of levels needs no deep stack; every child reference is released.
long walk(SimBridge* b, VmId vm, ObjectRef top, long limit, long* depth) {
    // One component on the path from `top` down to the current one. `children` is the count it
    // reported and `next` the index to ask for next; a negative count counts as no children, since
    // 0 >= -3 ends the level at once.
    struct Level {
        ObjectRef ref;
        int children;
        int next;
    };
    std::vector<Level> stack;
    ContextInfo info = {};
    // When `top` cannot be read the result is 0 and `depth` is left as it was, so callers set it
    // beforehand.
    if (b->getAccessibleContextInfo(vm, top, &info) != 1)
        return 0;
    stack.push_back({top, info.childrenCount, 0});
    long count = 1;
    *depth = 0;
    // The limit is what ends the walk on a cyclic shape, where the stack would otherwise grow
    // without end.
    while (!stack.empty() && count < limit) {
        // This reference points into the vector and dies with the push_back below. Its uses, the
        // step of `next` included, must stay ahead of that push.
        Level& level = stack.back();
        if (level.next >= level.children) {
            // The bottom entry is the caller's own reference. It is popped like the rest but not
            // released here.
            if (stack.size() > 1)
                b->releaseJavaObject(vm, level.ref);
            stack.pop_back();
            continue;
        }
        ObjectRef child = b->getAccessibleChildFromContext(vm, level.ref, level.next++);
        // A null or unreadable child is skipped without being counted. The parent's `next` has
        // already moved on, so the loop does not ask for it again.
        if (b->getAccessibleContextInfo(vm, child, &info) != 1) {
            b->releaseJavaObject(vm, child);
            continue;
        }
        ++count;
        stack.push_back({child, info.childrenCount, 0});
        // The stack holds the path including `top`, so its size less one is the level below `top`:
        // a lone root gives 0, and a chain of 3000 nodes ends at 2999.
        if (static_cast<long>(stack.size()) - 1 > *depth)
            *depth = static_cast<long>(stack.size()) - 1;
    }
    // Reached with a filled stack only when the limit stopped the walk. The references on the path
    // are still held then, and entry 0 again belongs to the caller.
    for (size_t i = 1; i < stack.size(); ++i)
        b->releaseJavaObject(vm, stack[i].ref);
    return count;
}

TEST_F(SimTest, GeneratedShapes) {
    // The tree with 3 branches and depth 4 has 1 + 3 + 9 + 27 = 40 nodes, the deepest 3 below the
    // root. Its last root child is Node 3, so numbers go level by level; depth first it would be
    // Node 27, after two subtrees of 13. The cycle has no end, so both of its figures come from
    // the limit of 50.
    struct Case {
        const char* generate;
        long nodes;          // nodes reached
        long limit;          // the walk's limit: above `nodes` unless the shape is endless
        long deepest;        // deepest level below the root
        int rootChildren;
        const wchar_t* lastChildName;   // name of the root's last child
    } cases[] = {
        {R"({"shape": "chain", "depth": 3000, "name": "Level"})", 3000, 4000, 2999, 1, L"Level 1"},
        {R"({"shape": "wide", "width": 5000})", 5001, 6000, 1, 5000, L"Node 5000"},
        {R"({"shape": "tree", "branching": 3, "depth": 4})", 40, 100, 3, 3, L"Node 3"},
        {R"({"shape": "tree", "branching": 2, "depth": 1})", 1, 100, 0, 0, nullptr},
        {R"({"shape": "cycle", "length": 3})", 50, 50, 49, 1, L"Node 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generate);
        std::string json = std::string(R"({"windows": [{"root": {"generate": )") + c.generate + "}}]}";
        load(json.c_str());
        VmId vm = 0;
        ObjectRef r = root(&vm);
        ContextInfo info = {};
        ASSERT_EQ(b->getAccessibleContextInfo(vm, r, &info), 1);
        EXPECT_EQ(info.childrenCount, c.rootChildren);
        if (c.lastChildName) {
            ObjectRef last = b->getAccessibleChildFromContext(vm, r, c.rootChildren - 1);
            EXPECT_EQ(nameOf(vm, last), c.lastChildName);
            ASSERT_EQ(b->getAccessibleContextInfo(vm, last, &info), 1);
            EXPECT_EQ(info.indexInParent, c.rootChildren - 1);
            EXPECT_EQ(nameOf(vm, b->getAccessibleParentFromContext(vm, last)), nameOf(vm, r));
        }
        long depth = 0;
        // Taken after the root, the last child and its parent were fetched. Those references stay
        // held, and the comparison covers just what the walk itself took.
        int before = b->simOutstandingReferences();
        EXPECT_EQ(walk(b, vm, r, c.limit, &depth), c.nodes);
        EXPECT_EQ(b->simOutstandingReferences(), before) << "the walk released what it took";
        EXPECT_EQ(depth, c.deepest);
    }
}

// A variant template on every third node of a chain: nodes 2, 5, 8 take it,
// the others the plain template.
TEST_F(SimTest, GeneratedVariantEveryNthNode) {
    load(R"({"windows": [{"root": {"generate": {"shape": "chain", "depth": 9,
        "template": {"description": "plain"}, "variant": {"every": 3, "template": {"description": "odd one"}}}}}]})");
    VmId vm = 0;
    ObjectRef node = root(&vm);
    std::wstring seen;
    // The bound of 9 keeps the loop finite should the chain fail to end; a null child ends it
    // earlier. The text compared below shows whether all nine nodes were seen.
    for (int level = 0; level < 9 && node != 0; ++level) {
        ContextInfo info = {};
        ASSERT_EQ(b->getAccessibleContextInfo(vm, node, &info), 1);
        seen += std::wstring(info.description) + L";";
        // The child has to be fetched before the node is released, because a released reference
        // can no longer be asked for its children.
        ObjectRef child = info.childrenCount > 0 ? b->getAccessibleChildFromContext(vm, node, 0) : 0;
        b->releaseJavaObject(vm, node);
        node = child;
    }
    EXPECT_EQ(seen, L"plain;plain;odd one;plain;plain;odd one;plain;plain;odd one;");
    // "every" of 0 would match no countable node, so the fixture is refused outright and does not
    // fall back to the plain template.
    EXPECT_EQ(b->simLoadFixtureText(R"({"windows": [{"root": {"generate": {"shape": "chain", "depth": 9,
        "variant": {"every": 0, "template": {}}}}}]})"), 1);
    EXPECT_NE(lastError().find("\"variant\" needs \"every\" (at least 1) and \"template\""), std::string::npos)
        << lastError();
}

TEST_F(SimTest, VisibleChildrenOfAGeneratedNode) {
    load(R"({"windows": [{"root": {"generate": {"shape": "wide", "width": 1000000}}}]})");
    VmId vm = 0;
    ObjectRef r = root(&vm);
    EXPECT_EQ(b->getVisibleChildrenCount(vm, r), 1000000);
    // Child i is named Node i + 1. A start at 999990 leaves 1000000 - 999990 = 10 children, the
    // first being Node 999991. A start at the end or far past it still succeeds with an empty
    // list, so a caller paging through the children must stop on a count of 0 and not on a failed
    // call.
    struct Case {
        int32_t start;
        int32_t returned;
        const wchar_t* first;
    } cases[] = {{0, 256, L"Node 1"}, {999990, 10, L"Node 999991"}, {1000000, 0, nullptr}, {2000000000, 0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // 2056 is 8 bytes for the count with its padding plus 256 references of 8 bytes. Written
        // as a number, it states the size the simulator must keep to, independent of the declared
        // struct.
        Guarded<2056> visible;
        ASSERT_EQ(b->getVisibleChildren(vm, r, c.start, visible.as<VisibleChildren>()), 1);
        EXPECT_EQ(visible.as<VisibleChildren>()->returnedCount, c.returned);
        if (c.first) {
            EXPECT_EQ(nameOf(vm, visible.as<VisibleChildren>()->children[0]), c.first);
        }
        EXPECT_EQ(visible.firstTouched(2056), -1);
    }
}

// Components that the application adds after its window opened: absent from
// the children, the count and the visible children until their time has
// passed, counted from the load or from the window's "HalvaneSimCreated".
TEST_F(SimTest, ComponentsAddedLaterAppearAtTheirTime) {
    // Each child still to come is taken off the claimed 5: 5 - 2 = 3 at first, then 4, then 5. The
    // visible count starts from the four children that exist, so it goes 2, 3, 4. Late ones slide
    // into their place in the fixture's order and push their later siblings to higher indexes.
    const char fixture[] = R"({"windows": [{"root": {"name": "Root", "childrenCount": 5, "children": [
        {"name": "Late", "appearsAfter": 600}, {"name": "First"}, {"name": "Later", "appearsAfter": 1200},
        {"name": "Second"}]}}]})";
    struct Seen {
        int32_t count;
        int32_t visible;
        std::wstring names;   // the children in order, "|" after each
    };
    // Takes the root again on each call, since a creation time set on the window is read when its
    // context is taken. It asks for five indexes although four children exist, so the last name is
    // "-" throughout.
    auto seen = [&]() {
        VmId vm = 0;
        ObjectRef r = root(&vm);
        ContextInfo info = {};
        EXPECT_EQ(b->getAccessibleContextInfo(vm, r, &info), 1);
        Seen s = {info.childrenCount, b->getVisibleChildrenCount(vm, r), L""};
        for (int i = 0; i < 5; ++i) {
            ObjectRef child = b->getAccessibleChildFromContext(vm, r, i);
            s.names += (child ? nameOf(vm, child) : L"-") + L"|";
        }
        return s;
    };
    load(fixture);
    // Read after the load has returned, so the simulator's own clock started no later than this.
    // Waiting 700 ms from here means that at least 600 ms have passed for the simulator.
    DWORD loaded = GetTickCount();
    Seen s = seen();
    ASSERT_LT(GetTickCount() - loaded, 600u) << "the machine is too slow for this test";
    EXPECT_EQ(s.count, 3) << "the fixture's 5 less the two still to come";
    EXPECT_EQ(s.visible, 2);
    EXPECT_EQ(s.names, L"First|Second|-|-|-|");
    auto sleepUntil = [&](DWORD sinceLoad) {
        // Unsigned subtraction stays right when GetTickCount wraps round to 0 between the two
        // readings.
        DWORD passed = GetTickCount() - loaded;
        if (passed < sinceLoad)
            Sleep(sinceLoad - passed);
    };
    // Times of 700 and 1300 leave 100 ms beyond the due times of 600 and 1200, more than the
    // coarse steps of GetTickCount.
    sleepUntil(700);
    s = seen();
    EXPECT_EQ(s.count, 4);
    EXPECT_EQ(s.visible, 3);
    EXPECT_EQ(s.names, L"Late|First|Second|-|-|");
    sleepUntil(1300);
    s = seen();
    EXPECT_EQ(s.count, 5);
    EXPECT_EQ(s.visible, 4);
    EXPECT_EQ(s.names, L"Late|First|Later|Second|-|");

    // A window that says it was created long ago has them all at once; the
    // property is read when the window's context is taken.
    load(fixture);
    // 5000 ms ago is past both due times, so all four children must be there although the fixture
    // was loaded a moment before. The property holds the tick count itself as its handle value.
    SetPropA(markedWindow(1), "HalvaneSimCreated",
             reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(GetTickCount() - 5000)));
    s = seen();
    EXPECT_EQ(s.names, L"Late|First|Later|Second|-|");
    RemovePropA(window, "HalvaneSimCreated");
}

TEST_F(SimTest, CycleLeadsBackToItsFirstNode) {
    load(R"({"windows": [{"root": {"name": "Holder", "children": [
        {"generate": {"shape": "cycle", "length": 2, "name": "Loop", "role": "canvas"}}]}}]})");
    VmId vm = 0;
    ObjectRef r = root(&vm);
    // Walks once round the loop of two: Loop 0, Loop 1, Loop 0. The third reference is a new
    // value, so isSameObject is what proves the return to the first node.
    ObjectRef n0 = b->getAccessibleChildFromContext(vm, r, 0);
    ObjectRef n1 = b->getAccessibleChildFromContext(vm, n0, 0);
    ObjectRef again = b->getAccessibleChildFromContext(vm, n1, 0);
    EXPECT_EQ(nameOf(vm, n0), L"Loop 0");
    EXPECT_EQ(nameOf(vm, n1), L"Loop 1");
    EXPECT_EQ(nameOf(vm, again), L"Loop 0");
    EXPECT_EQ(b->isSameObject(vm, n0, again), 1);
    EXPECT_EQ(b->isSameObject(vm, n0, n1), 0);
    // The first node is reached from the holder and from Loop 1. Its parent is the holder, the
    // place where the shape was put in, so climbing from inside the loop leads out of it.
    EXPECT_EQ(nameOf(vm, b->getAccessibleParentFromContext(vm, n0)), L"Holder");
    ContextInfo info = {};
    ASSERT_EQ(b->getAccessibleContextInfo(vm, n1, &info), 1);
    EXPECT_STREQ(info.role_en_US, L"canvas");
}

// --- Records: capacities, counts above them, exact sizes ---

TEST_F(SimTest, CountsAboveCapacityAreReportedButWrittenWithinIt) {
    // Each list claims more entries than its record can hold and gives few or none itself. The
    // simulator reports the claimed count, fills the record to its capacity with made-up entries
    // and stops there. A caller that loops up to the count without a cap would read beyond the
    // record.
    load(R"({"windows": [{"root": {"name": "Busy",
        "actions": ["open"], "actionCount": 300,
        "keyBindings": [{"character": "K", "modifiers": 3}], "keyBindingCount": 12,
        "icons": [], "iconCount": 9,
        "relations": [{"key": "memberOf", "targets": [], "targetCount": 30}], "relationCount": 7,
        "visibleChildren": [], "visibleChildrenReturned": 300}}]})");
    VmId vm = 0;
    ObjectRef r = root(&vm);

    // ActionSet is 4 bytes of count and 256 names of 512 bytes, 131076 in all. That literal is
    // used in the guard check below, so it also pins the struct's declared size.
    Guarded<sizeof(ActionSet)> actions;
    ASSERT_EQ(b->getAccessibleActions(vm, r, actions.as<ActionSet>()), 1);
    EXPECT_EQ(actions.as<ActionSet>()->actionsCount, 300);
    EXPECT_STREQ(actions.as<ActionSet>()->actionInfo[0].name, L"open");
    EXPECT_STREQ(actions.as<ActionSet>()->actionInfo[255].name, L"Action 255") << "the last entry is written too";
    EXPECT_EQ(actions.firstTouched(131076), -1);

    // The simulator's KeyBindings holds 10 entries: 84 bytes.
    Guarded<84> keys;
    ASSERT_EQ(b->getAccessibleKeyBindings(vm, r, keys.as<KeyBindings>()), 1);
    EXPECT_EQ(keys.as<KeyBindings>()->keyBindingsCount, 12);
    EXPECT_EQ(keys.as<KeyBindings>()->keyBindingInfo[0].character, L'K');
    EXPECT_EQ(keys.as<KeyBindings>()->keyBindingInfo[0].modifiers, 3);
    // The fixture gives a single binding. Made-up entries take the letter at their index, so entry
    // 9 is 'j', and this last one shows that the record is filled to the end.
    EXPECT_EQ(keys.as<KeyBindings>()->keyBindingInfo[9].character, L'j');
    EXPECT_EQ(keys.firstTouched(84), -1);

    Guarded<sizeof(IconSet)> icons;
    ASSERT_EQ(b->getAccessibleIcons(vm, r, icons.as<IconSet>()), 1);
    EXPECT_EQ(icons.as<IconSet>()->iconsCount, 9);
    EXPECT_STREQ(icons.as<IconSet>()->iconInfo[7].description, L"Icon 7");
    // 4 bytes of count and 8 icons of 520 bytes each: 512 for the description and 4 each for
    // height and width.
    EXPECT_EQ(icons.firstTouched(4164), -1);

    int before = b->simOutstandingReferences();
    Guarded<sizeof(RelationSet)> relations;
    ASSERT_EQ(b->getAccessibleRelationSet(vm, r, relations.as<RelationSet>()), 1);
    RelationSet* rs = relations.as<RelationSet>();
    EXPECT_EQ(rs->relationCount, 7);
    EXPECT_STREQ(rs->relations[0].key, L"memberOf");
    EXPECT_EQ(rs->relations[0].targetCount, 30);
    EXPECT_NE(rs->relations[0].targets[24], 0) << "all 25 targets are live references";
    EXPECT_STREQ(rs->relations[4].key, L"relation 4");
    // 8 + 5 * 720 = 3608: a relation is 512 bytes of key, 8 for the count and its padding, and 25
    // references of 8 bytes.
    EXPECT_EQ(relations.firstTouched(3608), -1);
    // Only references really written are counted: 25 targets, not the 30 claimed. The relations
    // made up to fill the record bring no references of their own.
    EXPECT_EQ(b->simOutstandingReferences(), before + 25);

    // The simulator's VisibleChildren holds 256 references: 2056 bytes.
    Guarded<2056> visible;
    ASSERT_EQ(b->getVisibleChildren(vm, r, 0, visible.as<VisibleChildren>()), 1);
    EXPECT_EQ(visible.as<VisibleChildren>()->returnedCount, 300);
    EXPECT_NE(visible.as<VisibleChildren>()->children[255], 0);
    EXPECT_EQ(visible.firstTouched(2056), -1);
    // The 25 targets are still held here, and the visible children add 256, the capacity, and not
    // the 300 claimed.
    EXPECT_EQ(b->simOutstandingReferences(), before + 25 + 256);
}

TEST_F(SimTest, RecordsAtTheirCapacityAndEmpty) {
    // Eight icons fill the record exactly, with the last one carrying its own size, so an error at
    // the boundary would show in entry 7. The second window supplies the opposite end: an empty
    // list.
    load(R"({"windows": [{"root": {"name": "Full",
        "icons": [{"description": "i0"}, {"description": "i1"}, {"description": "i2"}, {"description": "i3"},
                  {"description": "i4"}, {"description": "i5"}, {"description": "i6"},
                  {"description": "i7", "height": 32, "width": 48}],
        "children": [{"name": "c0"}, {"null": true}, {"name": "c2"}]}},
        {"root": {"name": "Empty", "keyBindings": []}}]})");
    VmId vm = 0;
    ObjectRef r = root(&vm);
    Guarded<sizeof(IconSet)> icons;
    ASSERT_EQ(b->getAccessibleIcons(vm, r, icons.as<IconSet>()), 1);
    EXPECT_EQ(icons.as<IconSet>()->iconsCount, 8);
    EXPECT_STREQ(icons.as<IconSet>()->iconInfo[7].description, L"i7");
    EXPECT_EQ(icons.as<IconSet>()->iconInfo[7].height, 32);
    EXPECT_EQ(icons.as<IconSet>()->iconInfo[7].width, 48);

    EXPECT_EQ(b->getVisibleChildrenCount(vm, r), 2) << "null children are not visible";
    Guarded<2056> visible;
    ASSERT_EQ(b->getVisibleChildren(vm, r, 0, visible.as<VisibleChildren>()), 1);
    EXPECT_EQ(visible.as<VisibleChildren>()->returnedCount, 2);
    // Null children are closed up and leave no hole: c0 and c2 are entries 0 and 1, though c2 is
    // child 2 of its parent. An index in the visible list is therefore not an index among the
    // children.
    EXPECT_EQ(nameOf(vm, visible.as<VisibleChildren>()->children[1]), L"c2");

    // The same HWND as before, now marked as window 2.
    HWND second = markedWindow(2);
    ObjectRef empty = 0;
    ASSERT_EQ(b->getAccessibleContextFromHWND(second, &vm, &empty), 1);
    Guarded<84> keys;
    // An empty list is a success with a count of 0, not a failed call.
    ASSERT_EQ(b->getAccessibleKeyBindings(vm, empty, keys.as<KeyBindings>()), 1);
    EXPECT_EQ(keys.as<KeyBindings>()->keyBindingsCount, 0);
    EXPECT_EQ(b->getVisibleChildrenCount(vm, empty), 0);
}

TEST_F(SimTest, ResultOverridesFillOrLeaveTheRecord) {
    // A result of 2 or -1 goes with a filled record; only 0 leaves it alone. Callers that compare
    // with 1 would thus drop good data, and the fixtures can show that.
    struct Case {
        int32_t override;
        BridgeBool expected;
        bool filled;
    } cases[] = {{2, 2, true}, {-1, -1, true}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.override);
        std::string json = R"({"windows": [{"root": {"keyBindings": [{"character": "Q"}], "results": {
            "getAccessibleKeyBindings": )" + std::to_string(c.override) + "}}}]}";
        load(json.c_str());
        VmId vm = 0;
        ObjectRef r = root(&vm);
        Guarded<84> keys;
        EXPECT_EQ(b->getAccessibleKeyBindings(vm, r, keys.as<KeyBindings>()), c.expected);
        // One binding puts the count 1 into the record, whose first byte then is no longer 0xCD,
        // and firstTouched(0) gives 0. An untouched record gives -1.
        EXPECT_EQ(keys.firstTouched(0) == 0, c.filled);
    }
    // getVersionInfo concerns no component, so its override stands at the top of the fixture. The
    // others belong to the root and are written there.
    load(R"({"results": {"getVersionInfo": 0}, "windows": [{"root": {"visibleChildrenCount": -1,
        "results": {"getAccessibleSelectionCountFromContext": -1, "getTopLevelObject": 0}}}]})");
    VmId vm = 0;
    ObjectRef r = root(&vm);
    VersionInfo version;
    EXPECT_EQ(b->getVersionInfo(vm, &version), 0);
    EXPECT_EQ(b->getVisibleChildrenCount(vm, r), -1);
    EXPECT_EQ(b->getAccessibleSelectionCountFromContext(vm, r), -1);
    EXPECT_EQ(b->getTopLevelObject(vm, r), 0);
}

TEST_F(SimTest, UnterminatedTextFillsTheWholeArray) {
    load(R"({"windows": [{"root": {"name": {"fill": "N"}, "description": "after",
        "virtualName": {"fill": "vw"}, "value": {"current": {"fill": "7"}}}}]})");
    VmId vm = 0;
    ObjectRef r = root(&vm);
    ContextInfo info = {};
    ASSERT_EQ(b->getAccessibleContextInfo(vm, r, &info), 1);
    // No unit may be a terminator, not even the last, so the units are compared one by one. A
    // string comparison would read on into the next field.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(info.name[i], L'N') << "at " << i;
    EXPECT_STREQ(info.description, L"after");

    // The size given to the call counts UTF-16 units while Guarded counts bytes: 10 units are 20
    // bytes. The pattern "vw" fits in five times and leaves no room for a zero.
    Guarded<20> name;   // 10 units the caller offers, then guard bytes
    ASSERT_EQ(b->getVirtualAccessibleName(vm, r, name.as<wchar_t>(), 10), 1);
    EXPECT_EQ(std::wstring(name.as<wchar_t>(), 10), L"vwvwvwvwvw");
    EXPECT_EQ(name.firstTouched(20), -1);

    Guarded<8> value;
    ASSERT_EQ(b->getCurrentAccessibleValueFromContext(vm, r, value.as<wchar_t>(), 4), 1);
    EXPECT_EQ(std::wstring(value.as<wchar_t>(), 4), L"7777");
    EXPECT_EQ(value.firstTouched(8), -1);
}

// A real bridge's UTF-16 can hold unpaired surrogates; fixtures carry them
// as escapes, which stay single units. Proper pairs, escaped backslashes and
// other escapes are unchanged.
TEST_F(SimTest, UnpairedSurrogatesReachTheTextAsSingleUnits) {
    struct Case {
        const char* json;       // the name, as written in the fixture
        std::wstring expected;  // its units
    } cases[] = {
        {R"("a\ud800b")", std::wstring(L"a") + wchar_t(0xD800) + L"b"},
        {R"("\udc00")", std::wstring(1, wchar_t(0xDC00))},
        {R"("\uDFFF\uD800")", std::wstring{wchar_t(0xDFFF), wchar_t(0xD800)}},
        {R"("\ud83d\ude00 \udbff")", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00), L' ', wchar_t(0xDBFF)}},
        {R"("x\ud800\ud800\udc00")", std::wstring{L'x', wchar_t(0xD800), wchar_t(0xD800), wchar_t(0xDC00)}},
        {R"("\\ud800 \" \u00e9")", L"\\ud800 \" \u00e9"},
        {R"("a\"\ud800")", std::wstring(L"a\"") + wchar_t(0xD800)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        load((std::string(R"({"windows": [{"root": {"name": )") + c.json + "}}]}").c_str());
        VmId vm = 0;
        EXPECT_EQ(nameOf(vm, root(&vm)), c.expected);
    }
}

// Random texts of UTF-16 units (lone and paired surrogates among them),
// written in a fixture as a mix of escapes and raw UTF-8, come back unit for
// unit. Units of the stand-in range (high DBFE/DBFF with a low one) and zero
// are left out: fixtures cannot carry those.
TEST_F(SimTest, RandomTextsWithSurrogatesComeBackUnitForUnit) {
    // The seed differs from run to run, and the trace prints it on a failure. Put that number here
    // to repeat the same sequence of texts.
    unsigned seed = GetTickCount();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // A value from 0 to n - 1; n must not be 0.
    auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    auto escape = [](unsigned unit, bool upper) {
        // Backslash, u, four hex digits and the terminator take 7 of the 8 bytes. That holds for
        // single UTF-16 units, so characters beyond the basic plane are passed as two units.
        char text[8];
        snprintf(text, sizeof text, upper ? "\\u%04X" : "\\u%04x", unit);
        return std::string(text);
    };
    // Encodes one code point in one to four bytes. U+00E9, for example, gives 0xC0 | 3 and 0x80 |
    // 0x29, the bytes C3 A9. It does not reject surrogates; the callers below escape lone ones
    // instead of passing them here.
    auto utf8 = [](unsigned cp) {
        std::string out;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return out;
    };
    for (int round = 0; round < 300; ++round) {
        std::wstring units;
        std::string json;
        int length = 1 + static_cast<int>(pick(40));
        // `units` and `json` grow side by side, the first as the expected answer and the second as
        // its spelling in the fixture. A pair adds two units at once, so a text can end up one
        // longer than `length`.
        while (static_cast<int>(units.size()) < length) {
            switch (pick(6)) {
            case 0: {  // ASCII, quote and backslash included
                // 0x20 to 0x7E, the printable characters.
                unsigned c = 0x20 + pick(0x5F);
                units += static_cast<wchar_t>(c);
                // A quote or a backslash would end or bend the JSON text, so these two go out with
                // a backslash. One in four of the rest is written as an escape and the others raw.
                json += c == '"' ? "\\\"" : c == '\\' ? "\\\\" : pick(4) == 0 ? escape(c, pick(2)) : utf8(c);
                break;
            }
            case 1: {  // other characters of the basic plane
                // 0x80 to 0xD7FF, which ends right before the surrogates, so raw UTF-8 is valid
                // for all of them.
                unsigned c = 0x80 + pick(0xD800 - 0x80);
                units += static_cast<wchar_t>(c);
                json += pick(2) ? escape(c, pick(2)) : utf8(c);
                break;
            }
            case 2:  // a lone high surrogate
            case 3: {  // a lone low surrogate
                // Both labels share this line, and the draw here decides between high and low.
                // High units stop at 0xDBFD, short of the range that fixtures cannot carry. When
                // the check below drops the unit, nothing has been added and the outer loop draws
                // again.
                unsigned c = pick(2) == 0 ? 0xD800 + pick(0xDBFE - 0xD800) : 0xDC00 + pick(0x400);
                // A low one right after a lone high one would be a pair.
                if (c >= 0xDC00 && !units.empty() && units.back() >= 0xD800 && units.back() < 0xDC00)
                    break;
                units += static_cast<wchar_t>(c);
                json += escape(c, pick(2));
                break;
            }
            default: {  // a proper pair, as two escapes or as raw UTF-8
                unsigned high = 0xD800 + pick(0xDBFE - 0xD800);
                unsigned low = 0xDC00 + pick(0x400);
                units += static_cast<wchar_t>(high);
                units += static_cast<wchar_t>(low);
                // The raw form joins the two units into one code point: 0xD83D and 0xDE00 give
                // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Both spellings must come back as the
                // same two units.
                json += pick(2) ? escape(high, pick(2)) + escape(low, pick(2))
                                : utf8(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
                break;
            }
            }
        }
        std::string fixture = R"({"windows": [{"root": {"name": ")" + json + R"(", "role": "x"}}]})";
        // Stops at the first text that goes wrong, so one fault does not print up to 300 rounds.
        // ts::visible is applied to the fixture before it goes into the message.
        ASSERT_EQ(b->simLoadFixtureText(fixture.c_str()), 0) << lastError() << " in " << ts::visible(fixture);
        VmId vm = 0;
        ASSERT_EQ(nameOf(vm, root(&vm)), units) << ts::visible(fixture);
    }
}

TEST_F(SimTest, LongTextIsCutAndTerminated) {
    load(R"({"windows": [{"root": {"name": {"repeat": "ab", "count": 700}, "role": {"repeat": "r", "count": 300}}}]})");
    VmId vm = 0;
    ObjectRef r = root(&vm);
    ContextInfo info = {};
    ASSERT_EQ(b->getAccessibleContextInfo(vm, r, &info), 1);
    // 1400 units are cut to 1023 plus the terminator, in contrast to "fill", which leaves none.
    // Index 1022 is even and so holds the 'a' of the pattern. The role's array has 256 units and
    // keeps 255 of 300.
    EXPECT_EQ(wcsnlen(info.name, 1024), 1023u);
    EXPECT_EQ(info.name[1022], L'a');
    EXPECT_EQ(wcsnlen(info.role, 256), 255u);
    Guarded<12> name;
    // The fixture has no virtualName, and the entry answers with the name. Of 6 units one goes to
    // the terminator, so five letters remain.
    ASSERT_EQ(b->getVirtualAccessibleName(vm, r, name.as<wchar_t>(), 6), 1);
    EXPECT_STREQ(name.as<wchar_t>(), L"ababa");
    EXPECT_EQ(name.firstTouched(12), -1);
}

// The text has 35 characters in two lines: 0 to 22 with the line break at 22, and 23 to 34.
// Characters are laid out in cells 8 wide and 16 high from the corner at (10, 20). The numbers in
// the next two tests follow from this, so a change to the text or the bounds changes them.
const char kTextFixture[] = R"({"windows": [{"root": {"name": "Doc", "bounds": [10, 20, 300, 100],
    "text": {"content": "Hello world. Next one!\nSecond line.", "caret": 6,
             "selection": {"start": 0, "end": 5},
             "attributes": {"bold": 1, "underline": 1, "fontFamily": "Serif", "fontSize": 14,
                            "lineSpacing": 1.5, "full": "serif bold"}}}}]})";

TEST_F(SimTest, TextRecordsHaveTheirExactSizes) {
    load(kTextFixture);
    VmId vm = 0;
    ObjectRef r = root(&vm);

    // 2 bytes for the letter, 512 for the word and 2048 for the sentence, with no padding between
    // them: 2562. Index 7 is the 'o' of "world", and the raw bytes below check the offsets apart
    // from the declared struct.
    Guarded<2562> items;
    ASSERT_EQ(b->getAccessibleTextItems(vm, r, items.as<TextItems>(), 7), 1);
    EXPECT_EQ(items.firstTouched(2562), -1) << "TextItems is 2562 bytes";
    const unsigned char* bytes = items.bytes;
    EXPECT_EQ(bytes[0], 'o');
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 'w') << "the word starts at byte 2";
    EXPECT_EQ(bytes[514], 'H') << "the sentence starts at byte 514";
    EXPECT_STREQ(items.as<TextItems>()->word, L"world");
    EXPECT_STREQ(items.as<TextItems>()->sentence, L"Hello world.");
    ASSERT_EQ(b->getAccessibleTextItems(vm, r, items.as<TextItems>(), 14), 1);
    EXPECT_STREQ(items.as<TextItems>()->word, L"Next");
    EXPECT_STREQ(items.as<TextItems>()->sentence, L"Next one!");

    Guarded<12> info;
    // The point is (29, 37). Its column is (29 - 10) / 8 = 2 and its line (37 - 20) / 16 = 1, so
    // the index is 23 + 2 = 25.
    ASSERT_EQ(b->getAccessibleTextInfo(vm, r, info.as<TextInfo>(), 10 + 8 * 2 + 3, 20 + 16 + 1), 1);
    EXPECT_EQ(info.as<TextInfo>()->charCount, 35);
    EXPECT_EQ(info.as<TextInfo>()->caretIndex, 6);
    EXPECT_EQ(info.as<TextInfo>()->indexAtPoint, 25) << "line 1, column 2";
    EXPECT_EQ(info.firstTouched(12), -1);
    ASSERT_EQ(b->getAccessibleTextInfo(vm, r, info.as<TextInfo>(), 0, 0), 1);
    EXPECT_EQ(info.as<TextInfo>()->indexAtPoint, -1) << "outside the component";

    Guarded<3644> attributes;
    ASSERT_EQ(b->getAccessibleTextAttributes(vm, r, 3, attributes.as<TextAttributes>()), 1);
    TextAttributes* a = attributes.as<TextAttributes>();
    EXPECT_EQ(a->bold, 1);
    // Attributes that the fixture leaves out have defaults: not italic, and a white background.
    EXPECT_EQ(a->italic, 0);
    EXPECT_EQ(a->underline, 1);
    EXPECT_STREQ(a->fontFamily, L"Serif");
    EXPECT_STREQ(a->backgroundColor, L"white");
    EXPECT_EQ(a->fontSize, 14);
    // 1.5 can be held exactly in a float, so an exact comparison is in order here.
    EXPECT_EQ(a->lineSpacing, 1.5f);
    EXPECT_STREQ(a->fullAttributesString, L"serif bold");
    EXPECT_EQ(attributes.firstTouched(3644), -1);

    // Two 4-byte indexes and 1024 units of text: 8 + 2048 = 2056.
    Guarded<2056> selection;
    ASSERT_EQ(b->getAccessibleTextSelectionInfo(vm, r, selection.as<TextSelectionInfo>()), 1);
    EXPECT_EQ(selection.as<TextSelectionInfo>()->selectionStartIndex, 0);
    EXPECT_EQ(selection.as<TextSelectionInfo>()->selectionEndIndex, 5);
    EXPECT_STREQ(selection.as<TextSelectionInfo>()->selectedText, L"Hello");
    EXPECT_EQ(selection.firstTouched(2056), -1);
}

TEST_F(SimTest, TextPositionsAndRanges) {
    load(kTextFixture);
    VmId vm = 0;
    ObjectRef r = root(&vm);
    // The end is exclusive and the line break belongs to the line it closes, so index 22 still
    // gives 0 to 23. Index 35, the position after the last character, is accepted as part of the
    // last line, because a caret can stand there. 36 and -1 are refused.
    struct LineCase {
        int32_t index;
        BridgeBool result;
        int32_t start, end;
        const wchar_t* text;
    } lines[] = {
        {0, 1, 0, 23, L"Hello world. Next one!\n"},
        {22, 1, 0, 23, L"Hello world. Next one!\n"},
        {23, 1, 23, 35, L"Second line."},
        {35, 1, 23, 35, L"Second line."},
        {36, 0, 0, 0, nullptr},
        {-1, 0, 0, 0, nullptr},
    };
    for (const LineCase& c : lines) {
        SCOPED_TRACE(c.index);
        int32_t start = -5, end = -5;
        ASSERT_EQ(b->getAccessibleTextLineBounds(vm, r, c.index, &start, &end), c.result);
        if (!c.result)
            continue;
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
        wchar_t text[64];
        // Feeds the bounds straight back in, which shows that both entries use the same exclusive
        // end. The longest line is 23 units, so 64 leave room for the terminator.
        ASSERT_EQ(b->getAccessibleTextRange(vm, r, start, end, text, 64), 1);
        EXPECT_STREQ(text, c.text);
    }
    wchar_t text[8];
    // A range that reaches beyond 35 fails as a whole and is not shortened, unlike
    // getTextAttributesInRange further down.
    EXPECT_EQ(b->getAccessibleTextRange(vm, r, 30, 36, text, 8), 0) << "past the end";
    EXPECT_EQ(b->getAccessibleTextRange(vm, r, 5, 4, text, 8), 0);

    struct RectCase {
        int32_t index;
        BridgeBool result;
        TextRect rect;
    } rects[] = {
        {0, 1, {10, 20, 8, 16}},
        {24, 1, {18, 36, 8, 16}},
        {34, 1, {98, 36, 8, 16}},
        {35, 0, {}},
        {-1, 0, {}},
    };
    for (const RectCase& c : rects) {
        SCOPED_TRACE(c.index);
        TextRect rect = {};
        ASSERT_EQ(b->getAccessibleTextRect(vm, r, &rect, c.index), c.result);
        if (c.result) {
            EXPECT_EQ(rect.x, c.rect.x);
            EXPECT_EQ(rect.y, c.rect.y);
            EXPECT_EQ(rect.width, c.rect.width);
            EXPECT_EQ(rect.height, c.rect.height);
        }
    }
    TextRect caret = {};
    ASSERT_EQ(b->getCaretLocation(vm, r, &caret, 0), 1);
    // The caret stands at index 6 on the first line. It is a bar 1 wide at the left edge of that
    // cell.
    EXPECT_EQ(caret.x, 10 + 6 * 8);
    EXPECT_EQ(caret.width, 1);

    TextAttributes attributes;
    int16_t run = -1;
    ASSERT_EQ(b->getTextAttributesInRange(vm, r, 30, 130, &attributes, &run), 1);
    // Only 30 to 34 exist, so the run is 35 - 30 = 5. A start beyond the text, 36, is a failure
    // instead.
    EXPECT_EQ(run, 5) << "a range past the end runs to the end";
    EXPECT_EQ(b->getTextAttributesInRange(vm, r, 36, 136, &attributes, &run), 0);
}

TEST_F(SimTest, TableCellsHeaderAndSelections) {
    // The second row lists one of its three cells, and the simulator makes up the others.
    // "cellResult" sets the return value for that one cell.
    load(R"({"windows": [{"root": {"name": "Grid", "table": {
        "rows": 2, "columns": 3,
        "cells": [[{"name": "a"}, {"name": "b", "selected": 1, "rowExtent": 2}, {"name": "c"}],
                  [{"name": "d", "cellResult": 0}]],
        "columnHeader": {"rows": 1, "columns": 2, "cells": [[{"name": "H0"}, {"name": "H1"}]]},
        "rowSelections": [1, 0, 1]}}}]})");
    VmId vm = 0;
    ObjectRef r = root(&vm);
    ContextInfo info = {};
    ASSERT_EQ(b->getAccessibleContextInfo(vm, r, &info), 1);
    EXPECT_EQ(info.accessibleInterfaces, 0x10u);

    // Four references of 8 bytes and two 4-byte counts make 40.
    Guarded<40> table;
    ASSERT_EQ(b->getAccessibleTableInfo(vm, r, table.as<TableInfo>()), 1);
    EXPECT_EQ(table.firstTouched(40), -1);
    EXPECT_EQ(table.as<TableInfo>()->rowCount, 2);
    EXPECT_EQ(table.as<TableInfo>()->columnCount, 3);
    ObjectRef t = table.as<TableInfo>()->table;
    // Cells are numbered row by row: index 3 with three columns is row 1, and index 2 is column 2.
    // getAccessibleTableIndex is plain arithmetic, 2 * 3 + 3 = 9, and answers even for a row and
    // column outside this table of 2 by 3.
    EXPECT_EQ(b->getAccessibleTableRow(vm, t, 3), 1);
    EXPECT_EQ(b->getAccessibleTableColumn(vm, t, 2), 2);
    EXPECT_EQ(b->getAccessibleTableIndex(vm, t, 2, 3), 9);
    // The table has an object of its own beside its component. Entries that take the table need
    // that reference, while getAccessibleTableInfo and the header entries take the component's.
    EXPECT_EQ(b->getAccessibleTableRow(vm, r, 3), -1) << "the context is not the table object";

    Guarded<32> cell;
    ASSERT_EQ(b->getAccessibleTableCellInfo(vm, t, 0, 1, cell.as<TableCellInfo>()), 1);
    EXPECT_EQ(cell.firstTouched(32), -1);
    EXPECT_EQ(cell.bytes[28], 1) << "selected is one byte at offset 28";
    // The three bytes after `selected` are written as zeros and are not left at 0xCD, so code that
    // reads the field as four bytes gets 1 as well.
    EXPECT_EQ(cell.bytes[29] | cell.bytes[30] | cell.bytes[31], 0);
    EXPECT_EQ(cell.as<TableCellInfo>()->index, 1);
    EXPECT_EQ(cell.as<TableCellInfo>()->rowExtent, 2);
    EXPECT_EQ(cell.as<TableCellInfo>()->columnExtent, 1);
    EXPECT_EQ(nameOf(vm, cell.as<TableCellInfo>()->accessibleContext), L"b");
    TableCellInfo plain;
    EXPECT_EQ(b->getAccessibleTableCellInfo(vm, t, 1, 0, &plain), 0) << "cellResult 0";
    ASSERT_EQ(b->getAccessibleTableCellInfo(vm, t, 1, 2, &plain), 1);
    EXPECT_EQ(nameOf(vm, plain.accessibleContext), L"Cell 1,2") << "a cell the fixture leaves out";
    EXPECT_EQ(b->getAccessibleTableCellInfo(vm, t, 2, 0, &plain), 0) << "outside the table";

    TableInfo header = {};
    ASSERT_EQ(b->getAccessibleTableColumnHeader(vm, r, &header), 1);
    EXPECT_EQ(header.rowCount, 1);
    EXPECT_EQ(header.columnCount, 2);
    // A header is a table in itself, with its own table object and its own cells.
    ASSERT_EQ(b->getAccessibleTableCellInfo(vm, header.table, 0, 1, &plain), 1);
    EXPECT_EQ(nameOf(vm, plain.accessibleContext), L"H1");

    EXPECT_EQ(b->getAccessibleTableRowSelectionCount(vm, t), 3);
    int32_t rows[4] = {-7, -7, -7, -7};
    // Three rows are selected, but the call asks for two. The entries preset to -7 show where
    // writing stopped.
    ASSERT_EQ(b->getAccessibleTableRowSelections(vm, t, 2, rows), 1);
    EXPECT_EQ(rows[0], 1);
    EXPECT_EQ(rows[1], 0);
    EXPECT_EQ(rows[2], -7) << "never more than the count asked for";
}

// Every reference field of a table record is a fresh counted reference, as
// a real bridge hands them out; the caller gives each back.
TEST_F(SimTest, TableRecordsHandOutFourReferences) {
    load(R"({"windows": [{"root": {"id": "grid", "name": "Grid", "children": [{"id": "cap", "name": "Caption"}],
        "table": {"rows": 1, "columns": 1, "caption": "cap", "summary": null,
                  "columnHeader": {"rows": 1, "columns": 1},
                  "rowHeader": {"rows": 1, "columns": 1, "caption": null}}}}]})");
    VmId vm = 0;
    ObjectRef r = root(&vm);
    int before = b->simOutstandingReferences();

    // The caption, the component and the table object make three references. The summary is null,
    // hands out nothing and must not be released.
    TableInfo table = {};
    ASSERT_EQ(b->getAccessibleTableInfo(vm, r, &table), 1);
    EXPECT_EQ(nameOf(vm, table.caption), L"Caption");
    EXPECT_EQ(table.summary, 0) << "summary: null";
    EXPECT_EQ(nameOf(vm, table.accessibleContext), L"Grid") << "the table's own context";
    EXPECT_NE(table.accessibleContext, r) << "a fresh reference, not the caller's";
    EXPECT_EQ(b->getAccessibleTableRowSelectionCount(vm, table.table), 0);
    EXPECT_EQ(b->simOutstandingReferences(), before + 3);

    const struct {
        const char* entry;
        // Both header entries share this signature, so one loop can check them. The column header
        // names neither caption nor summary and both default to the holder, giving 4 references;
        // the row header's null caption brings it down to 3.
        BridgeBool (*call)(VmId, ObjectRef, TableInfo*);
        int references;   // caption, summary (both default to the holder), context, table
    } headers[] = {
        {"column header", b->getAccessibleTableColumnHeader, 4},
        {"row header", b->getAccessibleTableRowHeader, 3},
    };
    for (const auto& h : headers) {
        SCOPED_TRACE(h.entry);
        int held = b->simOutstandingReferences();
        TableInfo header = {};
        ASSERT_EQ(h.call(vm, r, &header), 1);
        EXPECT_EQ(header.rowCount, 1);
        EXPECT_EQ(b->simOutstandingReferences(), held + h.references);
        TableCellInfo cell = {};
        ASSERT_EQ(b->getAccessibleTableCellInfo(vm, header.table, 0, 0, &cell), 1);
        // The cell's component is a further reference on top of the header's. Without this release
        // the count could not return to `held`.
        b->releaseJavaObject(vm, cell.accessibleContext);
        for (ObjectRef ref : {header.caption, header.summary, header.accessibleContext, header.table}) {
            if (ref != 0)
                b->releaseJavaObject(vm, ref);
        }
        EXPECT_EQ(b->simOutstandingReferences(), held);
    }
    // `summary` is left out because it was null. After this only the reference `r` remains of what
    // the test took.
    for (ObjectRef ref : {table.caption, table.accessibleContext, table.table})
        b->releaseJavaObject(vm, ref);
    EXPECT_EQ(b->simOutstandingReferences(), before);
    EXPECT_EQ(b->simBadReleases(), 0);

    // Without a row header the entry fails and hands out nothing.
    load(R"({"windows": [{"root": {"name": "Grid", "table": {"rows": 1, "columns": 1}}}]})");
    // The load made the earlier `r` stale, so it is taken anew, and `before` is counted again from
    // here.
    r = root(&vm);
    before = b->simOutstandingReferences();
    TableInfo none = {};
    EXPECT_EQ(b->getAccessibleTableRowHeader(vm, r, &none), 0);
    EXPECT_EQ(b->getAccessibleTableColumnHeader(vm, r, &none), 0);
    EXPECT_EQ(b->simOutstandingReferences(), before);
}

// A bridge whose VisibleChildren record holds 257 references fills all 257.
TEST_F(SimTest, VisibleChildrenCapacityOf257) {
    load(R"({"visibleChildrenCapacity": 257, "windows": [{"root": {"name": "Busy",
        "visibleChildren": [], "visibleChildrenReturned": 300}}]})");
    VmId vm = 0;
    ObjectRef r = root(&vm);
    int before = b->simOutstandingReferences();
    // One reference more than in the tests with 256: 8 + 257 * 8 = 2064. children[256] exists in
    // this layout alone.
    Guarded<2064> visible;
    ASSERT_EQ(b->getVisibleChildren(vm, r, 0, visible.as<VisibleChildren>()), 1);
    EXPECT_EQ(visible.as<VisibleChildren>()->returnedCount, 300);
    EXPECT_NE(visible.as<VisibleChildren>()->children[256], 0);
    EXPECT_EQ(visible.firstTouched(2064), -1);
    EXPECT_EQ(b->simOutstandingReferences(), before + 257);

    EXPECT_EQ(b->simLoadFixtureText(R"({"visibleChildrenCapacity": 300})"), 1) << "256 or 257 only";
}

TEST_F(SimTest, CallLogRecordsCallsInOrder) {
    load(kTreeFixture);
    std::wstring dir = ts::makeScratchDir(L"sim-call-log");
    std::string path = ts::narrow(dir) + "\\calls.log";
    ASSERT_EQ(b->simSetCallLog(path.c_str()), 0);
    VmId vm = 0;
    ObjectRef r = 0;
    // The window is made and marked ahead of the logged calls, and r is taken by a logged call and
    // not by root(). The expected text below lists each bridge call in order, so an extra one in
    // this stretch would break the comparison.
    HWND w = markedWindow(1);
    b->isJavaWindow(w);
    b->getAccessibleContextFromHWND(w, &vm, &r);
    ContextInfo info;
    b->getAccessibleContextInfo(vm, r, &info);
    ObjectRef child = b->getAccessibleChildFromContext(vm, r, 1);
    b->releaseJavaObject(vm, r);
    b->releaseJavaObject(vm, r);
    b->getAccessibleContextInfo(vm, r, &info);
    // Ends the log before the file is read.
    b->simSetCallLog(nullptr);
    EXPECT_EQ(child, 0);
    char rootText[32];
    // The reference's value depends on how many were issued earlier in this process, so the
    // expected lines are built from it. A later test that runs in a fresh process can use a fixed
    // value.
    snprintf(rootText, sizeof rootText, "0x%llx", static_cast<unsigned long long>(r));
    std::string root(rootText);
    std::string expected = "isJavaWindow(w1) = 1\n"
                           "getAccessibleContextFromHWND(w1) = 1 vm=7 ref=" + root + "\n"
                           "getAccessibleContextInfo(7, " + root + ") = 1\n"
                           "getAccessibleChildFromContext(7, " + root + ", 1) = 0\n"
                           "releaseJavaObject(7, " + root + ")\n"
                           "releaseJavaObject(7, " + root + ") BAD-RELEASE\n"
                           "getAccessibleContextInfo(7, " + root + ") = 0 STALE\n";
    auto text = ts::readFile(dir + L"\\calls.log");
    ASSERT_TRUE(text.has_value());
    std::string normalised;
    // Drops carriage returns, so the comparison does not depend on the line ends in the file.
    for (char ch : *text) {
        if (ch != '\r')
            normalised += ch;
    }
    EXPECT_EQ(normalised, expected);
}

// --- Round-trip latency ---

TEST_F(SimTest, LatencyIsPaidByEveryCallInRealTime) {
    load(kTreeFixture);
    VmId vm = 0;
    ObjectRef r = root(&vm);
    // Microseconds per call of a cheap entry.
    auto perCall = [&]() {
        // At 50 microseconds each, 2000 calls take at least a tenth of a second, long enough to
        // average out the timer's steps. Child 1 of the tree is the null entry, so the loop piles
        // up no references.
        const int calls = 2000;
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        for (int i = 0; i < calls; ++i)
            b->getAccessibleChildFromContext(vm, r, 1);
        QueryPerformanceCounter(&end);
        // Ticks divided by the frequency are seconds; times 1e6 and divided by the calls they are
        // microseconds per call.
        return static_cast<double>(end.QuadPart - start.QuadPart) * 1e6 / frequency.QuadPart / calls;
    };
    double plain = perCall();
    // Returns the latency that was in force before, here 0.
    EXPECT_EQ(b->simSetLatency(50), 0);
    double delayed = perCall();
    printf("per call: %.2f us without latency, %.2f us with 50 us\n", plain, delayed);
    // Never less than asked; far below the millisecond that a Sleep-based
    // wait would cost under Wine.
    EXPECT_GE(delayed, 50.0);
    EXPECT_LT(delayed - plain, 500.0);

    // Every entry pays it, releases included; a fixture load keeps it.
    load(kTreeFixture);
    r = root(&vm);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    // A single call, not an average: the wait must hold for each call by itself.
    b->releaseJavaObject(vm, r);
    QueryPerformanceCounter(&end);
    EXPECT_GE(static_cast<double>(end.QuadPart - start.QuadPart) * 1e6 / frequency.QuadPart, 50.0);
    // Hands back the 50 set above, so the load in between did not reset it. The next line gets 0,
    // which shows that a negative value is taken as no latency. It also leaves the simulator
    // without a delay for the tests that follow.
    EXPECT_EQ(b->simSetLatency(-5), 50);
    EXPECT_EQ(b->simSetLatency(0), 0);
}

// --- Messages delivered during a call ---

// Stand-ins for the inspector's windows, by class name: they record what
// reaches them and during which of the test's bridge calls.
// --- What following the focus and the mouse relies on ---

const char kFocusFixture[] = R"({"windows": [{"root": {"id": "root", "name": "Root", "role": "frame",
    "bounds": [0, 0, 400, 300], "children": [
      {"id": "a", "name": "A", "bounds": [10, 10, 100, 50], "children": [
        {"id": "a1", "name": "A1", "bounds": [20, 20, 30, 20]}]},
      {"id": "b", "name": "B", "bounds": [10, 100, 100, 50]}]},
  "focus": ["a1", "b", {"null": true}]}]})";

TEST_F(SimTest, FocusIsTheListEntryThatTheWindowPropertyChooses) {
    // The property counts entries from 1, and no property means the first entry. A null entry and
    // a number past the list both fail. A window without a "focus" list acts as if the list held
    // just its root: the default gives Root, and 2 fails.
    struct Case {
        const char* fixture;
        INT_PTR property;   // 0: no property
        BridgeBool result;
        const wchar_t* name;
    } cases[] = {
        {kFocusFixture, 0, 1, L"A1"},
        {kFocusFixture, 1, 1, L"A1"},
        {kFocusFixture, 2, 1, L"B"},
        {kFocusFixture, 3, 0, nullptr},   // a null entry
        {kFocusFixture, 4, 0, nullptr},   // past the list
        {R"({"windows": [{"root": {"name": "Root"}}]})", 0, 1, L"Root"},
        {R"({"windows": [{"root": {"name": "Root"}}]})", 2, 0, nullptr},
        {R"({"windows": [{"root": {"name": "Root"}, "results": {"getAccessibleContextWithFocus": 0}}]})", 0, 0,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " focus " + std::to_string(c.property));
        load(c.fixture);
        HWND w = markedWindow(1);
        // The same window serves all cases, so a case without a property has to remove it
        // explicitly.
        if (c.property != 0)
            SetPropA(w, "HalvaneSimFocus", reinterpret_cast<HANDLE>(c.property));
        else
            RemovePropA(w, "HalvaneSimFocus");
        VmId vm = -99;
        ObjectRef ref = -99;
        EXPECT_EQ(b->getAccessibleContextWithFocus(w, &vm, &ref), c.result);
        if (c.result != 0) {
            EXPECT_EQ(nameOf(vm, ref), c.name);
            b->releaseJavaObject(vm, ref);
        } else {
            EXPECT_EQ(ref, -99) << "a failing call writes nothing";
        }
        // The load began at zero and each case gives back what it got, so a failed lookup that
        // handed out a reference anyway would show here.
        EXPECT_EQ(b->simOutstandingReferences(), 0);
        RemovePropA(w, "HalvaneSimFocus");
    }
}

TEST_F(SimTest, ComponentAtAPointIsTheDeepestWhoseBoundsHoldIt) {
    load(kFocusFixture);
    VmId vm = 0;
    ObjectRef top = root(&vm);
    // Bounds include their left and top edges and exclude right and bottom. A1 spans x 20 to 49
    // and y 20 to 39, so (49, 39) is still A1 and (50, 39) falls to A. Beyond the root's own
    // bounds, as at x = 400, there is no component at all.
    struct Case {
        int x, y;
        BridgeBool result;
        const wchar_t* name;
    } cases[] = {
        {25, 25, 1, L"A1"}, {20, 20, 1, L"A1"}, {49, 39, 1, L"A1"}, {50, 39, 1, L"A"}, {15, 15, 1, L"A"},
        {15, 120, 1, L"B"}, {300, 250, 1, L"Root"}, {0, 0, 1, L"Root"}, {400, 100, 0, nullptr}, {-1, 5, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        ObjectRef at = 0;
        EXPECT_EQ(b->getAccessibleContextAt(vm, top, c.x, c.y, &at), c.result);
        if (c.result != 0) {
            EXPECT_EQ(nameOf(vm, at), c.name);
            // When the root itself is the answer it comes back under a new value, so the caller
            // has one more reference to release.
            EXPECT_NE(at, top) << "a fresh reference";
            b->releaseJavaObject(vm, at);
        }
    }
    b->releaseJavaObject(vm, top);
    EXPECT_EQ(b->simOutstandingReferences(), 0);
}

// Offsets from a component's corner need 64 bits: in 32, x - left wraps for
// a left far below x, and a child at the bottom of the range would hold
// points far to its right.
TEST_F(SimTest, ComponentAtAPointHoldsForBoundsAtTheEndsOfTheRange) {
    // Far holds x and y from INT_MIN to -2.
    load(R"({"windows": [{"root": {"name": "Root", "role": "frame", "bounds": [-1000, -1000, 3000, 3000],
        "children": [
          {"name": "Far", "bounds": [-2147483648, -2147483648, 2147483647, 2147483647]},
          {"name": "Near", "bounds": [50, 50, 100, 100]}]}}]})");
    VmId vm = 0;
    ObjectRef top = root(&vm);
    // Far ends at INT_MIN + 2147483647 = -1, exclusive. The point (INT_MIN, INT_MIN) lies in Far
    // but outside Root and gives nothing: a child counts only where its parent holds the point as
    // well.
    struct Case {
        int x, y;
        BridgeBool result;
        const wchar_t* name;
    } cases[] = {
        {100, 100, 1, L"Near"},    // in 32 bits 100 - INT_MIN wraps below Far's width
        {1500, 10, 1, L"Root"},
        {-5, -5, 1, L"Far"},
        {-2, -2, 1, L"Far"},
        {-1, -1, 1, L"Root"},      // just past Far's extent
        {-2, 100, 1, L"Root"},
        {-1001, 0, 0, nullptr},
        {INT_MIN, INT_MIN, 0, nullptr},
        {INT_MAX, INT_MAX, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        ObjectRef at = 0;
        EXPECT_EQ(b->getAccessibleContextAt(vm, top, c.x, c.y, &at), c.result);
        if (c.result != 0) {
            EXPECT_EQ(nameOf(vm, at), c.name);
            b->releaseJavaObject(vm, at);
        }
    }
    b->releaseJavaObject(vm, top);
    EXPECT_EQ(b->simOutstandingReferences(), 0);
}

TEST_F(SimTest, SameObjectComparesComponentsNotReferenceValues) {
    load(kFocusFixture);
    VmId vm = 0;
    ObjectRef first = root(&vm);
    ObjectRef second = root(&vm);
    ASSERT_NE(first, second);
    EXPECT_EQ(b->isSameObject(vm, first, second), 1);
    ObjectRef child = b->getAccessibleChildFromContext(vm, first, 0);
    ObjectRef parent = b->getAccessibleParentFromContext(vm, child);
    EXPECT_EQ(b->isSameObject(vm, first, child), 0);
    EXPECT_EQ(b->isSameObject(vm, parent, second), 1);
    // Releasing one reference leaves the other to the same component valid. The comparison then
    // fails because of the released value and not because the components differ.
    b->releaseJavaObject(vm, second);
    EXPECT_EQ(b->isSameObject(vm, first, second), 0) << "a reference given back is no longer the object";
    EXPECT_EQ(b->simStaleUses(), 1);
    b->releaseJavaObject(vm, first);
    b->releaseJavaObject(vm, child);
    b->releaseJavaObject(vm, parent);
    EXPECT_EQ(b->simOutstandingReferences(), 0);

    // Forgotten once given back (for long benchmarks): a later use is an
    // unknown one, and live references are kept.
    typedef int (*DropReleased)();
    // Looked up by name here and not through a member of SimBridge. The step over void* keeps
    // compilers quiet about casting between unlike function types.
    DropReleased dropReleased =
        reinterpret_cast<DropReleased>(reinterpret_cast<void*>(GetProcAddress(b->module, "simDropReleased")));
    ASSERT_NE(dropReleased, nullptr);
    ObjectRef live = root(&vm);
    b->simResetCounters();
    // Those of earlier fixtures too.
    EXPECT_GE(dropReleased(), 4);
    EXPECT_EQ(dropReleased(), 0);
    // The same question as before now counts as unknown instead of stale, because the simulator no
    // longer remembers the released value.
    EXPECT_EQ(b->isSameObject(vm, first, live), 0);
    EXPECT_EQ(b->simUnknownUses(), 1);
    EXPECT_EQ(b->simStaleUses(), 0);
    EXPECT_EQ(nameOf(vm, live), L"Root");
    b->releaseJavaObject(vm, live);
    EXPECT_EQ(b->simOutstandingReferences(), 0);
}

// One message that reached a recording window. The handle may belong to a destroyed window by the
// time it is read, so tests compare it and do not use it.
struct Arrival {
    HWND window;
    UINT message;
    WPARAM wParam;
    int call;   // the test's call in progress, 0 between calls
};
// Globals, because a window procedure has no access to the test object. The windows are created on
// the test's thread and their procedure runs there, so no lock is needed.
std::vector<Arrival> gArrivals;
int gCallInProgress = 0;

// Notes the messages of interest and answers 0 itself. WM_CLOSE therefore does not reach
// DefWindowProcA, which would destroy the window, and a test can go on using it after a "close".
LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
    case WM_COMMAND:
    case WM_SIZE:
    case WM_DESTROY:
    case WM_APP:
        gArrivals.push_back({window, message, wParam, gCallInProgress});
        // Something a handler may post: it runs during the call only when the
        // delivery pumps the queue.
        if (message == WM_CLOSE)
            PostMessageA(window, WM_APP, 0, 0);
        // Command 10103, which the "exit" delivery sends, ends the message loop with code 7. The
        // pump test looks for that code.
        if (message == WM_COMMAND && LOWORD(wParam) == 10103)
            PostQuitMessage(7);
        return 0;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        // Accepts a right click only from the child with id 1001, found anew each time. The
        // control's id is stored as the Arrival's wParam. NM_RCLICK is a negative constant, so it
        // is cast to match the unsigned code.
        if (header->code == static_cast<UINT>(NM_RCLICK) && header->hwndFrom == GetDlgItem(window, 1001))
            gArrivals.push_back({window, message, header->idFrom, gCallInProgress});
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Adds windows of the two class names that deliveries are addressed to, a main window and two
// information windows, and records what reaches them. callInfo() numbers the calls, so each
// Arrival shows whether it came during a call or from the test's own loop.
class SimDeliveryTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        for (const char* name : {"arbolens", "AccessInfoWin"}) {
            WNDCLASSA windowClass = {};
            windowClass.lpfnWndProc = recordingProc;
            windowClass.hInstance = GetModuleHandleA(nullptr);
            windowClass.lpszClassName = name;
            // The classes stay registered for the life of the process. On later runs the call
            // fails because the name exists, which does no harm, so the result is not looked at.
            RegisterClassA(&windowClass);
        }
        mainWindow = CreateWindowExA(0, "arbolens", "main", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
        // For a child window the menu parameter is its id. GetDlgItem(window, 1001) in
        // recordingProc finds the control by it.
        CreateWindowExA(0, "STATIC", "tree", WS_CHILD, 0, 0, 10, 10, mainWindow,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(1001)), GetModuleHandleA(nullptr), nullptr);
        for (HWND& info : infoWindows)
            info = CreateWindowExA(0, "AccessInfoWin", "info", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                   nullptr, GetModuleHandleA(nullptr), nullptr);
        // Creating windows sends and posts messages of its own. Draining first and clearing
        // afterwards, in that order, leaves an empty record for the test.
        drain();
        gArrivals.clear();
    }
    void TearDown() override {
        for (HWND w : {mainWindow, infoWindows[0], infoWindows[1]}) {
            // A "destroy" delivery may already have ended some of these windows.
            if (IsWindow(w))
                DestroyWindow(w);
        }
        drain();
        gArrivals.clear();
        SimTest::TearDown();
        // The base class destroys the window but keeps the handle. A test that calls TearDown and
        // SetUp for each case keeps the same object, and markedWindow() would otherwise reuse the
        // dead handle.
        window = nullptr;
    }
    static void drain() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT belongs to no window and is just dropped, so a quit left over from one case
            // does not end up in the next.
            if (m.message != WM_QUIT)
                DispatchMessageA(&m);
        }
    }
    // Calls getAccessibleContextInfo `count` times on the root, numbering
    // the calls from 1.
    void callInfo(int count) {
        VmId vm = 0;
        // Taken once before the loop. This lookup is no getAccessibleContextInfo call, so the
        // numbers below match the "call" of a delivery for that entry. For the entry "any" it does
        // count, as call 1.
        ObjectRef r = root(&vm);
        ContextInfo info;
        for (int i = 1; i <= count; ++i) {
            gCallInProgress = i;
            b->getAccessibleContextInfo(vm, r, &info);
            // Back to 0, so whatever drain() dispatches later is recorded as arriving between
            // calls.
            gCallInProgress = 0;
        }
        b->releaseJavaObject(vm, r);
    }
    std::string fixtureWith(const std::string& deliver) {
        std::string json = kTreeFixture;
        // Cuts the tree fixture at its last closing brace and puts a "deliver" member in before
        // closing it again.
        return json.substr(0, json.rfind('}')) + ", \"deliver\": [" + deliver + "]}";
    }

    HWND mainWindow = nullptr;
    HWND infoWindows[2] = {};
};

TEST_F(SimDeliveryTest, MessagesArriveDuringTheChosenCall) {
    // `target` indexes the main window and the two information windows, and `call` is the number
    // given by callInfo(), with 0 for a message that waited until drain().
    struct Expected {
        int target;      // 0: main window, 1 and 2: the information windows
        UINT message;
        WPARAM wParam;
        int call;
    };
    // The WM_APP that the close handler posts tells the two modes apart. A sent "close" leaves it
    // in the queue until drain(), so its call is 0. A posted one makes the simulator pump the
    // queue, so it arrives within the same call. For "any", call 4 is the root lookup plus three
    // queries, hence call 3.
    struct Case {
        const char* what;
        const char* deliver;
        std::vector<Expected> arrivals;   // in order
    } cases[] = {
        {"close, sent: what its handler posts waits for the caller's loop",
         R"({"entry": "getAccessibleContextInfo", "call": 3, "message": "close"})",
         {{0, WM_CLOSE, 0, 3}, {0, WM_APP, 0, 0}}},
        {"close, posted: the queue runs inside the call",
         R"({"entry": "getAccessibleContextInfo", "call": 2, "message": "close", "mode": "post"})",
         {{0, WM_CLOSE, 0, 2}, {0, WM_APP, 0, 2}}},
        {"the commands by name and by number",
         R"({"entry": "getAccessibleContextInfo", "call": 1, "message": "refresh"},
            {"entry": "getAccessibleContextInfo", "call": 2, "message": "display"},
            {"entry": "getAccessibleContextInfo", "call": 3, "message": "displayPopup", "mode": "post"},
            {"entry": "getAccessibleContextInfo", "call": 4, "command": 10301})",
         {{0, WM_COMMAND, 10101, 1}, {0, WM_COMMAND, 10201, 2}, {0, WM_COMMAND, 10202, 3},
          {0, WM_COMMAND, 10301, 4}}},
        {"to every information window",
         R"({"entry": "getAccessibleContextInfo", "call": 2, "message": "close", "to": "info"})",
         {{2, WM_CLOSE, 0, 2}, {1, WM_CLOSE, 0, 2}, {2, WM_APP, 0, 0}, {1, WM_APP, 0, 0}}},
        {"destroy", R"({"entry": "getAccessibleContextInfo", "call": 4, "message": "destroy", "to": "info"})",
         {{2, WM_DESTROY, 0, 4}, {1, WM_DESTROY, 0, 4}}},
        {"right click from the tree view",
         R"({"entry": "getAccessibleContextInfo", "call": 2, "message": "rightClick"})",
         {{0, WM_NOTIFY, 1001, 2}}},
        {"resize", R"({"entry": "getAccessibleContextInfo", "call": 1, "message": "resize", "to": "info"})",
         {{2, WM_SIZE, SIZE_RESTORED, 1}, {1, WM_SIZE, SIZE_RESTORED, 1}}},
        {"any entry counts every call: the root's lookup is call 1",
         R"({"entry": "any", "call": 4, "message": "close"})", {{0, WM_CLOSE, 0, 3}, {0, WM_APP, 0, 0}}},
        {"a later call than the test makes: nothing",
         R"({"entry": "getAccessibleContextInfo", "call": 6, "message": "close"})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs fresh windows and an empty record, since an earlier one may have
        // destroyed or resized them. gtest has already run SetUp once, so the first step is a
        // TearDown.
        TearDown();
        SetUp();
        load(fixtureWith(c.deliver).c_str());
        callInfo(5);
        // Collects what the deliveries left in the queue; these arrivals carry call 0.
        drain();
        std::vector<HWND> windows = {mainWindow, infoWindows[0], infoWindows[1]};
        // Which information window comes first is the thread's window order.
        bool reversed = !gArrivals.empty() && gArrivals[0].window == infoWindows[0];
        // Stops the test on a different count, because the loop below indexes gArrivals by the
        // table's length.
        ASSERT_EQ(gArrivals.size(), c.arrivals.size());
        for (size_t i = 0; i < c.arrivals.size(); ++i) {
            int target = c.arrivals[i].target;
            if (reversed && target > 0)
                target = 3 - target;
            EXPECT_EQ(gArrivals[i].window, windows[target]) << i;
            EXPECT_EQ(gArrivals[i].message, c.arrivals[i].message) << i;
            EXPECT_EQ(gArrivals[i].wParam, c.arrivals[i].wParam) << i;
            EXPECT_EQ(gArrivals[i].call, c.arrivals[i].call) << i;
        }
    }
}

TEST_F(SimDeliveryTest, ResizeToTheGivenSize) {
    // No "call" is given, and the first one is taken. The size is that of the whole window with
    // its frame, as GetWindowRect measures it.
    load(fixtureWith(R"({"entry": "getAccessibleContextInfo", "message": "resize", "size": [321, 234]})").c_str());
    callInfo(1);
    RECT rect = {};
    GetWindowRect(mainWindow, &rect);
    EXPECT_EQ(rect.right - rect.left, 321);
    EXPECT_EQ(rect.bottom - rect.top, 234);
}

TEST_F(SimDeliveryTest, PumpPutsTheQuitMessageBackAndTheCallLogSaysWhatCame) {
    std::wstring dir = ts::makeScratchDir(L"sim-deliver");
    std::string path = ts::narrow(dir) + "\\calls.log";
    // The posted "exit" makes recordingProc post a quit message while the simulator pumps. A pump
    // that swallowed it would leave the caller's own loop running for ever.
    load(fixtureWith(R"({"entry": "getAccessibleContextInfo", "call": 2, "message": "exit", "mode": "post"},
                        {"entry": "isJavaWindow", "message": "close", "to": "info"})").c_str());
    ASSERT_EQ(b->simSetCallLog(path.c_str()), 0);
    b->isJavaWindow(markedWindow(1));
    callInfo(3);
    b->simSetCallLog(nullptr);
    MSG m;
    // Looks for WM_QUIT alone and takes it out of the queue. Finding it here, with its code 7,
    // shows that the pump gave it back.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 7u);
    auto bytes = ts::readFile(dir + L"\\calls.log");
    ASSERT_TRUE(bytes.has_value());
    std::string text;
    for (char ch : *bytes) {
        if (ch != '\r')
            text += ch;
    }
    // Position 0 means the delivery is the very first line, written ahead of the line for the call
    // it interrupts.
    EXPECT_EQ(text.find("deliver close 0 to AccessInfoWin (2 windows) at isJavaWindow call 1\n"), 0u) << text;
    EXPECT_NE(text.find("deliver command 10103 to arbolens (1 window) at getAccessibleContextInfo call 2 posted\n"),
              std::string::npos) << text;
}

TEST_F(SimDeliveryTest, BadDeliveriesAreFixtureErrors) {
    // One fault per row, and the rest of each entry is well formed, so the message can come from
    // that fault alone. The tree around it is the one that loads in the other tests.
    struct Case {
        const char* deliver;
        const char* error;
    } cases[] = {
        {R"({"entry": "getNothing", "message": "close"})", "\"deliver\": unknown entry \"getNothing\""},
        {R"({"entry": "isJavaWindow", "message": "wave"})", "\"deliver\": unknown message \"wave\""},
        {R"({"entry": "isJavaWindow"})", "\"deliver\": every entry needs a \"message\" name or a \"command\" number"},
        {R"({"message": "close"})", "\"deliver\": every entry needs an \"entry\" name"},
        {R"({"entry": "isJavaWindow", "message": "close", "call": 0})", "\"deliver\": \"call\" counts from 1"},
        {R"({"entry": "isJavaWindow", "message": "close", "to": "other"})", "\"deliver\": \"to\" is \"main\" or \"info\""},
        {R"({"entry": "isJavaWindow", "message": "close", "mode": "sync"})",
         "\"deliver\": \"mode\" is \"send\" or \"post\""},
        {R"({"entry": "isJavaWindow", "message": "resize", "size": [1]})", "\"deliver\" size: expected [a, b]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deliver);
        EXPECT_EQ(b->simLoadFixtureText(fixtureWith(c.deliver).c_str()), 1);
        EXPECT_NE(lastError().find(c.error), std::string::npos) << lastError();
    }
}

// --- Fixture and call log chosen by the environment, in another process ---

TEST(SimEnvironment, FixtureAndCallLogFromTheEnvironment) {
    // Runs the probe in a process of its own for each case, because the variables have to be in
    // place when that process starts. The scratch folder holds one good fixture and one whose
    // "children" is no list.
    std::wstring dir = ts::makeScratchDir(L"sim-environment");
    ASSERT_TRUE(ts::writeFile(dir + L"\\env.json", R"({"windows": [{"root": {"name": "From Env"}}]})"));
    ASSERT_TRUE(ts::writeFile(dir + L"\\broken.json", R"({"windows": [{"root": {"children": 3}}]})"));
    std::wstring probe = ts::testDir() + L"\\sim_probe.exe";
    std::wstring dll = L"\"" + ts::simDir() + L"\\WINDOWSTESSEL-64.dll\"";
    std::wstring log = dir + L"\\calls.log";
    // A null `out` marks the cases where the load fails. Such a probe still exits with 0 and
    // reports the failure in its output, so the exit code does not tell them apart.
    struct Case {
        const char* what;
        std::vector<ts::EnvChange> env;
        const char* out;   // the probe's standard output (text mode), or null after a load error
        const char* err;   // the whole standard error, or the start of the load error
    } cases[] = {
        {"default fixture next to the DLL", {{L"HALVANE_SIM_FIXTURE", std::nullopt}},
         "root=Halvane Demo\r\nerror=\r\nlatency=0\r\n", ""},
        {"fixture named by the environment", {{L"HALVANE_SIM_FIXTURE", dir + L"\\env.json"}},
         "root=From Env\r\nerror=\r\nlatency=0\r\n", ""},
        {"empty variable: the default", {{L"HALVANE_SIM_FIXTURE", L""}},
         "root=Halvane Demo\r\nerror=\r\nlatency=0\r\n", ""},
        {"latency from the environment",
         {{L"HALVANE_SIM_FIXTURE", dir + L"\\env.json"}, {L"HALVANE_SIM_LATENCY_US", L"250"}},
         "root=From Env\r\nerror=\r\nlatency=250\r\n", ""},
        {"missing file", {{L"HALVANE_SIM_FIXTURE", dir + L"\\none.json"}}, nullptr,
         "simulator: cannot open fixture"},
        {"malformed file", {{L"HALVANE_SIM_FIXTURE", dir + L"\\broken.json"}}, nullptr,
         "simulator: \"children\": expected a list (in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ts::RunOptions options;
        // Changes apply in order: the case's own come last.
        options.env = {{L"HALVANE_SIM_CALL_LOG", std::nullopt}, {L"HALVANE_SIM_LATENCY_US", std::nullopt}};
        options.env.insert(options.env.end(), c.env.begin(), c.env.end());
        ts::RunResult r = ts::run(probe, dll, options);
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, 0u);
        if (c.out) {
            EXPECT_EQ(ts::visible(r.out), ts::visible(c.out));
            EXPECT_EQ(r.err, c.err);
        } else {
            EXPECT_EQ(r.out.substr(0, 13), "root=<none>\r\n");
            // rfind with position 0 matches at the start of the text only, so this is a test for a
            // prefix.
            EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
            // "simulator: " is 11 characters long. The 20 after it open the message itself, which
            // must also stand behind "error=" in the output: both channels report the same error.
            EXPECT_NE(r.out.find("error=" + r.err.substr(11, 20)), std::string::npos) << r.out;
        }
    }

    ts::RunOptions options;
    options.env = {{L"HALVANE_SIM_FIXTURE", dir + L"\\env.json"}, {L"HALVANE_SIM_CALL_LOG", log}};
    ts::RunResult r = ts::run(probe, dll, options);
    EXPECT_EQ(r.out, "root=From Env\r\nerror=\r\nlatency=0\r\n");
    // Read after the probe has ended, because the closing line with the counts is written when the
    // simulator is unloaded.
    auto text = ts::readFile(log);
    ASSERT_TRUE(text.has_value());
    std::string calls;
    for (char ch : *text) {
        if (ch != '\r')
            calls += ch;
    }
    // In a new process the first reference is 0x10001, so the whole log can be written out. The
    // machine is 1, the default for a window that names none.
    EXPECT_EQ(calls, "isJavaWindow(w1) = 1\n"
                     "getAccessibleContextFromHWND(w1) = 1 vm=1 ref=0x10001\n"
                     "getAccessibleContextInfo(1, 0x10001) = 1\n"
                     "releaseJavaObject(1, 0x10001)\n"
                     "simulator: unloaded with 0 references outstanding, 0 bad releases, 0 stale uses, "
                     "0 unknown uses\n");
}

// --- Exports of the three builds ---

// The entry names, in resolution order, as the runtime's bridge exports them.
const char* const kEntryNames[] = {
    "Windows_run", "setJavaShutdownFP", "setFocusGainedFP", "setFocusLostFP", "setCaretUpdateFP",
    "setMouseClickedFP", "setMouseEnteredFP", "setMouseExitedFP", "setMousePressedFP", "setMouseReleasedFP",
    "setMenuCanceledFP", "setMenuDeselectedFP", "setMenuSelectedFP", "setPopupMenuCanceledFP",
    "setPopupMenuWillBecomeInvisibleFP", "setPopupMenuWillBecomeVisibleFP", "setPropertyNameChangeFP",
    "setPropertyDescriptionChangeFP", "setPropertyStateChangeFP", "setPropertyValueChangeFP",
    "setPropertySelectionChangeFP", "setPropertyTextChangeFP", "setPropertyCaretChangeFP",
    "setPropertyVisibleDataChangeFP", "setPropertyChildChangeFP", "setPropertyActiveDescendentChangeFP",
    "setPropertyTableModelChangeFP", "releaseJavaObject", "getVersionInfo", "isJavaWindow", "isSameObject",
    "getAccessibleContextFromHWND", "getHWNDFromAccessibleContext", "getAccessibleContextAt",
    "getAccessibleContextWithFocus", "getAccessibleContextInfo", "getAccessibleChildFromContext",
    "getAccessibleParentFromContext", "getAccessibleTableInfo", "getAccessibleTableCellInfo",
    "getAccessibleTableRowHeader", "getAccessibleTableColumnHeader", "getAccessibleTableRowDescription",
    "getAccessibleTableColumnDescription", "getAccessibleTableRowSelectionCount", "isAccessibleTableRowSelected",
    "getAccessibleTableRowSelections", "getAccessibleTableColumnSelectionCount", "isAccessibleTableColumnSelected",
    "getAccessibleTableColumnSelections", "getAccessibleTableRow", "getAccessibleTableColumn",
    "getAccessibleTableIndex", "getAccessibleRelationSet", "getAccessibleHypertext", "activateAccessibleHyperlink",
    "getAccessibleHyperlinkCount", "getAccessibleHypertextExt", "getAccessibleHypertextLinkIndex",
    "getAccessibleHyperlink", "getAccessibleKeyBindings", "getAccessibleIcons", "getAccessibleActions",
    "doAccessibleActions", "getAccessibleTextInfo", "getAccessibleTextItems", "getAccessibleTextSelectionInfo",
    "getAccessibleTextAttributes", "getAccessibleTextRect", "getAccessibleTextLineBounds",
    "getAccessibleTextRange", "getCurrentAccessibleValueFromContext", "getMaximumAccessibleValueFromContext",
    "getMinimumAccessibleValueFromContext", "addAccessibleSelectionFromContext",
    "clearAccessibleSelectionFromContext", "getAccessibleSelectionFromContext",
    "getAccessibleSelectionCountFromContext", "isAccessibleChildSelectedFromContext",
    "removeAccessibleSelectionFromContext", "selectAllAccessibleSelectionFromContext", "setTextContents",
    "getParentWithRole", "getTopLevelObject", "getParentWithRoleElseRoot", "getObjectDepth",
    "getActiveDescendent", "getVirtualAccessibleName", "requestFocus", "selectTextRange",
    "getTextAttributesInRange", "getVisibleChildrenCount", "getVisibleChildren", "setCaretPosition",
    "getCaretLocation", "getEventsWaiting",
};
// Catches a lost comma as well as a lost name: two neighbouring literals would silently become one
// string, and the count would drop to 95.
static_assert(sizeof kEntryNames / sizeof kEntryNames[0] == 96, "96 entry names");

// The simulator's own entries, beside those of the bridge. The export test compares whole sets, so
// a new control function has to be listed here too.
const char* const kControlNames[] = {
    "simLoadFixture", "simLoadFixtureText", "simLastError", "simOutstandingReferences", "simReferencesIssued",
    "simBadReleases", "simStaleUses", "simUnknownUses", "simWindowsRunCount", "simCallCount",
    "simResetCounters", "simSetCallLog", "simFixtureTag", "simSetLatency", "simDropReleased", "simPlayEvents",
    "simEventCounter", "simStarted", "simForgetReleased",
};

// Export names of a DLL file, read from its export directory.
std::set<std::string> exportNames(const std::wstring& path) {
    std::set<std::string> names;
    // Maps the file without running its DllMain or loading what it imports, so reading the names
    // starts no simulator.
    HMODULE m = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    // The empty set cannot equal the expected names, so a file that does not load fails the
    // comparison.
    if (!m)
        return names;
    const unsigned char* base = reinterpret_cast<const unsigned char*>(m);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // The DLLs are 64-bit, so the 64-bit header layout is named outright. The export directory is
    // then found through the optional header.
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    // The directory holds offsets from the image base, and the names are one more step away: an
    // array of 32-bit offsets, each leading to a zero-terminated string. Entries exported by
    // ordinal alone do not appear in it.
    auto nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.insert(reinterpret_cast<const char*>(base + nameRvas[i]));
    // The names were copied into std::string above. Pointers into the image would be dead after
    // this.
    FreeLibrary(m);
    return names;
}

TEST(SimExports, EachBuildExportsExactlyItsNames) {
    // The two variants each leave out one entry, for callers that must cope with a bridge that
    // lacks it. Comparing sets for equality reports an export too many as well as one too few.
    struct Case {
        const wchar_t* path;   // below build/sim
        const char* missing;   // the one entry left out, or null
    } cases[] = {
        {L"\\WINDOWSTESSEL-64.dll", nullptr},
        {L"\\no-windows-run\\WINDOWSTESSEL-64.dll", "Windows_run"},
        {L"\\no-events-waiting\\WINDOWSTESSEL-64.dll", "getEventsWaiting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ts::narrow(c.path));
        std::set<std::string> expected(std::begin(kControlNames), std::end(kControlNames));
        for (const char* name : kEntryNames) {
            if (!c.missing || strcmp(name, c.missing) != 0)
                expected.insert(name);
        }
        EXPECT_EQ(exportNames(ts::simDir() + c.path), expected);
    }
}

// --- The sample application, seen from another process ---

struct SampleApp {
    // Owns the started process. The destructor ends it and closes both handles even when an
    // assertion leaves the test early, so no sample windows stay behind to be found by a later
    // run. With `started` false there are no handles to close.
    PROCESS_INFORMATION process = {};
    bool started = false;
    ~SampleApp() {
        if (started) {
            TerminateProcess(process.hProcess, 9);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
};

struct FoundWindows {
    // Filled by collectMarked in the order of enumeration, which the test compares as it stands.
    std::vector<std::pair<std::string, INT_PTR>> marked;   // class name, mark
};

// EnumChildWindows calls this for children at every depth, so nested windows need no recursion
// here. Windows without a mark are passed over, and returning TRUE keeps the enumeration going.
BOOL CALLBACK collectMarked(HWND w, LPARAM param) {
    auto found = reinterpret_cast<FoundWindows*>(param);
    INT_PTR mark = reinterpret_cast<INT_PTR>(GetPropA(w, "HalvaneSimWindow"));
    if (mark) {
        char cls[260] = {};
        // The array is zeroed and one unit larger than the size passed, so the text is terminated
        // even if the call fails.
        GetClassNameA(w, cls, 259);
        found->marked.emplace_back(cls, mark);
    }
    return TRUE;
}

TEST_F(SimTest, SampleApplicationOpensAndMarksNestedWindows) {
    // Depth first the numbers are IEFrame 1, Shell DocObject View 2, SunAwtCanvas 3 and
    // SunAwtFrame 4. The sample reads them from the file and the simulator here from the same
    // text, so both agree on numbers and tag.
    const char fixture[] = R"({"windows": [
        {"class": "IEFrame", "title": "Sim Browser Test", "children": [
            {"class": "Shell DocObject View", "children": [
                {"class": "SunAwtCanvas", "root": {"name": "Applet"}} ]} ]},
        {"class": "SunAwtFrame", "title": "Sim Frame Test", "root": {"name": "Frame"}} ]})";
    std::wstring dir = ts::makeScratchDir(L"sim-sample-app");
    std::wstring path = dir + L"\\fixture.json";
    ASSERT_TRUE(ts::writeFile(path, fixture));
    load(fixture);

    std::wstring commandLine = L"\"" + ts::simDir() + L"\\sample_java_app.exe\" \"" + path + L"\" --seconds 60";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    SampleApp app;
    // CreateProcessW may write to its command line, so it gets the string's own buffer and not a
    // constant pointer.
    app.started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                                 &app.process) != 0;
    ASSERT_TRUE(app.started);

    HWND browser = nullptr;
    // Up to 200 waits of 50 ms, about ten seconds, for the other process to open its first window.
    for (int i = 0; i < 200 && !browser; ++i) {
        browser = FindWindowA("IEFrame", "Sim Browser Test");
        if (!browser)
            Sleep(50);
    }
    ASSERT_NE(browser, nullptr);
    HWND frame = nullptr;
    for (int i = 0; i < 100; ++i) {
        frame = FindWindowA("SunAwtFrame", "Sim Frame Test");
        // A window can be found by its title before its mark is set, so this loop waits for the
        // property too.
        if (frame && GetPropA(frame, "HalvaneSimWindow"))
            break;
        Sleep(50);
    }
    ASSERT_NE(frame, nullptr);

    FoundWindows found;
    EnumChildWindows(browser, collectMarked, reinterpret_cast<LPARAM>(&found));
    std::vector<std::pair<std::string, INT_PTR>> expected = {{"Shell DocObject View", 2}, {"SunAwtCanvas", 3}};
    EXPECT_EQ(found.marked, expected);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(GetPropA(browser, "HalvaneSimWindow")), 1);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(GetPropA(frame, "HalvaneSimWindow")), 4);
    // The clock that components added later count from.
    DWORD created = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(GetPropA(frame, "HalvaneSimCreated")));
    // Unsigned difference, so it also holds when the tick count wraps. The limit of 20 seconds
    // only shows that the value is a recent time and not some other number.
    EXPECT_LT(GetTickCount() - created, 20000u);

    // The simulator in this process answers for the other process's windows.
    EXPECT_EQ(b->isJavaWindow(browser), 0);
    EXPECT_EQ(b->isJavaWindow(frame), 1);
    // FindWindowExA looks at direct children only, hence one call for each level.
    HWND canvas = FindWindowExA(FindWindowExA(browser, nullptr, "Shell DocObject View", nullptr), nullptr,
                                "SunAwtCanvas", nullptr);
    ASSERT_NE(canvas, nullptr);
    VmId vm = 0;
    ObjectRef ref = 0;
    ASSERT_EQ(b->getAccessibleContextFromHWND(canvas, &vm, &ref), 1);
    EXPECT_EQ(nameOf(vm, ref), L"Applet");
    EXPECT_EQ(b->getHWNDFromAccessibleContext(vm, ref), canvas);

    // The same windows, loaded from a fixture with other bytes, are not ours.
    std::string otherText = std::string(fixture) + "\n";
    load(otherText.c_str());
    EXPECT_EQ(b->isJavaWindow(frame), 0);
    load(fixture);

    // Posted, not sent, so the test does not depend on the other process answering. Closing this
    // one window must end the whole application.
    PostMessageA(frame, WM_CLOSE, 0, 0);
    // Well inside the 60 seconds given on the command line, so the end comes from the close and
    // not from the time limit.
    ASSERT_EQ(WaitForSingleObject(app.process.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(app.process.hProcess, &code);
    EXPECT_EQ(code, 0u);
}

TEST(SampleApp, EndsAfterItsSecondsAndRefusesABadFixture) {
    std::wstring dir = ts::makeScratchDir(L"sim-sample-limits");
    ASSERT_TRUE(ts::writeFile(dir + L"\\one.json", R"({"windows": [{"title": "Sim Timed"}]})"));
    ASSERT_TRUE(ts::writeFile(dir + L"\\bad.json", R"({"windows": [{"class": 5}]})"));
    std::wstring app = ts::simDir() + L"\\sample_java_app.exe";
    ts::RunOptions options;
    // Far above the one second asked for, so running into it means that the application did not
    // end by itself.
    options.timeoutMs = 30000;

    ts::RunResult timed = ts::run(app, L"\"" + dir + L"\\one.json\" --seconds 1", options);
    ASSERT_TRUE(timed.started);
    EXPECT_FALSE(timed.timedOut);
    EXPECT_EQ(timed.exitCode, 0u);
    // The number is that of the windows opened, one for this fixture.
    EXPECT_EQ(timed.out, "ready 1\n");

    ts::RunResult bad = ts::run(app, L"\"" + dir + L"\\bad.json\"", options);
    // A bad fixture ends the application with 2 and a message. Standard output stays empty, so
    // whoever waits for the "ready" line does not take the failed start for a good one.
    EXPECT_EQ(bad.exitCode, 2u);
    EXPECT_NE(bad.err.find("\"class\" must be a string of 1 to 255 characters"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out, "");
}

}  // namespace
