// Find's search over the inspector's list of items and the lines and file
// that Save Tree As writes, as plain functions: per-character matching in
// single- and double-byte code pages, the line format at and past the
// indentation cap, escapes, and the file replaced whole or not at all.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"
#include "tree_find.h"
#include "tree_items.h"
#include "tree_save.h"

namespace {

struct Line {
    int depth;
    std::string label;
};

// The list as the walk would fill it; the handles are stand-ins.
TreeItems itemsOf(const std::vector<Line>& lines) {
    TreeItems items;
    for (size_t i = 0; i < lines.size(); ++i) {
        HTREEITEM handle = reinterpret_cast<HTREEITEM>(static_cast<INT_PTR>(0x1000 + i));
        EXPECT_TRUE(appendTreeItem(&items, handle, nullptr, lines[i].depth, lines[i].label.c_str()));
    }
    return items;
}

TreeItems itemsOf(const std::vector<std::string>& labels) {
    std::vector<Line> lines;
    for (const std::string& label : labels)
        lines.push_back({0, label});
    return itemsOf(lines);
}

int find(const TreeItems& items, int from, const std::string& text, bool down, bool matchCase,
         unsigned codePage = 1252) {
    FindPattern pattern;
    makeFindPattern(text.data(), text.size(), matchCase, codePage, &pattern);
    return findTreeItem(&items, from, down, &pattern);
}

bool contains(const std::string& label, const std::string& text, bool matchCase, unsigned codePage) {
    FindPattern pattern;
    makeFindPattern(text.data(), text.size(), matchCase, codePage, &pattern);
    std::wstring scratch;
    return labelMatches(&pattern, label.data(), label.size(), &scratch);
}

const std::vector<std::string> kLabels = {
    "Main Frame [frame]",        // 0
    "OK [push button]",          // 1
    "Cancel [push button]",      // 2
    "Caf\xe9 menu [menu]",       // 3  (cp1252 e acute)
    "ok box [check box]",        // 4
    "CAF\xc9 [label]",           // 5  (cp1252 E acute)
};

TEST(FindItem, DirectionsCaseAndNoWrap) {
    const TreeItems items = itemsOf(kLabels);
    struct Case {
        const char* text;
        int from;
        bool down;
        bool matchCase;
        int found;
    } cases[] = {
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
        {"\xe9 menu", -1, true, false, 3},
        {"[frame]", 5, false, true, 0},
        {"", 0, true, false, 1},           // an empty text is in every label
        {"nowhere", -1, true, false, -1},
        {"push", 99, true, false, 1},      // a position outside the list starts over
        {"push", -7, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.from) + (c.down ? " down" : " up") +
                     (c.matchCase ? " case" : ""));
        EXPECT_EQ(find(items, c.from, c.text, c.down, c.matchCase), c.found);
    }
    const TreeItems none;
    EXPECT_EQ(find(none, -1, "x", true, false), -1);
    EXPECT_EQ(find(none, -1, "x", false, true), -1);
    EXPECT_EQ(treeItemIndex(&items, reinterpret_cast<HTREEITEM>(static_cast<INT_PTR>(0x1003))), 3);
    EXPECT_EQ(treeItemIndex(&items, nullptr), -1);
    EXPECT_EQ(treeItemIndex(&items, reinterpret_cast<HTREEITEM>(static_cast<INT_PTR>(0x999))), -1);
}

