// In-process fixture for the inspector's window tests: the real main window
// of class "arbolens" (hidden) with its tree view, the bridge simulator bound
// through bindBridge, and Java windows made in this process and marked for
// the simulator.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "sim_access.h"
#include "tree_reader.h"
#include "inspector_tree.h"

class InspectorTest : public ::testing::Test {
public:
    // The inspector's own list of items (what Find and Save Tree As read)
    // against the tree view: "" when each item is there in the same order,
    // with its handle, record, level and label; else the first difference.
    static std::string itemListMismatch(const std::vector<TreeItemInfo>& shown);

protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Loads a fixture; fails the test when the simulator rejects it.
    void load(const std::string& json);
    // A window of the given class (registered here on first use), marked as
    // fixture window `number` unless 0, top-level unless a parent is given.
    HWND makeWindow(const char* className, int number, HWND parent = nullptr);

    std::vector<TreeItemInfo> items();
    std::string tree();
    // Labels of the root items, one per line.
    std::string roots();
    // Every item's record against its place in the tree: parent item,
    // parent record, window, and a record on every item but the cut marks;
    // and the inspector's list of items against the tree view.
    ::testing::AssertionResult recordsMatchTree();
    // References the current tree's records hold (nonzero contexts).
    int heldReferences();

    static SimControl sim;
    std::vector<HWND> windows;
};
