// pivotel's one argument: which forms it knows, and what it prints for each.
#include "switch_fixture.h"

namespace {

// Standard output is in text mode, so every "\n" arrives as CR LF.
const char kUsage[] =
    "\r\npivotel [/enable | /disable | /version | /?]\r\n\r\n"
    "Description:\r\n"
    "  pivotel enables or disables the Java Tessel.\r\n\r\n"
    "Parameters:\r\n"
    "  /enable   Enable the Java Tessel.\r\n"
    "  /disable  Disable the Java Tessel.\r\n"
    "  /version  Display the version.\r\n"
    "  /?        Display this usage information.\r\n"
    "\r\nNote:\r\n"
    "  The Java Tessel can also be enabled with the\r\n"
    "  Windows Ease of Access control panel (which can be\r\n"
    "  activated by pressing Windows + U).  The Ease of Access\r\n"
    "  control panel has a Java Tessel checkbox.  Please\r\n"
    "  be aware that unchecking the checkbox has no effect and\r\n"
    "  in order to disable the Java Tessel you must run\r\n"
    "  pivotel.exe from the command line.\r\n";

// Compared in full, so a new version number in the program has to be entered here too.
const char kVersion[] =
    "pivotel version 11.0.9.1\r\n"
    "pivotel enables or disables the Java Tessel.\r\n";

const char kEnabled[] = "The Java Tessel has been enabled.\r\n";
const char kDisabled[] = "The Java Tessel has been disabled.\r\n";

// What enable writes when there was no file: these two lines in this order and nothing else.
const char kEnabledFile[] =
    "assistive_technologies=com.vesper.java.accessibility.Tessel\r\n"
    "screen_magnifier_present=true\r\n";

// The args member is the raw tail of the command line, so quotes and blanks in it reach pivotel's
// own argument splitting.
struct OptionCase {
    const wchar_t* args;
    const char* out;
    bool createsFile;    // only an enable leaves a properties file in an empty profile
};

// A form counts only as a whole word after one slash or one dash, in any case: "/en" is too short,
// "/enabled" and "/enable:" are too long, and "--enable" has a dash too many. The first usage row
// passes no argument at all, the last one passes a single empty argument.
const OptionCase kOptionCases[] = {
    {L"/enable", kEnabled, true},
    {L"-enable", kEnabled, true},
    {L"/ENABLE", kEnabled, true},
    {L"-EnAbLe", kEnabled, true},
    {L"/disable", kDisabled, false},
    {L"-Disable", kDisabled, false},
    {L"/version", kVersion, false},
    {L"-version", kVersion, false},
    {L"/Version", kVersion, false},
    {L"-VERSION", kVersion, false},
    {L"/?", kUsage, false},
    {L"-?", kUsage, false},
    // Anything else, and any other number of arguments, is a request for usage.
    {L"", kUsage, false},
    {L"enable", kUsage, false},
    {L"--enable", kUsage, false},
    {L"/enable:", kUsage, false},
    {L"/enabled", kUsage, false},
    {L"/en", kUsage, false},
    {L"/", kUsage, false},
    {L"?", kUsage, false},
    {L"/enable /disable", kUsage, false},
    {L"/version /version", kUsage, false},
    {L"\"\"", kUsage, false},
};

class CommandLineTest : public sw::SwitchTest {};

TEST_F(CommandLineTest, EachArgumentSelectsItsAction) {
    for (const OptionCase& c : kOptionCases) {
        // The brackets keep an empty argument string visible in a failure message.
        SCOPED_TRACE(ts::narrow(std::wstring(L"args: [") + c.args + L"]"));
        // Without a new profile the file left by an enable row would still be there for the rows
        // that expect none.
        newProfile();
        ts::RunResult r = runPivotel(c.args);
        // RunResult starts with exit code 0, so a program that never started would pass the next
        // check.
        ASSERT_TRUE(r.started);
        EXPECT_EQ(0u, r.exitCode);
        EXPECT_EQ(c.out, r.out) << ts::visible(r.out);
        EXPECT_EQ("", r.err);
        // A row that creates no file expects nullopt, which readFile returns for a missing file;
        // an empty file would not pass.
        EXPECT_TRUE(sw::sameBytes(ts::readFile(propertiesPath()),
                                  c.createsFile ? std::optional<std::string>(kEnabledFile) : std::nullopt));
    }
}

// The starting state is one that a real action would change: enable would comment out the
// ScreenReader line and add the name to the list. All runs share it, since each has to leave it as
// it was.
TEST_F(CommandLineTest, UsageAndVersionChangeNothing) {
    sw::writeValue(HKEY_CURRENT_USER, sw::kUserKey, sw::kConfiguration, sw::sz(L"Narrator"));
    const std::string before = "assistive_technologies=ScreenReader\r\n";
    ASSERT_TRUE(ts::writeFile(propertiesPath(), before));
    for (const wchar_t* args : {L"/?", L"/version", L"/enable /disable", L"enable"}) {
        SCOPED_TRACE(ts::narrow(args));
        ts::RunResult r = runPivotel(args);
        EXPECT_EQ(0u, r.exitCode);
        EXPECT_TRUE(sw::sameBytes(ts::readFile(propertiesPath()), before));
        EXPECT_FALSE(ts::fileExists(tempPath()));
        EXPECT_TRUE(sw::sameValue(sw::readValue(HKEY_CURRENT_USER, sw::kUserKey, sw::kConfiguration),
                                  sw::sz(L"Narrator")));
    }
}

// The manifest keeps the switch at the invoker's rights, with no UI access.
TEST(SwitchManifest, AsksForInvokerRightsWithoutUiAccess) {
    std::wstring exe = ts::binDir() + L"\\pivotel.exe";
    // Mapped as data, the executable can be searched for resources without any of its code being
    // run.
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(nullptr, module);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(nullptr, resource);
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, resource)));
    // Resource data carries no terminating zero, so the length is passed along. The copy has to be
    // made before FreeLibrary, as data points into the mapped file.
    std::string manifest(data, SizeofResource(module, resource));
    FreeLibrary(module);
    // This is a plain text search, so attribute order, quotes and spacing in the manifest have to
    // match exactly.
    EXPECT_NE(std::string::npos, manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"))
        << manifest;
}

}  // namespace
