// The Event Monitor's texts: Copy's tab-separated lines and Save As's JSON
// Lines, for a few hand-made rows and for random values of any UTF-16
// units (lone surrogates, controls, quotes, tabs), which must come out as
// one valid line each that reads back to what the row held.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "event_format.h"

namespace {

// Checks the text made from captured events without any window or simulator. makeEvent builds the
// events for both tests: the first compares copied and saved lines with exact strings, the second
// feeds in random values and checks the shape of each line. For the JSON values, expectedUtf8
// works out the result separately, so the formatter is not compared with itself.
const LONGLONG kTicksPerSecond = 10000000;

// A null oldValue makes an event without values, and a null label one without a component.
// newValue must not be null when oldValue is given.
CapturedEvent makeEvent(int kind, const wchar_t* oldValue, const wchar_t* newValue, const wchar_t* label) {
    // The zeroing also ends the texts: wcsncpy adds no NUL when it fills its limit, and the limit
    // leaves the last unit untouched.
    CapturedEvent e = {};
    e.kind = static_cast<int16_t>(kind);
    e.vm = 7;
    // The expected lines show 1.234, as the time is cut to milliseconds; rounding would give
    // 1.235.
    e.ticks = 12345678;   // 1.2345678 s after the start at 0
    e.source = label != nullptr ? 0x10001 : 0;
    e.hasValues = oldValue != nullptr;
    if (oldValue != nullptr) {
        wcsncpy(e.oldValue, oldValue, kEventTextUnits - 1);
        wcsncpy(e.newValue, newValue, kEventTextUnits - 1);
    }
    if (label != nullptr) {
        wcsncpy(e.label, label, kEventLabelUnits - 1);
        e.labelState = kLabelRead;
    } else {
        e.labelState = kLabelFailed;
    }
    return e;
}

TEST(EventFormat, RowsAsCopiedAndSaved) {
    struct Case {
        CapturedEvent event;
        // Copy turns each tab, CR and LF into one space, so "line\r\nbreak" gets two, and leaves
        // \x01 as it is. JSON keeps them all, escaped.
        const wchar_t* copy;
        const char* json;
    } cases[] = {
        {makeEvent(kEventStateChange, L"a\tb", L"\"q\" \u00e9\\", L"OK [push button]"),
         L"1.234\tstate change\tOK [push button]\ta b\t\"q\" \u00e9\\\t7\r\n",
         "{\"t\":1.234,\"event\":\"state change\",\"vm\":7,\"component\":\"OK [push button]\",\"old\":\"a\\tb\","
         "\"new\":\"\\\"q\\\" \xc3\xa9\\\\\"}\n"},
        {makeEvent(kEventFocusGained, nullptr, nullptr, nullptr), L"1.234\tfocus gained\t(no component)\t\t\t7\r\n",
         "{\"t\":1.234,\"event\":\"focus gained\",\"vm\":7,\"component\":null,\"old\":null,\"new\":null}\n"},
        {makeEvent(kEventNameChange, L"line\r\nbreak", L"\x01", L"\U0001F600 [label]"),
         L"1.234\tname change\t\U0001F600 [label]\tline  break\t\x01\t7\r\n",
         "{\"t\":1.234,\"event\":\"name change\",\"vm\":7,\"component\":\"\xf0\x9f\x98\x80 [label]\","
         "\"old\":\"line\\r\\nbreak\",\"new\":\"\\u0001\"}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(eventCopyLine(c.event, 0, kTicksPerSecond), c.copy);
        EXPECT_EQ(eventJsonLine(c.event, 0, kTicksPerSecond), c.json);
    }
    // The locator follows the component, escaped as any text; without one
    // the key is left out (above).
    struct LocatorCase {
        const char* locator;
        const char* json;
    } located[] = {
        {"Orders/frame:Orders/push button:OK",
         "{\"t\":1.234,\"event\":\"focus gained\",\"vm\":7,\"component\":\"OK [push button]\","
         "\"locator\":\"Orders/frame:Orders/push button:OK\",\"old\":null,\"new\":null}\n"},
        {"Caf\xc3\xa9 \"1\"/frame:a\\/b/text:\t[2]",
         "{\"t\":1.234,\"event\":\"focus gained\",\"vm\":7,\"component\":\"OK [push button]\","
         "\"locator\":\"Caf\xc3\xa9 \\\"1\\\"/frame:a\\\\/b/text:\\t[2]\",\"old\":null,\"new\":null}\n"},
    };
    for (const LocatorCase& c : located) {
        SCOPED_TRACE(c.locator);
        // The locator is already UTF-8: its \xc3\xa9 passes through unchanged, while quotes,
        // backslashes and tabs are escaped.
        std::string locator = c.locator;
        EXPECT_EQ(eventJsonLine(makeEvent(kEventFocusGained, nullptr, nullptr, L"OK [push button]"), 0,
                                kTicksPerSecond, &locator),
                  c.json);
    }
    // A value cut when it was captured says so.
    CapturedEvent cut = makeEvent(kEventValueChange, L"12", L"34", L"V [slider]");
    // Only the flag makes the difference: the stored text is still "34", and the cell adds the
    // dots.
    cut.newCut = 1;
    EXPECT_EQ(eventCell(cut, kColumnNew, 0, kTicksPerSecond), L"34...");
    EXPECT_EQ(groupedNumber(0), "0");
    // 999 and 1000 lie on either side of the first comma.
    EXPECT_EQ(groupedNumber(999), "999");
    EXPECT_EQ(groupedNumber(1000), "1,000");
    EXPECT_EQ(groupedNumber(1234567), "1,234,567");
}

// What a value must read back as: U+FFFD for every unpaired surrogate, then
// the code page's own UTF-8.
std::string expectedUtf8(const std::wstring& text) {
    std::wstring fixed;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        bool high = c >= 0xD800 && c <= 0xDBFF;
        bool low = c >= 0xDC00 && c <= 0xDFFF;
        // D83D DE00 is kept as a pair, while D83D before 'a' becomes U+FFFD and the 'a' stays.
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            fixed += c;
            // Steps over the low half too, or the next round would take it for an unpaired one.
            fixed += text[++i];
        } else {
            fixed += high || low ? L'\xFFFD' : c;
        }
    }
    // WideCharToMultiByte fails on a length of 0, so empty text is answered here.
    if (fixed.empty())
        return "";
    // The first call only measures. The length is passed explicitly, so no terminating NUL is
    // counted or written.
    int size = WideCharToMultiByte(CP_UTF8, 0, fixed.data(), static_cast<int>(fixed.size()), nullptr, 0, nullptr,
                                   nullptr);
    std::string utf8(static_cast<size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, fixed.data(), static_cast<int>(fixed.size()), &utf8[0], size, nullptr, nullptr);
    return utf8;
}

