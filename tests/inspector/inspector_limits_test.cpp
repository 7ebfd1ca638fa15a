// Hierarchies no real window has: a chain 10,000 levels deep, components
// among their own descendants, in a long chain and in a wide branch. The
// walk runs on a thread with arbolens's own 640 KB stack reserve.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "inspector_fixture.h"
#include "inspector_main.h"
#include "inspector_tree.h"

namespace {

const SIZE_T kInspectorStack = 655360;

// Runs `work` on a new thread whose stack reserve is arbolens's, with a main
// window and tree view of that thread's own (windows belong to the thread
// that made them). The test's own main window is put back afterwards.
void onInspectorStack(const std::function<void()>& work) {
    struct Job {
        const std::function<void()>* work;
    } job = {&work};
    InspectorState saved = gInspector;
    HANDLE thread = CreateThread(
        nullptr, kInspectorStack,
        [](void* parameter) -> DWORD {
            Job* j = static_cast<Job*>(parameter);
            HWND mainWindow = createMainWindow(gInspector.instance);
            if (mainWindow == nullptr)
                return 1;
            (*j->work)();
            DestroyWindow(mainWindow);
            return 0;
        },
        &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 600000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    gInspector = saved;
    EXPECT_EQ(code, 0u) << "the thread ended abnormally (stack overflow?)";
}

struct Shape {
    size_t count = 0;
    int depth = -1;
    std::string deepest;  // label of the first item at the deepest level
    std::string last;     // label of the last item in display order
    std::string roots;
    int cutItems = 0;     // items without a record
    int held = 0;         // references held by records
    int outstanding = -1; // references the simulator counts as handed out
    std::string listMismatch;   // the inspector's list of items against the tree view
};

Shape shapeOf(const std::vector<TreeItemInfo>& all, int outstanding) {
    Shape shape;
    shape.count = all.size();
    shape.depth = maxDepth(all);
    shape.outstanding = outstanding;
    shape.listMismatch = InspectorTest::itemListMismatch(all);
    for (const TreeItemInfo& info : all) {
        if (info.depth == shape.depth && shape.deepest.empty())
            shape.deepest = info.label;
        if (info.depth == 0)
            shape.roots += info.label + "\n";
        const NodeRecord* record = reinterpret_cast<const NodeRecord*>(info.param);
        if (record == nullptr)
            ++shape.cutItems;
        else if (record->context != 0)
            ++shape.held;
    }
    if (!all.empty())
        shape.last = all.back().label;
    return shape;
}

using WalkLimits = InspectorTest;

TEST_F(WalkLimits, ChainTenThousandLevelsDeepIsWalkedWhole) {
    load(R"({"windows":[{"root":{"generate":{"shape":"chain","depth":10000,"name":"Level"}}}]})");
    makeWindow("SunAwtFrame", 1);
    Shape first, second;
    onInspectorStack([&] {
        refreshTree();
        first = shapeOf(items(), sim.outstandingReferences());
        // A second refresh deletes the deep tree on this stack too.
        refreshTree();
        second = shapeOf(items(), sim.outstandingReferences());
        clearTree(gInspector.treeView);
    });
    for (const Shape& s : {first, second}) {
        EXPECT_EQ(s.count, 10000u);
        EXPECT_EQ(s.depth, 9999);
        EXPECT_EQ(s.deepest, "Level 9999 [panel]");
        EXPECT_EQ(s.roots, "Level 0 [panel]\n");
        EXPECT_EQ(s.cutItems, 0);
        EXPECT_EQ(s.outstanding, 10000);
        EXPECT_EQ(s.listMismatch, "");
    }
}

TEST_F(WalkLimits, EndlessChainIsCutAtTheDepthLimitAndOtherWindowsStillShow) {
    load(R"({"windows":[{"root":{"generate":{"shape":"cycle","length":3,"name":"Loop"}}},
                        {"root":{"name":"Other","children":[{"name":"Child"}]}}]})");
    makeWindow("SunAwtFrame", 1);
    makeWindow("SunAwtFrame", 2);
    Shape shape;
    onInspectorStack([&] {
        refreshTree();
        shape = shapeOf(items(), sim.outstandingReferences());
        clearTree(gInspector.treeView);
    });
    // 20000 levels of the loop, one item saying why it ends, and Other.
    EXPECT_EQ(shape.count, 20000u + 1 + 2);
    EXPECT_EQ(shape.depth, 20000);
    EXPECT_EQ(shape.deepest, "(not shown: the hierarchy is deeper than 20000 levels here)");
    EXPECT_EQ(shape.cutItems, 1);
    EXPECT_TRUE(shape.roots == "Loop 0 [panel]\nOther [panel]\n" || shape.roots == "Other [panel]\nLoop 0 [panel]\n")
        << shape.roots;
    EXPECT_EQ(shape.held, 20002);
    EXPECT_EQ(shape.outstanding, shape.held);
    EXPECT_EQ(shape.listMismatch, "");
}

TEST_F(WalkLimits, WideCycleStopsAtTheItemLimitWithOneItemSayingWhy) {
    load(R"({"windows":[{"root":{"id":"r","name":"Self","children":[{"ref":"r"},{"ref":"r"},{"ref":"r"}]}}]})");
    makeWindow("SunAwtFrame", 1);
    Shape shape;
    bool answered = false;
    onInspectorStack([&] {
        refreshTree();
        shape = shapeOf(items(), sim.outstandingReferences());
        // Still responsive: the window answers at once after the refresh.
        DWORD_PTR result = 0;
        answered = SendMessageTimeoutA(gInspector.mainWindow, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
        clearTree(gInspector.treeView);
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(shape.count, 200000u);
    EXPECT_EQ(shape.last, "(not shown: the tree has reached its limit of 200000 items)");
    EXPECT_EQ(shape.deepest, "(not shown: the hierarchy is deeper than 20000 levels here)");
    EXPECT_EQ(shape.roots, "Self [panel]\n");
    // Every node at the depth limit shows its own cut; the item limit one.
    EXPECT_GT(shape.cutItems, 1);
    EXPECT_EQ(shape.held + shape.cutItems, 200000);
    EXPECT_EQ(shape.outstanding, shape.held);
    EXPECT_EQ(shape.listMismatch, "");
}

}  // namespace
