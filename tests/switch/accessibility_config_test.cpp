// The "Configuration" values after pivotel has run, read back as stored:
// type, byte count and bytes.
#include "switch_fixture.h"

namespace {

using sw::noKey;
using sw::noValue;
using sw::raw;
using sw::RegValue;
using sw::sz;

const char kEnabled[] = "The Java Tessel has been enabled.\r\n";
const char kDisabled[] = "The Java Tessel has been disabled.\r\n";

// How the lines on standard error name the two values.
#define USER_VALUE "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Accessibility\\Configuration"
// Messages are compared byte for byte, so the spelling counts: this path has SOFTWARE in capitals,
// the user path has Software.
#define SESSION_VALUE \
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Accessibility\\Session1\\Configuration"
// Adjacent literals are joined at compile time, so both arguments must be string literals or
// macros that expand to them. The text ends in CR LF, so two uses side by side make two complete
// lines, as the rows that expect both values to be skipped rely on.
#define SKIPPED(value, reason) "Registry value " value " left as it is: " reason ".\r\n"
#define NOT_A_STRING(value, type) SKIPPED(value, "its type is " type ", not REG_SZ or REG_EXPAND_SZ")

// One run of pivotel: the two registry values before it, the switch used, and the same two values
// expected after it. Rows fill the members by position, so a new member belongs at the end or
// every row shifts. A row that gives no err demands an empty standard error.
struct ConfigCase {
    const char* name;
    bool enable;
    RegValue userBefore;
    RegValue sessionBefore;
    RegValue userAfter;
    RegValue sessionAfter;
    const char* err = "";    // standard error: a line for each value left alone
};

// Bytes of a value as stored, zero units and all.
std::string bytesOf(const std::wstring& text) {
    // The length comes from size(), not from a search for a zero, so embedded zeros survive, and
    // no terminator is added. Callers therefore pass a count that includes their own zeros:
    // Narrator, a zero, Osk and two more zeros are 8 + 1 + 3 + 2 = 14 units, stored as 28 bytes.
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// Repeats the text with nothing between the copies, so a separator has to be part of it. 200
// copies of "Osk," are 800 characters and end in a comma, which is why the rows put another name
// behind them or end the expected list with a bare name.
std::wstring times(const std::wstring& text, size_t count) {
    std::wstring out;
    for (size_t i = 0; i < count; i++)
        out += text;
    return out;
}

// Builds the rows at run time because several of them need strings of more than 131000 characters,
// which are made here and copied into the rows.
std::vector<ConfigCase> configCases() {
    // Values around the 256 KiB read limit: 131070 characters and the zero
    // take 262142 bytes, one more character reaches 262144.
    const std::wstring largest(131070, L'B');
    // 131071 characters and the zero are 131072 units, or 262144 bytes: the first size that is
    // refused as it stands.
    const std::wstring tooLarge(131071, L'B');
    // With ",quillon_javatessel" (19 characters) added: 262142 bytes, and 262144.
    const std::wstring roomForTheName(131051, L'B');
    // Alone this takes (131052 + 1) * 2 = 262106 bytes and can be read. With the 19 added
    // characters it would take (131071 + 1) * 2 = 262144, so the refusal comes from the result and
    // has its own message.
    const std::wstring noRoomForTheName(131052, L'B');
    // The rows together fix these rules. Enable changes the user value only, and only if the name
    // occurs nowhere in it, whatever its case, even inside a longer token. Disable works on both
    // values, dropping each token that contains the name and also the empty tokens. An edit puts
    // the whole list in lower case and keeps the value's type; a list that needs no edit keeps its
    // case. Enable always puts a comma before the name, so an empty list becomes
    // ",quillon_javatessel", while disable leaves no stray commas behind.
    return {
        {"enable appends the name in lower case", true, sz(L"Narrator"), sz(L"Narrator"),
         sz(L"narrator,quillon_javatessel"), sz(L"Narrator")},
        {"enable leaves a listed name alone, case and all", true, sz(L"narrator,QUILLON_JAVATESSEL"), noKey(),
         sz(L"narrator,QUILLON_JAVATESSEL"), noKey()},
        {"enable counts the name inside a longer token", true, sz(L"myquillon_javatessel2"), noKey(),
         sz(L"myquillon_javatessel2"), noKey()},
        {"enable on an empty list", true, sz(L""), noKey(), sz(L",quillon_javatessel"), noKey()},
        {"enable creates no missing value", true, noValue(), sz(L"Narrator"), noValue(), sz(L"Narrator")},
        {"enable creates no missing key", true, noKey(), noKey(), noKey(), noKey()},
        {"enable keeps REG_EXPAND_SZ", true, raw(REG_EXPAND_SZ, sz(L"Osk").bytes), noKey(),
         raw(REG_EXPAND_SZ, sz(L"osk,quillon_javatessel").bytes), noKey()},
        {"disable keeps REG_EXPAND_SZ", false, raw(REG_EXPAND_SZ, sz(L"Osk,quillon_javatessel").bytes),
         raw(REG_EXPAND_SZ, sz(L"quillon_javatessel").bytes), raw(REG_EXPAND_SZ, sz(L"osk").bytes),
         raw(REG_EXPAND_SZ, sz(L"").bytes)},
        // Only one well-formed string is edited; anything else is left and named.
        {"enable leaves REG_MULTI_SZ", true, raw(REG_MULTI_SZ, bytesOf(std::wstring(L"Narrator\0Osk\0\0", 14))),
         noKey(), raw(REG_MULTI_SZ, bytesOf(std::wstring(L"Narrator\0Osk\0\0", 14))), noKey(),
         NOT_A_STRING(USER_VALUE, "REG_MULTI_SZ")},
        {"enable leaves REG_DWORD", true, raw(REG_DWORD, std::string("\x01\0\0\0", 4)), noKey(),
         raw(REG_DWORD, std::string("\x01\0\0\0", 4)), noKey(), NOT_A_STRING(USER_VALUE, "REG_DWORD")},
        {"enable leaves text stored as REG_BINARY", true, raw(REG_BINARY, sz(L"Narrator").bytes), noKey(),
         raw(REG_BINARY, sz(L"Narrator").bytes), noKey(), NOT_A_STRING(USER_VALUE, "REG_BINARY")},
        {"enable leaves text stored as REG_NONE", true, raw(REG_NONE, sz(L"Narrator").bytes), noKey(),
         raw(REG_NONE, sz(L"Narrator").bytes), noKey(), NOT_A_STRING(USER_VALUE, "REG_NONE")},
        {"enable leaves a value without terminating zero", true, raw(REG_BINARY, std::string("N\0a\0r\0", 6)),
         noKey(), raw(REG_BINARY, std::string("N\0a\0r\0", 6)), noKey(), NOT_A_STRING(USER_VALUE, "REG_BINARY")},
        {"enable on REG_SZ without terminating zero", true, raw(REG_SZ, std::string("N\0a\0r\0", 6)), noKey(),
         sz(L"nar,quillon_javatessel"), noKey()},
        {"enable leaves REG_SZ with a zero before its end", true,
         raw(REG_SZ, bytesOf(std::wstring(L"Narrator\0Osk\0", 13))), noKey(),
         raw(REG_SZ, bytesOf(std::wstring(L"Narrator\0Osk\0", 13))), noKey(),
         SKIPPED(USER_VALUE, "it holds a zero character before its end")},
        {"enable leaves REG_SZ of an odd size", true, raw(REG_SZ, std::string("N\0a\0r\0\0\0\0", 7)), noKey(),
         raw(REG_SZ, std::string("N\0a\0r\0\0\0\0", 7)), noKey(),
         SKIPPED(USER_VALUE, "its size is an odd number of bytes")},
        {"disable leaves REG_MULTI_SZ in both lists", false,
         raw(REG_MULTI_SZ, bytesOf(std::wstring(L"quillon_javatessel\0\0", 20))),
         raw(REG_EXPAND_SZ, bytesOf(std::wstring(L"quillon_javatessel\0Osk\0", 23))),
         raw(REG_MULTI_SZ, bytesOf(std::wstring(L"quillon_javatessel\0\0", 20))),
         raw(REG_EXPAND_SZ, bytesOf(std::wstring(L"quillon_javatessel\0Osk\0", 23))),
         NOT_A_STRING(USER_VALUE, "REG_MULTI_SZ")
             SKIPPED(SESSION_VALUE, "it holds a zero character before its end")},
        {"enable reads past the first buffer", true, sz(times(L"Osk,", 200) + L"Narrator"), noKey(),
         sz(times(L"osk,", 200) + L"narrator,quillon_javatessel"), noKey()},
        {"enable on the largest value that the name still fits", true, sz(roomForTheName), noKey(),
         sz(std::wstring(131051, L'b') + L",quillon_javatessel"), noKey()},
        // Written, the value could not be read again, and disable could not take the name out.
        {"enable leaves a value that the name would make 256 KiB", true, sz(noRoomForTheName), noKey(),
         sz(noRoomForTheName), noKey(), SKIPPED(USER_VALUE, "with the Tessel's name it would hold 262144 bytes or more")},
        {"disable takes the name out of the longest value enable writes", false,
         sz(std::wstring(131051, L'b') + L",quillon_javatessel"), noKey(), sz(std::wstring(131051, L'b')), noKey()},
        {"enable leaves the largest value read", true, sz(largest), noKey(), sz(largest), noKey(),
         SKIPPED(USER_VALUE, "with the Tessel's name it would hold 262144 bytes or more")},
        {"enable leaves a value of 256 KiB", true, sz(tooLarge), noKey(), sz(tooLarge), noKey(),
         SKIPPED(USER_VALUE, "it holds 262144 bytes or more")},
        {"disable leaves values of 256 KiB", false, sz(tooLarge + L",quillon_javatessel"),
         sz(tooLarge + L",quillon_javatessel"), sz(tooLarge + L",quillon_javatessel"),
         sz(tooLarge + L",quillon_javatessel"),
         SKIPPED(USER_VALUE, "it holds 262144 bytes or more") SKIPPED(SESSION_VALUE, "it holds 262144 bytes or more")},
        {"disable removes the name from both lists", false, sz(L"osk,Quillon_JavaTessel,,Narrator"),
         sz(L"osk,Quillon_JavaTessel,,Narrator"), sz(L"osk,narrator"), sz(L"osk,narrator")},
        {"disable leaves lists without the name, case and all", false, sz(L"Narrator"), sz(L"Osk"), sz(L"Narrator"),
         sz(L"Osk")},
        {"disable of the only name leaves an empty string", false, sz(L"quillon_javatessel"),
         sz(L"QUILLON_JAVATESSEL"), sz(L""), sz(L"")},
        {"disable drops whole tokens and empty ones", false, sz(L",myquillon_javatessel2,,OSK,"), noValue(),
         sz(L"osk"), noValue()},
        {"disable with no session key still does the user half", false, sz(L"narrator,quillon_javatessel"), noKey(),
         sz(L"narrator"), noKey()},
        {"disable with no user key still does the session half", false, noKey(),
         sz(L"quillon_javatessel,Narrator"), noKey(), sz(L"narrator")},
        {"disable reads past the first buffer", false, sz(times(L"Osk,", 100) + L"quillon_javatessel"),
         sz(L"quillon_javatessel," + times(L"Narrator,", 50)), sz(times(L"osk,", 99) + L"osk"),
         sz(times(L"narrator,", 49) + L"narrator")},
    };
}

class AccessibilityConfigTest : public sw::SwitchTest {};

// Runs every row against the real executable. The checks are EXPECT, not ASSERT, so one wrong row
// does not hide the results of those after it, and the trace names the row that failed.
TEST_F(AccessibilityConfigTest, UpdatesTheConfigurationLists) {
    for (const ConfigCase& c : configCases()) {
        SCOPED_TRACE(c.name);
        // A new profile for each row keeps the properties file written for one row from being the
        // input of the next.
        newProfile();
        // Both states are put in place for every row, noKey() and noValue() included, so that no
        // row depends on what the one before left in these two values.
        sw::writeValue(HKEY_CURRENT_USER, sw::kUserKey, sw::kConfiguration, c.userBefore);
        sw::writeValue(HKEY_LOCAL_MACHINE, sw::kSessionKey, sw::kConfiguration, c.sessionBefore);
        ts::RunResult r = runPivotel(c.enable ? L"/enable" : L"/disable");
        // Whatever the registry says, the file step alone decides the outcome.
        EXPECT_EQ(0u, r.exitCode);
        // r.out is a std::string, so the texts are compared and not the pointers.
        EXPECT_EQ(c.enable ? kEnabled : kDisabled, r.out);
        // The comparison is exact, so a line too many fails as well. Where both values are
        // skipped, the user value's line has to come before the session value's.
        EXPECT_EQ(c.err, r.err);
        EXPECT_TRUE(sw::sameValue(sw::readValue(HKEY_CURRENT_USER, sw::kUserKey, sw::kConfiguration), c.userAfter));
        EXPECT_TRUE(
            sw::sameValue(sw::readValue(HKEY_LOCAL_MACHINE, sw::kSessionKey, sw::kConfiguration), c.sessionAfter));
    }
}

// Wine reports major version 5 to processes started after this value is set.
TEST_F(AccessibilityConfigTest, WindowsVersion5KeepsTheRegistryOut) {
    // This has to be in place before the first run below, since a process gets its Windows version
    // when it starts.
    sw::writeValue(HKEY_CURRENT_USER, L"Software\\Wine", L"Version", sz(L"winxp64"));
    // Both values are chosen so that a run that did touch the registry would show. Enable would
    // turn Narrator into "narrator,quillon_javatessel", and disable would cut the session value
    // down to "osk".
    sw::writeValue(HKEY_CURRENT_USER, sw::kUserKey, sw::kConfiguration, sz(L"Narrator"));
    sw::writeValue(HKEY_LOCAL_MACHINE, sw::kSessionKey, sw::kConfiguration, sz(L"Osk,quillon_javatessel"));
    struct Step {
        const wchar_t* args;
        const char* out;
        const char* file;
    };
    // The order matters: both steps share one profile, and disable can only comment out the two
    // lines that enable has just written. In an empty profile it would create no file to compare.
    const Step steps[] = {
        {L"/enable", kEnabled,
         "assistive_technologies=com.vesper.java.accessibility.Tessel\r\nscreen_magnifier_present=true\r\n"},
        {L"/disable", kDisabled,
         "#assistive_technologies=com.vesper.java.accessibility.Tessel\r\n#screen_magnifier_present=true\r\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(ts::narrow(step.args));
        ts::RunResult r = runPivotel(step.args);
        EXPECT_EQ(0u, r.exitCode);
        EXPECT_EQ(step.out, r.out);
        // The file step has to work as usual here, which shows that the run did its job and left
        // out the registry part alone.
        EXPECT_TRUE(sw::sameBytes(ts::readFile(propertiesPath()), std::string(step.file)));
        // Both values are checked after each step, because enable could only give itself away in
        // the first and disable in the second.
        EXPECT_TRUE(
            sw::sameValue(sw::readValue(HKEY_CURRENT_USER, sw::kUserKey, sw::kConfiguration), sz(L"Narrator")));
        EXPECT_TRUE(sw::sameValue(sw::readValue(HKEY_LOCAL_MACHINE, sw::kSessionKey, sw::kConfiguration),
                                  sz(L"Osk,quillon_javatessel")));
    }
}

}  // namespace
