// Messages that reach the inspector while Follow Focus waits on the bridge:
// the simulator delivers a toggle, a refresh, a close, a destroy or Exit at
// every bridge call of a polling tick, of the release of what a follow mode
// held, and of the shutdown. Whatever arrives, no reference is given back
// twice or used after it went, the references held end equal to what the
// tree and tracking hold, and the title is plain once Follow Focus is off.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>

#include "highlight_window.h"
#include "inspector_fixture.h"
#include "inspector_main.h"
#include "inspector_tree.h"
#include "tracking.h"

namespace {

// 6 items; the focus moves from "Name" to "Save" in the tick under test.
const char kFollowStart[] = R"({"windows":[{"class":"SunAwtFrame","vm":5,"root":
    {"id":"frame","name":"Frame","role":"frame","children":[
        {"name":"Form","role":"panel","children":[
            {"id":"name","name":"Name","role":"text"},{"id":"save","name":"Save","role":"push button"}]},
        {"name":"Status","role":"label"},{"name":"Help","role":"push button"}]},
    "focus":["name","save"]}])";

enum Phase {
    kMovingTick,   // a tick that finds the focus moved
    kToggleOff,    // Follow Focus turned off: what it held goes back
    kExit,         // File > Exit and the shutdown after the loop
};

struct Message {
    const char* what;
    const char* deliver;   // the delivery's message or command, without its call
};

const Message kMessages[] = {
    {"toggle Follow Focus", R"("command":10302)"},
    {"toggle Follow Mouse", R"("command":10303)"},
    {"refresh", R"("message":"refresh")"},
    {"close", R"("message":"close")"},
    {"destroy", R"("message":"destroy")"},
    {"exit", R"("message":"exit")"},
};

