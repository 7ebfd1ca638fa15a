// Find's search over the labels and the bytes that Save Tree As writes, as
// plain functions; the file replaced whole or not at all, with a real tree
// view of this process.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "tree_find.h"
#include "tree_save.h"

namespace {

unsigned char exact(unsigned char c) {
    return c;
}

const std::vector<std::string> kLabels = {
    "Main Frame [frame]",        // 0
    "OK [push button]",          // 1
    "Cancel [push button]",      // 2
    "Caf\xe9 menu [menu]",       // 3  (cp1252 e acute)
    "ok box [check box]",        // 4
    "CAF\xc9 [label]",           // 5  (cp1252 E acute)
};

struct FindCase {
    const char* text;
    int from;
    bool down;
    bool matchCase;
    int found;
};

TEST(FindLabel, DirectionsCaseAndNoWrap) {
    const FindCase cases[] = {
        {"push", -1, true, false, 1},
        {"push", 1, true, false, 2},
        {"push", 2, true, false, -1},      // no wrap
        {"push", 2, false, false, 1},
        {"push", 1, false, false, -1},
        {"push", -1, false, false, 2},     // up from the end
        {"OK", -1, true, true, 1},
        {"OK", 1, true, true, -1},
        {"OK", 1, true, false, 4},
        {"ok", -1, true, true, 4},
        {"caf\xe9", -1, true, false, 3},
        {"caf\xe9", 3, true, false, 5},    // the code page's own case
        {"caf\xe9", 3, true, true, -1},
        {"[frame]", 5, false, true, 0},
        {"", 0, true, false, 1},           // an empty text is in every label
        {"nowhere", -1, true, false, -1},
        {"push", 99, true, false, 1},      // a position outside the list starts over
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.from) + (c.down ? " down" : " up") +
                     (c.matchCase ? " case" : ""));
        EXPECT_EQ(findLabel(kLabels, c.from, c.text, c.down, c.matchCase ? exact : foldAnsiCase), c.found);
    }
    EXPECT_EQ(findLabel({}, -1, "x", true, exact), -1);
    EXPECT_EQ(findLabel({}, -1, "x", false, exact), -1);
}

TEST(FindLabel, ContainsAtEveryPlace) {
    EXPECT_TRUE(labelContains("abc", "abc", exact));
    EXPECT_TRUE(labelContains("abc", "c", exact));
    EXPECT_TRUE(labelContains("aab", "ab", exact));
    EXPECT_FALSE(labelContains("ab", "abc", exact));
    EXPECT_FALSE(labelContains("", "a", exact));
    EXPECT_TRUE(labelContains("", "", exact));
}

TEST(SaveText, TwoSpacesPerLevelAndCrLf) {
    std::vector<TreeLine> lines = {
        {nullptr, 0, "Main Frame [frame]"}, {nullptr, 1, "OK [push button]"}, {nullptr, 2, "100% [label]"},
        {nullptr, 1, " [panel]"},           {nullptr, 0, "Second [frame]"},
    };
    EXPECT_EQ(treeSaveText(lines),
              "Main Frame [frame]\r\n"
              "  OK [push button]\r\n"
              "    100% [label]\r\n"
              "   [panel]\r\n"
              "Second [frame]\r\n");
    EXPECT_EQ(treeSaveText({}), "");
}

// A tree view of this process, hidden, with a root and a child.
struct SmallTree {
    HWND parent = nullptr;
    HWND tree = nullptr;
    SmallTree() {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD, 0, 0, 100, 100, parent, nullptr, nullptr, nullptr);
        HTREEITEM root = insert(TVI_ROOT, "Root [frame]");
        insert(root, "Child [label]");
    }
    ~SmallTree() { DestroyWindow(parent); }
    HTREEITEM insert(HTREEITEM under, const char* label) {
        TVINSERTSTRUCTA item = {};
        item.hParent = under;
        item.hInsertAfter = TVI_LAST;
        item.item.mask = TVIF_TEXT;
        item.item.pszText = const_cast<char*>(label);
        return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    }
};

TEST(SaveFile, ReplacesWholeOrLeavesThePreviousFile) {
    SmallTree small;
    ASSERT_NE(small.tree, nullptr);
    std::wstring dir = ts::makeScratchDir(L"save-tree");
    std::string path = ts::narrow(dir) + "\\tree.txt";
    const std::string expected = "Root [frame]\r\n  Child [label]\r\n";

    ASSERT_TRUE(ts::writeFile(ts::widen(path), "an older, longer file\r\nwith two lines\r\n"));
    EXPECT_EQ(saveTreeToFile(small.tree, path.c_str()), 0u);
    EXPECT_EQ(ts::readFile(ts::widen(path)).value_or("<none>"), expected);
    EXPECT_FALSE(ts::fileExists(ts::widen(path + ".saving")));

    // A folder that does not exist: an error, nothing written.
    std::string missing = ts::narrow(dir) + "\\no such folder\\tree.txt";
    EXPECT_EQ(saveTreeToFile(small.tree, missing.c_str()), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    // The file held open without sharing: the save fails and the file keeps
    // its bytes; no temporary is left behind.
    small.insert(TVI_ROOT, "Another [frame]");
    HANDLE held = CreateFileW(ts::widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_NE(saveTreeToFile(small.tree, path.c_str()), 0u);
    CloseHandle(held);
    EXPECT_EQ(ts::readFile(ts::widen(path)).value_or("<none>"), expected);
    EXPECT_FALSE(ts::fileExists(ts::widen(path + ".saving")));
    EXPECT_EQ(saveTreeToFile(small.tree, path.c_str()), 0u);
    EXPECT_EQ(ts::readFile(ts::widen(path)).value_or("<none>"), expected + "Another [frame]\r\n");
    EXPECT_EQ(saveTreeToFile(small.tree, ""), static_cast<DWORD>(ERROR_INVALID_NAME));
}

}  // namespace
