/*
 * Runs the inspector in the test process and checks its tree against its own bookkeeping. The main
 * window and the simulator binding are set up once and shared through gInspector and sim, while
 * the Java windows belong to a single test. A test loads a fixture, makes marked windows, calls
 * refreshTree and then reads the tree view through items(), on which the text, root and record
 * checks are built. TearDown destroys the windows before a last refresh, and only then are the
 * simulator's counters compared with zero.
 */
#include "inspector_fixture.h"

#include <commctrl.h>
#include <string.h>

#include "bridge_binding.h"
#include "inspector_main.h"
#include "tree_items.h"

SimControl InspectorTest::sim = {};

namespace {

// Leaves every message to the default handling, so a test window shows no behaviour of its own
// whatever class name it carries.
LRESULT CALLBACK plainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

void ensureClass(const char* className) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = plainWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassExA(&windowClass);  // fails harmlessly when it exists
}

}  // namespace

void InspectorTest::SetUpTestSuite() {
    // GoogleTest calls this once per suite, and suites under an alias such as WalkLimits share
    // this class. The window left by the first call makes later calls return here.
    if (gInspector.mainWindow != nullptr)
        return;
    putSimulatorOnPath();
    gInspector.instance = GetModuleHandleA(nullptr);
    ASSERT_EQ(registerMainWindowClass(gInspector.instance), 0);
    ASSERT_NE(createMainWindow(gInspector.instance), nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    ASSERT_EQ(bindBridge(), 1);
    ASSERT_TRUE(loadSimControl(bridgeLibrary, &sim));
    // Like the real bridge, the simulator knows no Java window until this
    // thread has taken its start-up message.
    ASSERT_TRUE(pumpUntilStarted(&sim, 10000));
}

// A fatal failure here keeps the test body from running, so no test works on a missing tree view
// or an unbound bridge.
void InspectorTest::SetUp() {
    ASSERT_NE(gInspector.treeView, nullptr);
    ASSERT_EQ(bridgeBound, 1);
}

void InspectorTest::TearDown() {
    for (HWND window : windows)
        DestroyWindow(window);
    windows.clear();
    // With no Java window left, a refresh gives every reference back while
    // this fixture is still loaded.
    refreshTree();
    // EXPECT rather than ASSERT, so that one run reports all three counters even when the first is
    // wrong.
    EXPECT_EQ(sim.outstandingReferences(), 0);
    EXPECT_EQ(sim.badReleases(), 0);
    EXPECT_EQ(sim.staleUses(), 0);
}

void InspectorTest::load(const std::string& json) {
    std::string error;
    ASSERT_TRUE(loadFixture(&sim, json, &error)) << error;
}

HWND InspectorTest::makeWindow(const char* className, int number, HWND parent) {
    ensureClass(className);
    DWORD style = parent != nullptr ? WS_CHILD | WS_VISIBLE : WS_POPUP;
    HWND window = CreateWindowExA(0, className, "", style, 0, 0, 50, 50, parent, nullptr, GetModuleHandleA(nullptr),
                                  nullptr);
    // ASSERT macros need a function returning void, so this one can only record the failure and go
    // on.
    EXPECT_NE(window, nullptr);
    if (number != 0)
        markSimWindow(window, number);
    // A child is left out of the list because Windows destroys it along with its parent.
    if (parent == nullptr)
        windows.push_back(window);
    return window;
}

std::vector<TreeItemInfo> InspectorTest::items() {
    std::vector<TreeItemInfo> result;
    EXPECT_TRUE(readTree(gInspector.treeView, &result));
    return result;
}

std::string InspectorTest::tree() {
    return treeText(items());
}

std::string InspectorTest::roots() {
    std::string text;
    for (const TreeItemInfo& info : items()) {
        if (info.depth == 0)
            text += info.label + "\n";
    }
    return text;
}

std::string InspectorTest::itemListMismatch(const std::vector<TreeItemInfo>& shown) {
    const TreeItems* list = shownTreeItems();
    // Equal counts come first, since the loop uses one index for both lists. Three listed against
    // four shown gives "3 items listed, 4 shown".
    if (treeItemCount(list) != shown.size())
        return std::to_string(treeItemCount(list)) + " items listed, " + std::to_string(shown.size()) + " shown";
    for (size_t i = 0; i < shown.size(); ++i) {
        const TreeItem& entry = list->items[i];
        size_t length = 0;
        const char* label = treeItemLabel(list, i, &length);
        if (entry.item != shown[i].item || reinterpret_cast<LPARAM>(entry.record) != shown[i].param ||
            entry.depth != shown[i].depth || std::string(label, length) != shown[i].label)
            return "item " + std::to_string(i) + ": listed \"" + std::string(label, length) + "\" at level " +
                   std::to_string(entry.depth) + ", shown \"" + shown[i].label + "\" at level " +
                   std::to_string(shown[i].depth);
    }
    return "";
}

::testing::AssertionResult InspectorTest::recordsMatchTree() {
    // One snapshot serves all the checks below, so handles and indexes stay comparable.
    std::vector<TreeItemInfo> all = items();
    std::string mismatch = itemListMismatch(all);
    if (!mismatch.empty())
        return ::testing::AssertionFailure() << "the list of items: " << mismatch;
    int withRecord = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const TreeItemInfo& info = all[i];
        const NodeRecord* record = reinterpret_cast<const NodeRecord*>(info.param);
        if (record == nullptr) {
            // Only the three cut marks may lack a record; they stand for nodes that were not
            // added.
            if (strcmp(info.label.c_str(), kDepthCutLabel) != 0 && strcmp(info.label.c_str(), kItemCutLabel) != 0 &&
                strcmp(info.label.c_str(), kMemoryCutLabel) != 0)
                return ::testing::AssertionFailure() << "no record on item " << i << " \"" << info.label << "\"";
            continue;
        }
        ++withRecord;
        const NodeRecord* parentRecord = nullptr;
        // Searches backwards, as a parent is listed ahead of its children. For i = 2 it tries 1,
        // then 0; for i = 0 the body never runs. A root finds no match and keeps a null parent
        // record.
        for (size_t j = i; j-- > 0;) {
            if (all[j].item == info.parent) {
                parentRecord = reinterpret_cast<const NodeRecord*>(all[j].param);
                break;
            }
        }
        HTREEITEM expectedParentItem = info.parent != nullptr ? info.parent : TVI_ROOT;
        if (record->parentItem != expectedParentItem)
            return ::testing::AssertionFailure() << "parent item of \"" << info.label << "\"";
        if (record->parent != parentRecord)
            return ::testing::AssertionFailure() << "parent record of \"" << info.label << "\"";
        if (parentRecord != nullptr && record->window != parentRecord->window)
            return ::testing::AssertionFailure() << "window of \"" << info.label << "\"";
        if (record->window == nullptr || GetPropA(record->window, "HalvaneSimWindow") == nullptr)
            return ::testing::AssertionFailure() << "\"" << info.label << "\" names no Java window";
    }
    // Catches records that outlived their items: five live records with four on show fail here,
    // though each shown item passed.
    if (withRecord != liveRecordCount())
        return ::testing::AssertionFailure() << withRecord << " items with records, " << liveRecordCount()
                                             << " records live";
    return ::testing::AssertionSuccess();
}

int InspectorTest::heldReferences() {
    int count = 0;
    for (const TreeItemInfo& info : items()) {
        const NodeRecord* record = reinterpret_cast<const NodeRecord*>(info.param);
        if (record != nullptr && record->context != 0)
            ++count;
    }
    return count;
}