class TrackReentry : public InspectorTest {
protected:
    void SetUp() override {
        ensureMainWindow();
        InspectorTest::SetUp();
    }
    void TearDown() override {
        settle();
        ensureMainWindow();
        if (gTrack.followFocus)
            SendMessageA(gInspector.mainWindow, WM_COMMAND, 10302, 0);
        InspectorTest::TearDown();
    }
    static void ensureMainWindow() {
        if (gInspector.mainWindow == nullptr) {
            ASSERT_NE(createMainWindow(gInspector.instance), nullptr);
        }
    }
    // Runs what is queued, as the message loop would; a quit is noted.
    void settle() {
        MSG message;
        for (int i = 0; i < 10000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (message.message == WM_QUIT) {
                quit = true;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    // Every bridge entry's calls since the process began.
    int totalCalls() {
        int total = 0;
#define BRIDGE_START(name) total += std::max(0, sim.callCount(#name));
#define BRIDGE_FN(result, name, params, args, notBound) total += std::max(0, sim.callCount(#name));
#define BRIDGE_PROC(name, params, args) total += std::max(0, sim.callCount(#name));
#include "bridge_entries.h"
#undef BRIDGE_START
#undef BRIDGE_FN
#undef BRIDGE_PROC
        return total;
    }
    // The Java window in front, the tree built, Follow Focus on and one
    // tick that selects "Name"; the bridge calls made since the load.
    int prepare(const std::string& deliver) {
        // The refresh asks about every top-level window: the outline's is
        // there in every run.
        highlightWindow();
        load(std::string(kFollowStart) + ",\"deliver\":[" + deliver + "]}");
        int atLoad = totalCalls();
        java = makeWindow("SunAwtFrame", 1);
        ShowWindow(java, SW_SHOWNOACTIVATE);
        SetForegroundWindow(java);
        SetPropA(java, "HalvaneSimFocus", reinterpret_cast<HANDLE>(1));
        SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
        SendMessageA(gInspector.mainWindow, WM_COMMAND, 10302, 0);
        pollOnce();
        return totalCalls() - atLoad;
    }
    void run(Phase phase) {
        SetPropA(java, "HalvaneSimFocus", reinterpret_cast<HANDLE>(2));
        switch (phase) {
        case kMovingTick:
            pollOnce();
            break;
        case kToggleOff:
            pollOnce();
            SendMessageA(gInspector.mainWindow, WM_COMMAND, 10302, 0);
            break;
        case kExit:
            pollOnce();
            SendMessageA(gInspector.mainWindow, WM_COMMAND, 10103, 0);
            break;
        }
        settle();
        // The loop has ended: what the inspector does then.
        if (quit)
            shutDownInspector();
    }
    // What the simulator has out against what the inspector holds.
    ::testing::AssertionResult referencesAccountedFor() {
        if (sim.staleUses() != 0 || sim.unknownUses() != 0 || sim.badReleases() != 0)
            return ::testing::AssertionFailure() << sim.staleUses() << " stale uses, " << sim.unknownUses()
                                                 << " unknown uses, " << sim.badReleases() << " bad releases";
        bool alive = gInspector.mainWindow != nullptr && !quit;
        int held = alive ? heldReferences() + trackingHeldReferences() : 0;
        if (sim.outstandingReferences() != held)
            return ::testing::AssertionFailure() << sim.outstandingReferences() << " references outstanding, "
                                                 << held << " held";
        if (!alive && trackingHeldReferences() != 0)
            return ::testing::AssertionFailure() << "tracking still holds " << trackingHeldReferences();
        if (alive && !gTrack.followFocus && !gTrack.followMouse) {
            char title[256] = "";
            GetWindowTextA(gInspector.mainWindow, title, sizeof title);
            if (std::string(title) != "arbolens")
                return ::testing::AssertionFailure() << "title \"" << title << "\" with Follow off";
        }
        return ::testing::AssertionSuccess();
    }
    // Back to the start: Follow off, the Java window gone, a fresh main
    // window when the case ended the inspector.
    void reset() {
        if (quit && gInspector.mainWindow != nullptr)
            DestroyWindow(gInspector.mainWindow);
        settle();
        quit = false;
        ensureMainWindow();
        if (gTrack.followFocus)
            SendMessageA(gInspector.mainWindow, WM_COMMAND, 10302, 0);
        if (gTrack.followMouse)
            SendMessageA(gInspector.mainWindow, WM_COMMAND, 10303, 0);
        for (HWND window : windows)
            DestroyWindow(window);
        windows.clear();
        refreshTree();
        ASSERT_EQ(sim.outstandingReferences(), 0);
    }

    HWND java = nullptr;
    bool quit = false;
};

TEST_F(TrackReentry, MessagesAtEveryCallOfATickAForgetAndTheShutdown) {
    ASSERT_FALSE(gTrack.followFocus);
    const Phase phases[] = {kMovingTick, kToggleOff, kExit};
    const char* const phaseNames[] = {"moving tick", "toggle off", "exit"};
    for (Phase phase : phases) {
        // A dry run counts the calls before the phase and in it.
        int before = prepare("");
        ASSERT_EQ(GetForegroundWindow(), java) << "the Java window is not in front";
        ASSERT_EQ(gInspector.selectedNode != nullptr ? std::string(gInspector.selectedNode->name) : "", "Name");
        int start = totalCalls();
        run(phase);
        int calls = totalCalls() - start;
        ASSERT_GT(calls, 0);
        EXPECT_TRUE(referencesAccountedFor()) << phaseNames[phase] << " without messages";
        reset();
        for (const Message& m : kMessages) {
            for (int call = 1; call <= calls; ++call) {
                SCOPED_TRACE(std::string(phaseNames[phase]) + ", " + m.what + " at call " + std::to_string(call) +
                             " of " + std::to_string(calls));
                std::string deliver =
                    std::string(R"({"entry":"any","call":)") + std::to_string(before + call) + "," + m.deliver + "}";
                ASSERT_EQ(prepare(deliver), before);
                run(phase);
                EXPECT_TRUE(referencesAccountedFor());
                EXPECT_FALSE(inspectorBusy());
                reset();
            }
        }
    }
}

}  // namespace
