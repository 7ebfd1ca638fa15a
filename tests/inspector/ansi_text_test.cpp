// The one text conversion and its cut, in the code pages an inspector meets:
// the ANSI code page of the machine is 1252 under Wine, so the double-byte
// and UTF-8 cases name their code page.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ansi_text.h"

namespace {

struct CutCase {
    const char* what;
    unsigned codePage;
    const wchar_t* text;
    size_t outSize;
    std::string expected;
};

std::string bytes(const char* text, size_t length) {
    return std::string(text, length);
}

TEST(AnsiText, ConversionIsCutAtWholeCharacters) {
    const CutCase cases[] = {
        // 932: U+3042 is 82 A0, U+30A2 is 83 41 (its trail byte is "A"),
        // half-width U+FF71 is the single byte B1.
        {"932: a lead byte without its trail is left out", 932, L"a\x3042", 3, "a"},
        {"932: the whole character fits", 932, L"a\x3042", 4, "a\x82\xA0"},
        {"932: a trail byte that looks like ASCII", 932, L"\x30A2\x30A2", 4, "\x83\x41"},
        {"932: one byte of room for a double-byte character", 932, L"\x30A2", 2, ""},
        {"932: single-byte katakana before a double-byte character", 932, L"\xFF71\x3042", 3, "\xB1"},
        // 950: U+4F60 is A7 41; 936: U+4F60 is C4 E3.
        {"950: trail byte 41 stays with its lead", 950, L"x\x4F60\x4F60", 5, "x\xA7\x41"},
        {"936: cut before the second character", 936, L"\x4F60\x4F60", 4, "\xC4\xE3"},
        // 65001: U+00E9 C3 A9, U+20AC E2 82 AC, U+1F600 F0 9F 98 80.
        {"65001: two-byte sequence cut after its lead", 65001, L"a\x00E9", 3, "a"},
        {"65001: three-byte sequence cut after two bytes", 65001, L"\x00E9\x20AC", 5, "\xC3\xA9"},
        {"65001: three-byte sequence whole", 65001, L"\x00E9\x20AC", 6, "\xC3\xA9\xE2\x82\xAC"},
        {"65001: four-byte sequence cut after three bytes", 65001, L"\x20AC\xD83D\xDE00", 7, "\xE2\x82\xAC"},
        {"65001: four-byte sequence whole", 65001, L"\x20AC\xD83D\xDE00", 8, "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"1252: every byte is a character", 1252, L"\x00E9\x00E9\x00E9", 3, "\xE9\xE9"},
        {"ASCII in a double-byte code page", 932, L"abcdef", 4, "abc"},
        {"room for the terminator only", 932, L"\x3042", 1, ""},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        char out[64];
        memset(out, 0x55, sizeof out);
        size_t length = wideToCodePage(c.text, 64, c.codePage, out, c.outSize);
        EXPECT_EQ(bytes(out, length), c.expected);
        EXPECT_EQ(out[length], '\0');
        EXPECT_EQ(out[c.outSize], 0x55) << "written past the buffer";
    }
}

struct AppendCase {
    const char* what;
    unsigned codePage;
    const char* start;
    const char* text;
    size_t size;
    std::string expected;
};

TEST(AnsiText, AppendedTextIsCutAtWholeCharacters) {
    const AppendCase cases[] = {
        {"932: the second character's lead byte would be last", 932, "abc", "\x83\x41\x83\x41", 7, "abc\x83\x41"},
        {"932: room for both", 932, "abc", "\x83\x41\x83\x41", 8, "abc\x83\x41\x83\x41"},
        {"932: no room for a double-byte character", 932, "abcd", "\x82\xA0", 6, "abcd"},
        {"65001: half a sequence is left out", 65001, "ab", "\xE2\x82\xAC!", 5, "ab"},
        {"65001: the sequence and the rest", 65001, "ab", "\xE2\x82\xAC!", 7, "ab\xE2\x82\xAC!"},
        {"1252: cut anywhere", 1252, "ab", "\xE9\xE9\xE9", 5, "ab\xE9\xE9"},
        {"a full buffer takes nothing", 932, "abc", "x", 4, "abc"},
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.what);
        char buffer[32];
        memset(buffer, 0x55, sizeof buffer);
        strcpy(buffer, c.start);
        size_t length = appendCodePageText(buffer, c.size, strlen(c.start), c.text, c.codePage);
        EXPECT_EQ(bytes(buffer, length), c.expected);
        EXPECT_EQ(buffer[length], '\0');
        EXPECT_EQ(buffer[c.size], 0x55) << "written past the buffer";
    }
}

// A bridge's UTF-16 can hold unpaired surrogates: each becomes the code
// page's default character, or U+FFFD in UTF-8, and nothing after it is lost.
TEST(AnsiText, UnpairedSurrogatesBecomeTheReplacement) {
    const CutCase cases[] = {
        {"1252: a lone high surrogate", 1252, L"a\xD800" L"b", 64, "a?b"},
        {"1252: low before high", 1252, L"\xDC00\xD800" L"end", 64, "??end"},
        {"932: a lone low surrogate", 932, L"\x3042\xDFFF" L"z", 64, "\x82\xA0?z"},
        {"65001: the replacement character", 65001, L"a\xD800" L"b", 64, "a\xEF\xBF\xBD" "b"},
        {"65001: cut inside the replacement", 65001, L"a\xDBFF", 4, "a"},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        char out[64];
        memset(out, 0x55, sizeof out);
        size_t length = wideToCodePage(c.text, 64, c.codePage, out, c.outSize);
        EXPECT_EQ(bytes(out, length), c.expected);
    }
}

TEST(AnsiText, TextThatIsNoUtf8IsCutAtTheLimit) {
    // Only continuation bytes: no character start to go back to.
    const char text[] = "\x80\x80\x80\x80\x80\x80\x80\x80";
    EXPECT_EQ(wholeCharacterPrefix(text, 8, 5, 65001), 5u);
    // A lead byte within reach is still honoured.
    const char lead[] = "ab\xF0\x9F\x98\x80";
    EXPECT_EQ(wholeCharacterPrefix(lead, 6, 5, 65001), 2u);
    EXPECT_EQ(wholeCharacterPrefix(lead, 6, 6, 65001), 6u);
}

struct Utf8Case {
    const char* what;
    std::wstring buffer;   // the units of the bridge buffer, NULs included
    size_t capacity;
    std::string expected;
};

// The UTF-8 of a fixed bridge buffer: up to its first NUL or its capacity,
// surrogates paired or replaced, whatever lies past the capacity unread.
TEST(AnsiText, BridgeBuffersAsUtf8) {
    const Utf8Case cases[] = {
        {"empty", std::wstring(L"\0x", 2), 2, ""},
        {"capacity 0", L"abc", 0, ""},
        {"stops at the first NUL", std::wstring(L"ab\0cd", 5), 5, "ab"},
        {"no NUL within the capacity", L"abcdef", 4, "abcd"},
        {"a pair", L"a\xD83D\xDE00" L"b", 4, "a\xF0\x9F\x98\x80" "b"},
        {"a pair cut by the capacity", L"a\xD83D\xDE00", 2, "a\xEF\xBF\xBD"},
        {"a lone high surrogate", L"\xD800" L"b", 2, "\xEF\xBF\xBD" "b"},
        {"a lone low surrogate", L"a\xDFFF", 2, "a\xEF\xBF\xBD"},
        {"low before high", L"\xDC00\xD800", 2, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a high surrogate before a NUL", std::wstring(L"\xDBFF\0\xDC00", 3), 3, "\xEF\xBF\xBD"},
        {"the edges of each length", L"\x7F\x80\x7FF\x800\xFFFF", 5,
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {"the first and last supplementary characters", L"\xD800\xDC00\xDBFF\xDFFF", 4,
         "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
    };
    // Each buffer ends at a page that may not be read, so that a read past
    // the capacity faults instead of passing unseen.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    size_t page = system.dwPageSize;
    char* pages = static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &old));
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.capacity, c.buffer.size());
        wchar_t* text = reinterpret_cast<wchar_t*>(pages + page) - c.capacity;
        memcpy(text, c.buffer.data(), c.capacity * sizeof(wchar_t));
        EXPECT_EQ(wideToUtf8(text, c.capacity), c.expected);
    }
    VirtualFree(pages, 0, MEM_RELEASE);
    EXPECT_EQ(wideToUtf8(nullptr, 10), "");
    EXPECT_EQ(wideToUtf8(std::wstring(L"a\xD800")), "a\xEF\xBF\xBD");
}

}  // namespace
