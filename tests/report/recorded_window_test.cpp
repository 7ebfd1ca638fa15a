// The recording of a real Swing window (sim/recorder) loads in the
// simulator: the inspector's tree built from it has the window's components,
// and their reports carry what Swing said about them. Runs on the committed
// recording and, when the test run made one, on the fresh recording.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "bridge_binding.h"
#include "info_report.h"
#include "inspector_main.h"
#include "report_fixture.h"
#include "test_support.h"
#include "inspector_tree.h"

namespace {

// One tree item as read back. `node` points at the record kept for the tree and is valid until
// those records are freed.
struct Item {
    std::string label;
    int depth;
    const NodeRecord* node;
};

// Walks siblings in the loop and children by recursion, adding a parent before its children. The
// first root is therefore items[0] and its first child items[1]; a null `first` adds nothing and
// ends the recursion.
void readItems(HWND tree, HTREEITEM first, int depth, std::vector<Item>* items) {
    for (HTREEITEM item = first; item != nullptr; item = TreeView_GetNextSibling(tree, item)) {
        char label[1024] = "";
        TVITEMA query = {};
        // TVIF_PARAM brings back the item's lParam, which carries its NodeRecord.
        query.mask = TVIF_TEXT | TVIF_PARAM;
        query.hItem = item;
        query.pszText = label;
        query.cchTextMax = sizeof label;
        TreeView_GetItem(tree, &query);
        items->push_back({label, depth, reinterpret_cast<const NodeRecord*>(query.lParam)});
        readItems(tree, TreeView_GetChild(tree, item), depth + 1, items);
    }
}

// Compares the whole label, role included, which keeps "Notes: [label]" apart from "Notes:
// [text]". With equal labels the first in tree order wins. The result points into `items`, so it
// is valid no longer than that vector; null means no such item.
const Item* find(const std::vector<Item>& items, const std::string& label) {
    for (const Item& item : items) {
        if (item.label == label)
            return &item;
    }
    return nullptr;
}

struct Recording {
    const char* what;
    std::wstring path;
};

std::vector<Recording> recordings() {
    std::vector<Recording> found = {{"committed recording", ts::simDir() + L"\\fixtures\\recorded-window.json"}};
    std::wstring fresh = ts::testDir() + L"\\recorded\\recorded-window.json";
    // The committed recording gets no such check: if its file is absent, loading it fails the
    // test.
    if (ts::fileExists(fresh))
        found.push_back({"fresh recording", fresh});
    return found;
}

class RecordedWindowTest : public testing::Test {
protected:
    // Loads no fixture, because the test loads one per recording.
    void SetUp() override {
        ASSERT_NE(nullptr, rt::simulator());
        gInspector.instance = GetModuleHandleA(nullptr);
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        registerMainWindowClass(gInspector.instance);
        ASSERT_NE(nullptr, createMainWindow(gInspector.instance));
        // Has to exist before refreshTree, which looks for Java windows.
        javaWindow_ = rt::makeJavaWindow(1);
        ASSERT_NE(nullptr, javaWindow_);
    }
    void TearDown() override {
        freeAllRecords();
        if (gInspector.mainWindow != nullptr)
            DestroyWindow(gInspector.mainWindow);
        gInspector = {};
        gInspector.instance = GetModuleHandleA(nullptr);
        if (javaWindow_ != nullptr) {
            RemovePropA(javaWindow_, "HalvaneSimWindow");
            DestroyWindow(javaWindow_);
        }
    }
    HWND javaWindow_ = nullptr;
};

TEST_F(RecordedWindowTest, TreeAndReportsOfTheSwingWindow) {
    for (const Recording& recording : recordings()) {
        SCOPED_TRACE(recording.what);
        ASSERT_EQ(0, rt::simulator()->loadFixture(ts::narrow(recording.path).c_str())) << ts::narrow(recording.path);
        // Rebuilds the tree for this recording; the items read below hold pointers to its records,
        // so they are read anew in each pass.
        refreshTree();
        std::vector<Item> items;
        readItems(gInspector.treeView, TreeView_GetRoot(gInspector.treeView), 0, &items);
        // An ASSERT, as indexing an empty vector below would be undefined.
        ASSERT_FALSE(items.empty());
        EXPECT_EQ("Halvane Recorded Window [frame]", items[0].label);
        EXPECT_EQ(0, items[0].depth);
        ASSERT_GT(items.size(), 1u);
        // A component without a name: the label is the name, a space and the role in brackets, so
        // it begins with the space.
        EXPECT_EQ(" [root pane]", items[1].label);

        const char* const components[] = {
            "File [menu]",           "Open [menu item]",          "Save [menu item]", "OK [push button]",
            "Cancel [push button]",  "Remember settings [check box]", "Volume [slider]", "Notes: [label]",
            "Notes: [text]",         "Planets [table]",           "Planet [label]",   "Saturn [label]",
            "Colours [list]",        "Blue [label]",              "Library tree [tree]", "Novels [label]",
        };
        // EXPECT lets the loop go on, so one run lists each missing component.
        for (const char* label : components)
            EXPECT_NE(nullptr, find(items, label)) << label;

        // The leading CR LF ties a fragment to the start of a line and its exact indentation. The
        // end is open: more text may follow on the same line.
        const struct {
            const char* label;
            std::vector<std::string> lines;
        } reports[] = {
            {"Planets [table]",
             {"\r\n    Name:  Planets", "\r\n\r\nAccessibleTable info:", "\r\n    table row count:  4",
              "\r\n    table column count:  3", "\r\n    Name:  Jupiter", "\r\n    Column header column count:  3",
              "\r\n\r\nRow selection count:  1", "  \r\n  Row selections:  1", "\r\n    Name:  Ringed"}},
            {"Notes: [text]",
             {"\r\n\r\nAccessible Text information:", "\r\n    Selected text:  quick",
              "\r\n        Sentence:  The quick brown fox jumps over the lazy dog.",
              "\r\n    Caret at text index:  9"}},
            {"Notes: [label]", {"\r\n    Relation 0 key:  labelFor", "\r\n        Target 0 role:  text"}},
            {"Volume [slider]",
             {"\r\n    Role:  slider", "\r\n    Current Value:  40", "\r\n    Maximum Value:  100",
              "\r\n    Minimum Value:  0"}},
            {"OK [push button]",
             {"\r\n    Description:  Accepts the settings", "\r\n\r\nAccessibleKeyBinding info:",
              "\r\n    Key binding 0 character: O", "\r\n    Action 0 name: click"}},
            {"Colours [list]",
             {"\r\n\r\nAccessible Selection information:", "\r\n    Selection count:  1",
              "\r\n    Selection 0 name: Blue"}},
        };
        for (const auto& expected : reports) {
            SCOPED_TRACE(expected.label);
            const Item* item = find(items, expected.label);
            ASSERT_NE(nullptr, item);
            ASSERT_NE(nullptr, item->node);
            // Built straight from the item's vmId and context, without an information window.
            std::string text = rt::report(item->node->vmId, item->node->context, 200000);
            // Each search starts at the beginning of the report, so the order of the fragments is
            // not checked.
            for (const std::string& line : expected.lines)
                EXPECT_NE(std::string::npos, text.find(line)) << ts::visible(line) << "\nin\n" << ts::visible(text);
        }
    }
}

}  // namespace