// Code page 932: a double-byte character's trail byte may be an ASCII
// letter or a backslash, and its lead byte may look like a 1252 capital.
// Only whole characters match, and case folds per character.
TEST(FindItem, ComparesWholeCharactersOfDoubleByteCodePages) {
    const char kKatakanaA[] = "\x83\x41";      // trail byte 'A'
    const char kKatakanaSo[] = "\x83\x5c";     // trail byte '\'
    const char kSmallYa[] = "\x83\x83";        // lead and trail both 0x83
    const char kFullA[] = "\x82\x60";          // FULLWIDTH LATIN CAPITAL LETTER A
    const char kFullSmallA[] = "\x82\x81";     // FULLWIDTH LATIN SMALL LETTER A
    struct Case {
        std::string label;
        std::string text;
        bool matchCase;
        bool found;
    } cases[] = {
        {kKatakanaA, "A", true, false},
        {kKatakanaA, "a", false, false},                      // bytewise folding matched the trail byte
        {std::string("x") + kKatakanaA + "y", "Ay", true, false},
        {std::string("x") + kKatakanaA + "y", std::string(kKatakanaA) + "y", true, true},
        {std::string(kSmallYa) + "A", kKatakanaA, true, false},   // bytes 83 41 straddle two characters
        {std::string(kSmallYa) + "A", std::string(kSmallYa) + "a", false, true},
        {kKatakanaSo, "\\", true, false},
        {std::string("C:\\") + kKatakanaSo, "\\", true, true},
        {kFullSmallA, kFullA, false, true},                   // fullwidth letters fold too
        {kFullSmallA, kFullA, true, false},
        {std::string("Name ") + kFullA + " [label]", "name", false, true},
        {std::string("Name ") + kFullA + " [label]", "[LABEL]", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ts::visible(c.label) + " / " + ts::visible(c.text) + (c.matchCase ? " case" : ""));
        EXPECT_EQ(contains(c.label, c.text, c.matchCase, 932), c.found);
    }
    const TreeItems items = itemsOf({"A [text]", std::string(kKatakanaA) + " [text]", "a [text]"});
    EXPECT_EQ(find(items, 0, "a", true, false, 932), 2);
    EXPECT_EQ(find(items, 2, "A", false, true, 932), 0);
}

// Labels and texts of random characters drawn from a small alphabet, some of
// whose bytes make other characters when cut out of context: the search
// agrees with a comparison of the character sequences themselves.
TEST(FindItem, RandomDoubleByteLabelsAgreeWithCharacterComparison) {
    struct Character {
        const char* bytes;   // in code page 932
        int folded;          // index of its lower-case form in this table
    };
    const Character kAlphabet[] = {
        {"A", 1}, {"a", 1}, {"\x83\x41", 2}, {"\x83\x83", 3}, {"\\", 4}, {"\x83\x5c", 5},
        {"\x82\x60", 7}, {"\x82\x81", 7}, {" ", 8}, {"\x81\x40", 9},   // ideographic space 81 40 ('@' trail)
        {"@", 10},
    };
    const int kSize = sizeof kAlphabet / sizeof kAlphabet[0];
    unsigned seed = static_cast<unsigned>(GetTickCount());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto sequence = [&](int maxLength) {
        std::vector<int> chars(std::uniform_int_distribution<int>(0, maxLength)(random));
        for (int& c : chars)
            c = std::uniform_int_distribution<int>(0, kSize - 1)(random);
        return chars;
    };
    auto bytesOf = [&](const std::vector<int>& chars) {
        std::string bytes;
        for (int c : chars)
            bytes += kAlphabet[c].bytes;
        return bytes;
    };
    auto holds = [&](const std::vector<int>& label, const std::vector<int>& text, bool matchCase) {
        for (size_t start = 0; start + text.size() <= label.size(); ++start) {
            size_t i = 0;
            while (i < text.size() && (matchCase ? label[start + i] == text[i]
                                                 : kAlphabet[label[start + i]].folded == kAlphabet[text[i]].folded))
                ++i;
            if (i == text.size())
                return true;
        }
        return false;
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<int> label = sequence(12);
        std::vector<int> text = sequence(3);
        bool matchCase = (round & 1) != 0;
        ASSERT_EQ(contains(bytesOf(label), bytesOf(text), matchCase, 932), holds(label, text, matchCase))
            << "label " << ts::visible(bytesOf(label)) << " text " << ts::visible(bytesOf(text))
            << (matchCase ? " case" : "");
    }
}

