// Locating the focused component's item, in process: components whose index
// in parent is -1 or wrong (theirs or an ancestor's) are found by identity
// among their level's children, and a component among its own ancestors
// costs no more parent calls than the window's tree is deep, plus one.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "highlight_window.h"
#include "inspector_fixture.h"
#include "inspector_main.h"
#include "inspector_tree.h"
#include "tracking.h"

namespace {

// Three levels: Frame, then Form and Odd, then their children.
const char kOddIndexes[] = R"({"windows":[{"class":"SunAwtFrame","vm":5,"root":
    {"id":"frame","name":"Frame","role":"frame","children":[
        {"name":"Form","role":"panel","children":[
            {"id":"name","name":"Name","role":"text"},
            {"id":"save","name":"Save","role":"push button","indexInParent":-1},
            {"id":"wrong","name":"Wrong","role":"label","indexInParent":0},
            {"id":"loop","name":"Loop","role":"label","parent":"loop"}]},
        {"name":"Odd","role":"panel","indexInParent":7,"children":[
            {"id":"inner","name":"Inner","role":"text"}]}]},
    "focus":["name","save","wrong","loop","inner",
        {"id":"popup","name":"Popup","role":"popup menu","parent":"frame","indexInParent":5}]}]})";

const int kDeepestLevel = 3;

class TrackClimb : public InspectorTest {
protected:
    void TearDown() override {
        if (gTrack.followFocus)
            SendMessageA(gInspector.mainWindow, WM_COMMAND, 10302, 0);
        InspectorTest::TearDown();
    }
};

TEST_F(TrackClimb, OddIndexesAreFoundAndACycleCostsTheTreesDepth) {
    struct Case {
        int focus;            // entry of the focus list
        const char* name;     // of the item selected; "" for none
    };
    const Case cases[] = {
        {1, "Name"},
        {2, "Save"},    // index in parent -1
        {3, "Wrong"},   // says 0, is 2
        {4, ""},        // its own parent: never reaches the root
        {5, "Inner"},   // its parent says 7, is 1
        {6, ""},        // not in the tree
        {1, "Name"},
    };
    load(kOddIndexes);
    highlightWindow();
    HWND java = makeWindow("SunAwtFrame", 1);
    ShowWindow(java, SW_SHOWNOACTIVATE);
    SetForegroundWindow(java);
    ASSERT_EQ(GetForegroundWindow(), java);
    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10302, 0);
    ASSERT_TRUE(gTrack.followFocus);
    for (const Case& c : cases) {
        SCOPED_TRACE("focus entry " + std::to_string(c.focus));
        SetPropA(java, "HalvaneSimFocus", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(c.focus)));
        int before = sim.callCount("getAccessibleParentFromContext");
        pollOnce();
        int climbed = sim.callCount("getAccessibleParentFromContext") - before;
        EXPECT_GE(climbed, 1);
        EXPECT_LE(climbed, kDeepestLevel + 1);
        std::string selected = gInspector.selectedNode != nullptr ? gInspector.selectedNode->name : "";
        EXPECT_EQ(selected, c.name);
        char title[256] = "";
        GetWindowTextA(gInspector.mainWindow, title, sizeof title);
        EXPECT_EQ(std::string(title), c.name[0] != '\0' ? "arbolens" : kNotInTreeTitle);
        EXPECT_EQ(sim.staleUses(), 0);
        EXPECT_EQ(sim.badReleases(), 0);
        EXPECT_EQ(sim.outstandingReferences(), heldReferences() + trackingHeldReferences());
    }
}

}  // namespace
