// The one JSON string writer of arbocheck's reports and the Event Monitor's
// saved lines: what it escapes, what it copies, and what it replaces so that
// the output stays valid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "json_text.h"

namespace {

struct JsonCase {
    const char* what;
    // A std::string instead of a C string lets a case hold NUL bytes: the control-character case
    // passes the length 5, because its literal would otherwise end at the leading \x00.
    std::string text;
    std::string expected;
};

TEST(JsonText, StringsAreEscapedAndKeptValid) {
    // In the malformed cases each byte gets its own U+FFFD (ef bf bd), not one per sequence: the
    // cut e2 82 gives two, the surrogate ed a0 80 three, f4 90 80 80 four.
    const JsonCase cases[] = {
        {"empty", "", "\"\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab, CR and LF by name", "\t\r\n", "\"\\t\\r\\n\""},
        {"the other controls as \\u00xx", std::string("\x00\x01\x08\x0c\x1f", 5),
         "\"\\u0000\\u0001\\u0008\\u000c\\u001f\""},
        {"DEL", "\x7f", "\"\\u007f\""},
        {"slash and blank as they are", "/ ~", "\"/ ~\""},
        {"non-ASCII UTF-8 copied", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {"line and paragraph separators copied", "\xe2\x80\xa8\xe2\x80\xa9", "\"\xe2\x80\xa8\xe2\x80\xa9\""},
        {"a byte that starts nothing", "a\xff" "b", "\"a\xef\xbf\xbd" "b\""},
        {"a sequence cut by the end", "a\xe2\x82", "\"a\xef\xbf\xbd\xef\xbf\xbd\""},
        {"an overlong form", "\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"an encoded surrogate", "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
    };
    for (const JsonCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The leading "x" must survive, which shows that the writer appends to the string and does
        // not replace it.
        std::string out = "x";
        appendJsonString(&out, c.text);
        EXPECT_EQ(out, "x" + c.expected);
    }
    // The wide overload produces UTF-8: U+00E9 becomes c3 a9, and the unpaired surrogate D800
    // becomes one U+FFFD.
    std::string wide;
    appendJsonString(&wide, std::wstring(L"\"\xe9\xD800"));
    EXPECT_EQ(wide, "\"\\\"\xc3\xa9\xef\xbf\xbd\"");
}

}  // namespace