TEST(SaveLine, IndentationCappedAtFortyLevelsAndControlCharactersEscaped) {
    const std::string spaces80(80, ' ');
    struct Case {
        int depth;
        std::string label;
        std::string line;
    } cases[] = {
        {0, "Main Frame [frame]", "Main Frame [frame]\r\n"},
        {1, "OK [push button]", "  OK [push button]\r\n"},
        {2, "100% [label]", "    100% [label]\r\n"},
        {1, " [panel]", "   [panel]\r\n"},
        {39, "Deep [panel]", std::string(78, ' ') + "Deep [panel]\r\n"},
        {40, "Deep [panel]", spaces80 + "Deep [panel]\r\n"},
        {41, "Deep [panel]", spaces80 + "(level 41) Deep [panel]\r\n"},
        {20000, "Deepest [panel]", spaces80 + "(level 20000) Deepest [panel]\r\n"},
        {0, "Two\r\nLines [frame]", "Two\\r\\nLines [frame]\r\n"},
        {0, "Tab\there [label]", "Tab\\there [label]\r\n"},
        {0, std::string("Bell\x07 del\x7f esc\x1b unit\x1f [label]"), "Bell\\x07 del\\x7F esc\\x1B unit\\x1F [label]\r\n"},
        {0, "C:\\Temp\\n [label]", "C:\\Temp\\n [label]\r\n"},      // a backslash stays as it is
        {0, "\x83\x5c\x83\x41 [label]", "\x83\x5c\x83\x41 [label]\r\n"},   // trail bytes are never controls
        {0, "Caf\xe9 [label]", "Caf\xe9 [label]\r\n"},
        {0, "", "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " " + ts::visible(c.label));
        std::string out = "before|";
        appendSaveLine(c.depth, c.label.data(), c.label.size(), &out);
        EXPECT_EQ(out, "before|" + c.line);
    }
}

// Any bytes at all: each label makes exactly one line, with no control byte
// before its CR LF.
TEST(SaveLine, RandomLabelsStayOneLineEach) {
    unsigned seed = static_cast<unsigned>(GetTickCount());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 2000; ++round) {
        std::string label(std::uniform_int_distribution<int>(0, 40)(random), '\0');
        for (char& c : label)
            c = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
        int depth = std::uniform_int_distribution<int>(0, 100)(random);
        std::string line;
        appendSaveLine(depth, label.data(), label.size(), &line);
        ASSERT_GE(line.size(), 2u);
        ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
        for (size_t i = 0; i + 2 < line.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(line[i]);
            ASSERT_TRUE(c >= 0x20 && c != 0x7f) << "byte " << i << " of " << ts::visible(line);
        }
    }
}

const std::vector<Line> kSmallTree = {{0, "Root [frame]"}, {1, "Child [label]"}};
const char kSmallTreeText[] = "Root [frame]\r\n  Child [label]\r\n";

