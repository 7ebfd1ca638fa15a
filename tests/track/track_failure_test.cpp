// An allocation that fails in the middle of a job, in process: the Nth
// allocation from the command on throws (the allocation-failure hook), for
// every N until the job makes fewer than N. Either the job copes (a tree
// cut short) or it is abandoned: the window procedure's boundary says so in
// one message box, the busy guard is back at rest, every reference is held
// by a record or by tracking or given back, and the next command works.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>

#include "allocation_hook.h"
#include "failure.h"
#include "highlight_window.h"
#include "inspector_fixture.h"
#include "inspector_main.h"
#include "inspector_tree.h"
#include "tracking.h"

namespace {

const char kFixture[] = R"({"windows":[{"class":"SunAwtFrame","vm":5,"root":
    {"id":"frame","name":"Frame","role":"frame","children":[
        {"name":"Form","role":"panel","children":[
            {"id":"name","name":"Name","role":"text"},{"id":"save","name":"Save","role":"push button"}]},
        {"name":"List","role":"list","children":[{"generate":{"shape":"wide","width":10,"name":"Entry"}}]}]},
    "focus":["name","save"]}]})";

// The boxes the boundary opened, closed from a timer of the thread (its
// modal loop runs it) and their texts kept; fixed storage, since the
// timer runs while an allocation is set to fail.
char gBoxTexts[4][512];
int gBoxCount = 0;

BOOL CALLBACK closeBox(HWND window, LPARAM) {
    char className[32] = "";
    GetClassNameA(window, className, sizeof className);
    char title[64] = "";
    GetWindowTextA(window, title, sizeof title);
    if (strcmp(className, "#32770") == 0 && strcmp(title, "arbolens") == 0 && IsWindowVisible(window)) {
        if (gBoxCount < 4)
            GetDlgItemTextA(window, 0xFFFF, gBoxTexts[gBoxCount], sizeof gBoxTexts[0]);
        ++gBoxCount;
        PostMessageA(window, WM_COMMAND, IDOK, 0);
    }
    return TRUE;
}

void CALLBACK closeBoxes(HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), closeBox, 0);
}

class TrackFailure : public InspectorTest {
protected:
    void SetUp() override {
        InspectorTest::SetUp();
        timer = SetTimer(nullptr, 0, 30, closeBoxes);
        gBoxCount = 0;
    }
    void TearDown() override {
        failAllocationAfter(0);
        KillTimer(nullptr, timer);
        if (gTrack.followFocus)
            SendMessageA(gInspector.mainWindow, WM_COMMAND, 10302, 0);
        InspectorTest::TearDown();
    }
    ::testing::AssertionResult settled() {
        if (inspectorBusy())
            return ::testing::AssertionFailure() << "still busy";
        if (sim.staleUses() != 0 || sim.badReleases() != 0 || sim.unknownUses() != 0)
            return ::testing::AssertionFailure() << sim.staleUses() << " stale uses, " << sim.badReleases()
                                                 << " bad releases, " << sim.unknownUses() << " unknown uses";
        int held = trackingHeldReferences();
        for (int i = 0; i < liveRecordCount(); ++i)
            held += recordAt(treeRecords(), i)->context != 0;
        if (sim.outstandingReferences() != held)
            return ::testing::AssertionFailure() << sim.outstandingReferences() << " references out, " << held
                                                 << " held";
        if (gBoxCount > 1)
            return ::testing::AssertionFailure() << gBoxCount << " boxes for one failure";
        if (gBoxCount == 1 && strcmp(gBoxTexts[0], kOutOfMemoryText) != 0)
            return ::testing::AssertionFailure() << "the box says \"" << gBoxTexts[0] << "\"";
        return ::testing::AssertionSuccess();
    }
    UINT_PTR timer = 0;
};

TEST_F(TrackFailure, AnAllocationFailingAnywhereInARefreshOrATickAbandonsItCleanly) {
    struct Job {
        const char* what;
        int command;   // 0: a polling tick
    };
    const Job jobs[] = {{"refresh", 10101}, {"tick", 0}};
    load(kFixture);
    highlightWindow();
    HWND java = makeWindow("SunAwtFrame", 1);
    ShowWindow(java, SW_SHOWNOACTIVATE);
    SetForegroundWindow(java);
    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
    size_t wholeTree = items().size();
    ASSERT_GT(wholeTree, 10u);
    for (const Job& job : jobs) {
        int failures = 0;
        int n = 1;
        for (; n <= 5000; ++n) {
            SCOPED_TRACE(std::string(job.what) + ", allocation " + std::to_string(n));
            SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
            if (job.command == 0) {
                if (!gTrack.followFocus)
                    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10302, 0);
                // A box took the foreground. The focus moves, so that the
                // tick climbs and selects.
                SetForegroundWindow(java);
                SetPropA(java, "HalvaneSimFocus", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(1 + n % 2)));
            }
            gBoxCount = 0;
            failAllocationAfter(n);
            if (job.command != 0)
                SendMessageA(gInspector.mainWindow, WM_COMMAND, static_cast<WPARAM>(job.command), 0);
            else
                SendMessageA(gInspector.mainWindow, WM_TIMER, kPollTimer, 0);
            bool reached = !allocationFailurePending();
            failAllocationAfter(0);
            ASSERT_TRUE(settled());
            if (!reached)
                break;
            failures += gBoxCount;
        }
        SCOPED_TRACE(job.what);
        EXPECT_GT(failures, 0) << "no failure reached the boundary";
        EXPECT_LT(n, 5000) << "the job never got through";
        // The next one works.
        SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
        EXPECT_EQ(items().size(), wholeTree);
        EXPECT_TRUE(settled());
    }
}

}  // namespace