TEST(EventFormat, RandomValuesGiveOneValidLineEach) {
    // Each run draws new values; the seed in the trace lets a failing run be repeated.
    unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Half of the units come from these, since a draw from all 65,536 would seldom hit a quote or
    // a line break. The surrogates among them give both whole pairs and lone halves.
    const wchar_t kPicks[] = {L'a', L'\t', L'\r', L'\n', L'"', L'\\', L'\x01', L'\x7f', L'\xe9', L'\xD800',
                              L'\xDC00', L'\xD83D', L'\xDE00', L'\xFFFF', L'/', L' '};
    for (int round = 0; round < 2000; ++round) {
        std::wstring values[2];
        for (std::wstring& v : values) {
            // At most kEventTextUnits - 1 units, so makeEvent never cuts a value and it can be
            // compared whole.
            size_t length = random() % kEventTextUnits;
            for (size_t i = 0; i < length; ++i)
                v += random() % 2 ? kPicks[random() % (sizeof kPicks / sizeof kPicks[0])]
                                  : static_cast<wchar_t>(random() % 0x10000);
            // Values are kept terminated: a NUL ends them where it falls.
            v = v.c_str();
        }
        CapturedEvent e = makeEvent(kEventTextChange + random() % 6, values[0].c_str(), values[1].c_str(), L"C [text]");
        e.hasValues = true;
        std::string line = eventJsonLine(e, 0, kTicksPerSecond);
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\n');
        // The first LF must also be the last character, so one left unescaped in a value fails
        // here.
        ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line";
        // With exceptions off, a bad line gives a discarded value, and the test can print the
        // line.
        nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << line;
        EXPECT_EQ(parsed["old"].get<std::string>(), expectedUtf8(values[0]));
        EXPECT_EQ(parsed["new"].get<std::string>(), expectedUtf8(values[1]));
        std::wstring copy = eventCopyLine(e, 0, kTicksPerSecond);
        // Without two characters, size() - 2 below would wrap round to a huge number.
        ASSERT_GE(copy.size(), 2u);
        EXPECT_EQ(copy.substr(copy.size() - 2), L"\r\n");
        std::wstring body = copy.substr(0, copy.size() - 2);
        EXPECT_EQ(body.find_first_of(L"\r\n"), std::wstring::npos);
        // Tabs stand only between columns, so one left in a value would raise the count.
        EXPECT_EQ(std::count(body.begin(), body.end(), L'\t'), kEventColumnCount - 1);
    }
}

}  // namespace