TEST(SaveFile, ReplacesWholeOrLeavesThePreviousFile) {
    TreeItems items = itemsOf(kSmallTree);
    std::wstring dir = ts::makeScratchDir(L"save-tree");
    std::wstring path = dir + L"\\tree.txt";

    ASSERT_TRUE(ts::writeFile(path, "an older, longer file\r\nwith two lines\r\n"));
    // Names a temporary file once had: an unrelated file keeps its bytes.
    ASSERT_TRUE(ts::writeFile(path + L".saving", "not ours"));
    EXPECT_EQ(saveTreeItemsToFile(&items, path.c_str()), 0u);
    EXPECT_EQ(ts::readFile(path).value_or("<none>"), kSmallTreeText);
    EXPECT_EQ(ts::readFile(path + L".saving").value_or("<none>"), "not ours");
    EXPECT_EQ(ts::namesIn(dir), (std::set<std::wstring>{L"tree.txt", L"tree.txt.saving"}));

    // A folder that does not exist: an error, nothing written.
    std::wstring missing = dir + L"\\no such folder\\tree.txt";
    EXPECT_EQ(saveTreeItemsToFile(&items, missing.c_str()), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    // The file held open without sharing: the save fails and the file keeps
    // its bytes; no temporary is left behind.
    appendTreeItem(&items, nullptr, nullptr, 0, "Another [frame]");
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_NE(saveTreeItemsToFile(&items, path.c_str()), 0u);
    CloseHandle(held);
    EXPECT_EQ(ts::readFile(path).value_or("<none>"), kSmallTreeText);
    EXPECT_EQ(ts::namesIn(dir), (std::set<std::wstring>{L"tree.txt", L"tree.txt.saving"}));
    EXPECT_EQ(saveTreeItemsToFile(&items, path.c_str()), 0u);
    EXPECT_EQ(ts::readFile(path).value_or("<none>"), std::string(kSmallTreeText) + "Another [frame]\r\n");
    EXPECT_EQ(saveTreeItemsToFile(&items, L""), static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_EQ(saveTreeItemsToFile(&items, nullptr), static_cast<DWORD>(ERROR_INVALID_NAME));
}

// A read-only file and a folder are left as they are, and the failure says
// which; under Wine a move would replace the read-only file.
TEST(SaveFile, ReadOnlyTargetAndFolderAreLeftAndSaidSo) {
    TreeItems items = itemsOf(kSmallTree);
    std::wstring dir = ts::makeScratchDir(L"save-refused");
    std::wstring readOnly = dir + L"\\kept.txt";
    ASSERT_TRUE(ts::writeFile(readOnly, "keep me\r\n"));
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    std::wstring folder = dir + L"\\folder.txt";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));

    EXPECT_EQ(saveTreeItemsToFile(&items, readOnly.c_str()), kSaveTargetReadOnly);
    EXPECT_EQ(ts::readFile(readOnly).value_or("<none>"), "keep me\r\n");
    EXPECT_NE(GetFileAttributesW(readOnly.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(saveTreeItemsToFile(&items, folder.c_str()), kSaveTargetIsFolder);
    EXPECT_NE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(ts::namesIn(dir), (std::set<std::wstring>{L"kept.txt", L"folder.txt"}));
    EXPECT_TRUE(ts::namesIn(folder).empty());

    EXPECT_EQ(saveFailureText(L"C:\\t\\kept.txt", kSaveTargetReadOnly),
              L"The tree could not be saved to C:\\t\\kept.txt.\r\nThe file is read-only; it was left as it was.");
    EXPECT_EQ(saveFailureText(L"C:\\t\\folder.txt", kSaveTargetIsFolder),
              L"The tree could not be saved to C:\\t\\folder.txt.\r\nA folder has this name; it was left as it was.");
    std::wstring other = saveFailureText(L"C:\\x.txt", ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(other.rfind(L"The tree could not be saved to C:\\x.txt.\r\n", 0), 0u);
    EXPECT_GT(other.size(), wcslen(L"The tree could not be saved to C:\\x.txt.\r\n")) << "a reason follows";
    EXPECT_NE(other.back(), L'\n');
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Paths as UTF-16: a folder named outside the ANSI code page, and a target
// of 259 characters with a short name, whose temporary name must not be
// longer than the target's.
TEST(SaveFile, FoldersOutsideTheCodePageAndTheLongestPath) {
    TreeItems items = itemsOf(kSmallTree);
    std::wstring dir = ts::makeScratchDir(L"save-paths");
    std::wstring foreign = dir + L"\\\u4f60\u597d \u0100\u20ac";
    ASSERT_TRUE(CreateDirectoryW(foreign.c_str(), nullptr));
    std::wstring path = foreign + L"\\\u6811.txt";
    EXPECT_EQ(saveTreeItemsToFile(&items, path.c_str()), 0u);
    EXPECT_EQ(ts::readFile(path).value_or("<none>"), kSmallTreeText);
    EXPECT_EQ(ts::namesIn(foreign), (std::set<std::wstring>{L"\u6811.txt"}));

    std::wstring longFolder = dir + L"\\";
    longFolder += std::wstring(259 - longFolder.size() - 6, L'f');
    // CreateDirectoryW takes at most 248 characters without the prefix.
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + longFolder).c_str(), nullptr)) << GetLastError();
    std::wstring longest = longFolder + L"\\t.txt";
    ASSERT_EQ(longest.size(), 259u);
    EXPECT_EQ(saveTreeItemsToFile(&items, longest.c_str()), 0u);
    EXPECT_EQ(ts::readFile(longest).value_or("<none>"), kSmallTreeText);
    EXPECT_EQ(ts::namesIn(longFolder), (std::set<std::wstring>{L"t.txt"}));
    DeleteFileW(longest.c_str());
    RemoveDirectoryW(longFolder.c_str());
}

// A chain as deep as the walk goes costs lines, not indentation.
TEST(SaveFile, DeepChainIsWrittenWithItsLevels) {
    std::vector<Line> chain;
    for (int depth = 0; depth < 20000; ++depth)
        chain.push_back({depth, "L [panel]"});
    TreeItems items = itemsOf(chain);
    std::wstring path = ts::makeScratchDir(L"save-deep") + L"\\deep.txt";
    EXPECT_EQ(saveTreeItemsToFile(&items, path.c_str()), 0u);
    std::string text = ts::readFile(path).value_or("");
    // Levels 0..40 are indented; 41..19999 carry the 80 spaces and their level.
    size_t expected = 0;
    for (int depth = 0; depth < 20000; ++depth)
        expected += (depth < 40 ? depth : 40) * 2 + (depth > 40 ? std::to_string(depth).size() + 9 : 0) + 11;
    EXPECT_EQ(text.size(), expected);
    EXPECT_NE(text.find(std::string(80, ' ') + "(level 19999) L [panel]\r\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(82, ' ')), std::string::npos);
}

}  // namespace
