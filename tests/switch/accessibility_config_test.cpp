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

struct ConfigCase {
    const char* name;
    bool enable;
    RegValue userBefore;
    RegValue sessionBefore;
    RegValue userAfter;
    RegValue sessionAfter;
};

std::wstring times(const std::wstring& text, size_t count) {
    std::wstring out;
    for (size_t i = 0; i < count; i++)
        out += text;
    return out;
}

std::vector<ConfigCase> configCases() {
    // Values around the 256 KiB read limit: 131070 characters and the zero
    // take 262142 bytes, one more character reaches 262144.
    const std::wstring largest(131070, L'B');
    const std::wstring tooLarge(131071, L'B');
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
        {"enable rewrites another string type as REG_SZ", true, raw(REG_EXPAND_SZ, sz(L"Osk").bytes), noKey(),
         sz(L"osk,quillon_javatessel"), noKey()},
        {"enable leaves a value without terminating zero", true, raw(REG_BINARY, std::string("N\0a\0r\0", 6)),
         noKey(), raw(REG_BINARY, std::string("N\0a\0r\0", 6)), noKey()},
        {"enable reads past the first buffer", true, sz(times(L"Osk,", 200) + L"Narrator"), noKey(),
         sz(times(L"osk,", 200) + L"narrator,quillon_javatessel"), noKey()},
        {"enable on the largest value read", true, sz(largest), noKey(),
         sz(std::wstring(131070, L'b') + L",quillon_javatessel"), noKey()},
        {"enable leaves a value of 256 KiB", true, sz(tooLarge), noKey(), sz(tooLarge), noKey()},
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

TEST_F(AccessibilityConfigTest, UpdatesTheConfigurationLists) {
    for (const ConfigCase& c : configCases()) {
        SCOPED_TRACE(c.name);
        newProfile();
        sw::writeValue(HKEY_CURRENT_USER, sw::kUserKey, sw::kConfiguration, c.userBefore);
        sw::writeValue(HKEY_LOCAL_MACHINE, sw::kSessionKey, sw::kConfiguration, c.sessionBefore);
        ts::RunResult r = runPivotel(c.enable ? L"/enable" : L"/disable");
        // Whatever the registry says, the file step alone decides the outcome.
        EXPECT_EQ(0u, r.exitCode);
        EXPECT_EQ(c.enable ? kEnabled : kDisabled, r.out);
        EXPECT_TRUE(sw::sameValue(sw::readValue(HKEY_CURRENT_USER, sw::kUserKey, sw::kConfiguration), c.userAfter));
        EXPECT_TRUE(
            sw::sameValue(sw::readValue(HKEY_LOCAL_MACHINE, sw::kSessionKey, sw::kConfiguration), c.sessionAfter));
    }
}

// Wine reports major version 5 to processes started after this value is set.
TEST_F(AccessibilityConfigTest, WindowsVersion5KeepsTheRegistryOut) {
    sw::writeValue(HKEY_CURRENT_USER, L"Software\\Wine", L"Version", sz(L"winxp64"));
    sw::writeValue(HKEY_CURRENT_USER, sw::kUserKey, sw::kConfiguration, sz(L"Narrator"));
    sw::writeValue(HKEY_LOCAL_MACHINE, sw::kSessionKey, sw::kConfiguration, sz(L"Osk,quillon_javatessel"));
    struct Step {
        const wchar_t* args;
        const char* out;
        const char* file;
    };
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
        EXPECT_TRUE(sw::sameBytes(ts::readFile(propertiesPath()), std::string(step.file)));
        EXPECT_TRUE(
            sw::sameValue(sw::readValue(HKEY_CURRENT_USER, sw::kUserKey, sw::kConfiguration), sz(L"Narrator")));
        EXPECT_TRUE(sw::sameValue(sw::readValue(HKEY_LOCAL_MACHINE, sw::kSessionKey, sw::kConfiguration),
                                  sz(L"Osk,quillon_javatessel")));
    }
}

}  // namespace
