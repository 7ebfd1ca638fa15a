// The properties file as pivotel leaves it on disk, byte for byte (text mode:
// CR LF line ends), and every way the file steps can fail.
#include "switch_fixture.h"

namespace {

#define BRIDGE "assistive_technologies=com.vesper.java.accessibility.Tessel\r\n"
#define BRIDGE_OFF "#assistive_technologies=com.vesper.java.accessibility.Tessel\r\n"
#define MAGNIFIER "screen_magnifier_present=true\r\n"
#define MAGNIFIER_OFF "#screen_magnifier_present=true\r\n"
// A literal with zero bytes in it, as a string of all its bytes.
#define BYTES(literal) std::string(literal, sizeof(literal) - 1)

const char kEnabled[] = "The Java Tessel has been enabled.\r\n";
const char kDisabled[] = "The Java Tessel has been disabled.\r\n";
const char kNotEnabled[] = "There was an error.\r\n\r\nThe Java Tessel has not been enabled.\r\n";
const char kNotDisabled[] = "There was an error.\r\n\r\nThe Java Tessel has not been disabled.\r\n";

using File = std::optional<std::string>;

struct RewriteCase {
    const char* name;
    bool enable;
    File before;    // nullopt: no properties file
    File after;
};

std::string repeated(char c, size_t count) {
    return std::string(count, c);
}

std::vector<RewriteCase> rewriteCases() {
    // 600 characters, beyond any line buffer; the key sits across offset 511.
    const std::string longActive = repeated('x', 500) + "assistive_technologies=" + repeated('y', 77);
    const std::string longComment = "#" + repeated('c', 520) + " screen_magnifier_present=false " + repeated('d', 47);
    const std::string longOther = "other=" + repeated('v', 1000);
    return {
        {"enable without a file creates the two lines", true, std::nullopt, BRIDGE MAGNIFIER},
        {"disable without a file creates none", false, std::nullopt, std::nullopt},
        {"enable on an empty file", true, "", BRIDGE MAGNIFIER},
        {"disable on an empty file", false, "", ""},
        {"enable adds both lines after other keys", true, "other.key=1\r\n# note\r\n",
         "other.key=1\r\n# note\r\n" BRIDGE MAGNIFIER},
        {"enable keeps an enabled file", true, "a=1\r\n" BRIDGE "b=2\r\n" MAGNIFIER,
         "a=1\r\n" BRIDGE "b=2\r\n" MAGNIFIER},
        {"enable on the bridge line in another case", true, "Assistive_Technologies=COM.vesper.java.accessibility.tessel\r\n",
         "Assistive_Technologies=COM.vesper.java.accessibility.tessel\r\n" MAGNIFIER},
        {"enable turns the commented bridge line on, any case", true,
         "#ASSISTIVE_TECHNOLOGIES=COM.VESPER.JAVA.ACCESSIBILITY.TESSEL\r\n", BRIDGE MAGNIFIER},
        {"enable turns the commented magnifier line on", true, "#Screen_Magnifier_Present=TRUE\r\n" BRIDGE,
         MAGNIFIER BRIDGE},
        {"enable comments out another technology", true, "assistive_technologies=ScreenReader\r\n",
         "#assistive_technologies=ScreenReader\r\n" BRIDGE MAGNIFIER},
        {"enable comments out a line with blanks around =", true, "assistive_technologies = ScreenReader\r\n",
         "#assistive_technologies = ScreenReader\r\n" BRIDGE MAGNIFIER},
        {"enable comments out each active line on its own", true,
         "assistive_technologies=A\r\nx=1\r\nassistive_technologies=B\r\n",
         "#assistive_technologies=A\r\n" BRIDGE "x=1\r\n#assistive_technologies=B\r\n" BRIDGE MAGNIFIER},
        {"enable keeps an indented comment and adds at the end", true, "  #assistive_technologies=ScreenReader\r\n",
         "  #assistive_technologies=ScreenReader\r\n" BRIDGE MAGNIFIER},
        {"a tab before # leaves the line active", true, "\t#assistive_technologies=ScreenReader\r\n",
         "#\t#assistive_technologies=ScreenReader\r\n" BRIDGE MAGNIFIER},
        {"enable replaces a false magnifier", true, "screen_magnifier_present=false\r\n",
         "#screen_magnifier_present=false\r\n" MAGNIFIER BRIDGE},
        {"a line with both keys counts as a bridge line", true,
         "assistive_technologies=X screen_magnifier_present=true\r\n",
         "#assistive_technologies=X screen_magnifier_present=true\r\n" BRIDGE MAGNIFIER},
        {"enable copies comments that mention a key", true, "# set assistive_technologies here\r\n",
         "# set assistive_technologies here\r\n" BRIDGE MAGNIFIER},
        {"disable copies comments that mention a key", false,
         "# set assistive_technologies here\r\n # screen_magnifier_present\r\n",
         "# set assistive_technologies here\r\n # screen_magnifier_present\r\n"},
        {"disable comments out both lines", false, "a=1\r\n" BRIDGE MAGNIFIER "b=2\r\n",
         "a=1\r\n" BRIDGE_OFF MAGNIFIER_OFF "b=2\r\n"},
        {"disable comments out any value", false,
         "assistive_technologies=ScreenReader\r\nscreen_magnifier_present=false\r\n",
         "#assistive_technologies=ScreenReader\r\n#screen_magnifier_present=false\r\n"},
        {"disable keeps commented lines", false, BRIDGE_OFF "  #screen_magnifier_present=true\r\n",
         BRIDGE_OFF "  #screen_magnifier_present=true\r\n"},
        {"disable matches the key with its case", false, "ASSISTIVE_TECHNOLOGIES=X\r\nother.key=1\r\n",
         "ASSISTIVE_TECHNOLOGIES=X\r\nother.key=1\r\n"},
        {"enable on Unix line ends writes CR LF", true, "other.key=1\nassistive_technologies=A\n",
         "other.key=1\r\n#assistive_technologies=A\r\n" BRIDGE MAGNIFIER},
        // Long lines are judged and written whole.
        {"enable comments out a long line once, whole", true, longActive + "\r\n",
         "#" + longActive + "\r\n" BRIDGE MAGNIFIER},
        {"disable comments out a long line once, whole", false, longActive + "\r\n", "#" + longActive + "\r\n"},
        {"a long comment stays whole", false, longComment + "\r\n", longComment + "\r\n"},
        {"a long line without keys stays whole", true, longOther + "\r\n" BRIDGE MAGNIFIER,
         longOther + "\r\n" BRIDGE MAGNIFIER},
        // A last line without a line end keeps its bytes; added lines start on their own.
        {"enable after a last line without line end", true, "other.key=1", "other.key=1\r\n" BRIDGE MAGNIFIER},
        {"disable keeps a last line without line end", false, "a=1\r\nother.key=1", "a=1\r\nother.key=1"},
        {"enable comments out an unended last line", true, "assistive_technologies=A",
         "#assistive_technologies=A\r\n" BRIDGE MAGNIFIER},
        {"disable comments out an unended last line", false, "screen_magnifier_present=true",
         "#screen_magnifier_present=true"},
        {"enable keeps an unended magnifier line", true, BRIDGE "screen_magnifier_present=true",
         BRIDGE "screen_magnifier_present=true"},
        {"enable keeps an unended bridge line and adds the magnifier", true,
         "assistive_technologies=com.vesper.java.accessibility.Tessel",
         "assistive_technologies=com.vesper.java.accessibility.Tessel\r\n" MAGNIFIER},
        {"enable turns an unended commented bridge line on", true, "x=1\r\n#assistive_technologies=com.vesper.java.accessibility.Tessel",
         "x=1\r\n" BRIDGE MAGNIFIER},
        {"zero bytes in a line survive", false, BYTES("a=\0b\r\nscreen_magnifier_present=\0\r\n"),
         BYTES("a=\0b\r\n#screen_magnifier_present=\0\r\n")},
    };
}

class PropertiesFileTest : public sw::SwitchTest {};

TEST_F(PropertiesFileTest, RewritesEachKindOfLine) {
    for (const RewriteCase& c : rewriteCases()) {
        SCOPED_TRACE(c.name);
        newProfile();
        if (c.before) {
            ASSERT_TRUE(ts::writeFile(propertiesPath(), *c.before));
        }
        ts::RunResult r = runPivotel(c.enable ? L"/enable" : L"/disable");
        EXPECT_EQ(0u, r.exitCode);
        EXPECT_EQ(c.enable ? kEnabled : kDisabled, r.out) << ts::visible(r.out);
        EXPECT_EQ("", r.err);
        EXPECT_TRUE(sw::sameBytes(ts::readFile(propertiesPath()), c.after));
        EXPECT_FALSE(ts::fileExists(tempPath()));
    }
}

TEST_F(PropertiesFileTest, StaleTempFileIsOverwritten) {
    ASSERT_TRUE(ts::writeFile(propertiesPath(), "other.key=1\r\n"));
    ASSERT_TRUE(ts::writeFile(tempPath(), "stale=1\r\n" + repeated('s', 5000) + "\r\n"));
    ts::RunResult r = runPivotel(L"/enable");
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(kEnabled, r.out);
    EXPECT_TRUE(sw::sameBytes(ts::readFile(propertiesPath()), "other.key=1\r\n" BRIDGE MAGNIFIER));
    EXPECT_FALSE(ts::fileExists(tempPath()));
}

// The profile folder plus "\.accessibility.properties" must fit 260 bytes.
TEST_F(PropertiesFileTest, ProfilePathOf233CharactersIsTheLimit) {
    const char kTooLong[] =
        "The USERPROFILE environment variable is too long.\r\n"
        "It must be no longer than 233 characters.\r\n";
    struct LimitCase {
        size_t length;
        bool accepted;
    };
    for (LimitCase c : {LimitCase{233, true}, LimitCase{234, false}}) {
        SCOPED_TRACE(c.length);
        newProfile();
        std::wstring profile = profile_ + L"\\";
        ASSERT_LT(profile.size(), c.length);
        profile += std::wstring(c.length - profile.size(), L'p');
        ASSERT_EQ(c.length, profile.size());
        ASSERT_TRUE(CreateDirectoryW(profile.c_str(), nullptr));
        ts::RunResult r = runPivotel(L"/enable", profile);
        std::wstring file = profile + L"\\.accessibility.properties";
        if (c.accepted) {
            EXPECT_EQ(0u, r.exitCode);
            EXPECT_EQ(kEnabled, r.out);
            EXPECT_TRUE(sw::sameBytes(ts::readFile(file), BRIDGE MAGNIFIER));
        } else {
            EXPECT_EQ(123u, r.exitCode);
            EXPECT_EQ(std::string(kTooLong) + kNotEnabled, r.out) << ts::visible(r.out);
            EXPECT_EQ("", r.err);
            EXPECT_FALSE(ts::fileExists(file));
        }
    }
}

TEST_F(PropertiesFileTest, MissingOrEmptyProfileTouchesNothing) {
    const std::string expected =
        std::string("The USERPROFILE environment variable is not set.\r\n") + kNotEnabled;
    // Without a profile the file would land in the root of the current drive.
    const std::wstring driveRootFile = profile_.substr(0, 2) + L"\\.accessibility.properties";
    ASSERT_FALSE(ts::fileExists(driveRootFile));
    for (const std::optional<std::wstring>& profile : {std::optional<std::wstring>(), std::optional<std::wstring>(L"")}) {
        SCOPED_TRACE(profile ? "empty" : "not set");
        ts::RunResult r = runPivotel(L"/enable", profile);
        EXPECT_EQ(203u, r.exitCode);
        EXPECT_EQ(expected, r.out) << ts::visible(r.out);
        EXPECT_FALSE(ts::fileExists(driveRootFile));
        EXPECT_FALSE(ts::fileExists(propertiesPath()));
    }
}

// What stands in the way of a file step.
enum class Obstacle {
    ProfileMissing,             // the profile folder does not exist
    PropertiesHeldShareRead,    // another program reads the file and shares reading only
    PropertiesHeldExclusively,  // another program holds the file, sharing nothing
    PropertiesHeldShareWrite,   // another program holds the file and lets others write, not read
    TempHeldExclusively,        // the temporary file is held, sharing nothing
    TempIsFolder,               // a folder sits where the temporary file goes
    TempOnFullDisk,             // every write to the temporary file fails
    PropertiesUnreadable,       // every read of the properties file fails
};

struct FailureCase {
    const char* name;
    Obstacle obstacle;
    bool enable;
    const char* message;    // "{P}" stands for the properties path, "{T}" for the temporary path
    const char* err;
    DWORD exitCode;
    File before;
    File after;
    File tempAfter;
};

const char kOriginal[] = "assistive_technologies=ScreenReader\r\nother.key=1\r\n";

const FailureCase kFailureCases[] = {
    {"enable cannot create the file", Obstacle::ProfileMissing, true, "Couldn't create file: {P}\r\n",
     "Error: No such file or directory\r\n", 2, std::nullopt, std::nullopt, std::nullopt},
    {"the replacement is refused while the file is read", Obstacle::PropertiesHeldShareRead, true,
     "Couldn't rename {T} to {P}.\r\n", "Error: Permission denied\r\n", 13, kOriginal, kOriginal,
     "#assistive_technologies=ScreenReader\r\n" BRIDGE "other.key=1\r\n" MAGNIFIER},
    {"disable: the replacement is refused", Obstacle::PropertiesHeldShareRead, false,
     "Couldn't rename {T} to {P}.\r\n", "Error: Permission denied\r\n", 13, kOriginal, kOriginal,
     "#assistive_technologies=ScreenReader\r\nother.key=1\r\n"},
    {"an enabled file is still replaced through the temporary file", Obstacle::PropertiesHeldShareRead, true,
     "Couldn't rename {T} to {P}.\r\n", "Error: Permission denied\r\n", 13, BRIDGE MAGNIFIER, BRIDGE MAGNIFIER,
     BRIDGE MAGNIFIER},
    {"enable cannot read a held file", Obstacle::PropertiesHeldExclusively, true, "Couldn't open file: {P}\r\n",
     "Error: Permission denied\r\n", 13, kOriginal, kOriginal, std::nullopt},
    {"enable never overwrites a file it could not read", Obstacle::PropertiesHeldShareWrite, true,
     "Couldn't open file: {P}\r\n", "Error: Permission denied\r\n", 13, kOriginal, kOriginal, std::nullopt},
    {"disable of an unreadable file is no success", Obstacle::PropertiesHeldExclusively, false,
     "Couldn't open file: {P}\r\n", "Error: Permission denied\r\n", 13, kOriginal, kOriginal, std::nullopt},
    {"the temporary file is held", Obstacle::TempHeldExclusively, true, "Couldn't open temp file: {T}\r\n",
     "Error: Permission denied\r\n", 13, kOriginal, kOriginal, ""},
    {"a folder is in the temporary file's place", Obstacle::TempIsFolder, false, "Couldn't open temp file: {T}\r\n",
     "Error: Permission denied\r\n", 13, kOriginal, kOriginal, std::nullopt},
    {"the temporary file cannot be written", Obstacle::TempOnFullDisk, true, "Couldn't write temp file: {T}\r\n",
     "Error: No space left on device\r\n", 28, kOriginal, kOriginal, std::nullopt},
    {"disable of a file that cannot be read is no success", Obstacle::PropertiesUnreadable, false,
     "Couldn't read file: {P}\r\n", "Error: Invalid argument\r\n", 22, std::nullopt, std::nullopt, std::nullopt},
};

// Scratch folders live on drive Z:, which Wine maps to the Unix root.
std::wstring unixPathOf(const std::wstring& windowsPath) {
    std::wstring unixPath = windowsPath.substr(2);
    for (wchar_t& c : unixPath) {
        if (c == L'\\')
            c = L'/';
    }
    return unixPath;
}

// Wine runs Unix programs too: a link to /dev/full makes a file whose every
// write fails as on a full disk, one to /proc/self/mem a file whose every read
// fails (the reader's own address 0 is never mapped).
void linkToDevice(const wchar_t* device, const std::wstring& windowsPath) {
    ASSERT_EQ(L"Z:", windowsPath.substr(0, 2));
    ts::RunResult r =
        ts::runCommandLine(L"Z:\\bin\\ln", L"ln -s " + std::wstring(device) + L" " + unixPathOf(windowsPath));
    ASSERT_TRUE(r.started) << "could not start ln: " << r.startError;
    ASSERT_EQ(0u, r.exitCode) << r.err;
}

// The obstacles that are another program holding a file open.
struct Holding {
    Obstacle obstacle;
    bool holdsTemp;    // the temporary file rather than the properties file
    DWORD share;
};

const Holding kHoldings[] = {
    {Obstacle::PropertiesHeldShareRead, false, FILE_SHARE_READ},
    {Obstacle::PropertiesHeldExclusively, false, 0},
    {Obstacle::PropertiesHeldShareWrite, false, FILE_SHARE_WRITE},
    {Obstacle::TempHeldExclusively, true, 0},
};

std::string expand(std::string text, const std::string& path, const std::string& tempPath) {
    for (auto [mark, value] : {std::pair<std::string, std::string>{"{P}", path}, {"{T}", tempPath}}) {
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }
    return text;
}

TEST_F(PropertiesFileTest, FailedFileStepsLoseNothing) {
    for (const FailureCase& c : kFailureCases) {
        SCOPED_TRACE(c.name);
        newProfile();
        sw::writeValue(HKEY_CURRENT_USER, sw::kUserKey, sw::kConfiguration, sw::sz(L"Narrator"));
        sw::writeValue(HKEY_LOCAL_MACHINE, sw::kSessionKey, sw::kConfiguration, sw::sz(L"quillon_javatessel"));
        std::wstring profile = profile_;
        if (c.obstacle == Obstacle::ProfileMissing)
            profile = profile_ + L"\\missing";
        std::wstring path = profile + L"\\.accessibility.properties";
        std::wstring temp = profile + L"\\.acce$$ibility.properties";
        if (c.before) {
            ASSERT_TRUE(ts::writeFile(path, *c.before));
        }
        if (c.obstacle == Obstacle::TempHeldExclusively) {
            ASSERT_TRUE(ts::writeFile(temp, ""));
        }
        if (c.obstacle == Obstacle::TempIsFolder) {
            ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
        }
        if (c.obstacle == Obstacle::TempOnFullDisk) {
            ASSERT_NO_FATAL_FAILURE(linkToDevice(L"/dev/full", temp));
        }
        if (c.obstacle == Obstacle::PropertiesUnreadable) {
            ASSERT_NO_FATAL_FAILURE(linkToDevice(L"/proc/self/mem", path));
        }

        ts::RunResult r;
        {
            std::optional<sw::HeldFile> held;
            for (const Holding& holding : kHoldings) {
                if (holding.obstacle == c.obstacle)
                    held.emplace(holding.holdsTemp ? temp : path, GENERIC_READ, holding.share);
            }
            if (held) {
                ASSERT_NE(INVALID_HANDLE_VALUE, held->handle);
            }
            r = runPivotel(c.enable ? L"/enable" : L"/disable", profile);
        }
        EXPECT_EQ(c.exitCode, r.exitCode);
        EXPECT_EQ(expand(c.message, ts::narrow(path), ts::narrow(temp)) + (c.enable ? kNotEnabled : kNotDisabled),
                  r.out)
            << ts::visible(r.out);
        EXPECT_EQ(c.err, r.err);
        // The links cannot be read back as files, and Wine cannot delete a
        // link to a device: they stay out of the content checks and are
        // removed here.
        if (c.obstacle != Obstacle::PropertiesUnreadable) {
            EXPECT_TRUE(sw::sameBytes(ts::readFile(path), c.after));
        }
        if (c.obstacle != Obstacle::TempIsFolder && c.obstacle != Obstacle::TempOnFullDisk) {
            EXPECT_TRUE(sw::sameBytes(ts::readFile(temp), c.tempAfter));
        }
        if (c.obstacle == Obstacle::TempOnFullDisk || c.obstacle == Obstacle::PropertiesUnreadable) {
            ts::runCommandLine(L"Z:\\bin\\rm", L"rm -f " + unixPathOf(path) + L" " + unixPathOf(temp));
        }
        // A failed file step leaves the registry alone.
        EXPECT_TRUE(sw::sameValue(sw::readValue(HKEY_CURRENT_USER, sw::kUserKey, sw::kConfiguration),
                                  sw::sz(L"Narrator")));
        EXPECT_TRUE(sw::sameValue(sw::readValue(HKEY_LOCAL_MACHINE, sw::kSessionKey, sw::kConfiguration),
                                  sw::sz(L"quillon_javatessel")));
    }
}

}  // namespace
