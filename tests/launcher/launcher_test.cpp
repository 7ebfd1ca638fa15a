// The five launchers, run for real under Wine with the stand-in launch library
// beside them. The stand-in prints what it was asked to launch; the expected
// reports below are written out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

const wchar_t* const kLaunchers[] = {L"crimble", L"tallyfen", L"orvel", L"quenby", L"dashel"};

// The report's list of the library calls, in the one order the stub may make them.
const char kCallsLine[] =
    "calls: KELPRA_InitArgProcessing KELPRA_CmdToArgs KELPRA_GetStdArgc KELPRA_MemAlloc KELPRA_GetStdArgs "
    "KELPRA_Launch\n";

class LauncherTest : public testing::Test {
protected:
    // One folder with the five launchers and the stand-in beside them, as the
    // runtime installs them; one with a launcher and no library at all.
    static void SetUpTestSuite() {
        folder_ = new std::wstring(ts::makeScratchDir(L"launchers"));
        lonely_ = new std::wstring(ts::makeScratchDir(L"launcher-alone"));
        for (const wchar_t* tool : kLaunchers) {
            std::wstring exe = std::wstring(tool) + L".exe";
            ASSERT_TRUE(CopyFileW((ts::binDir() + L"\\" + exe).c_str(), (*folder_ + L"\\" + exe).c_str(), FALSE));
        }
        ASSERT_TRUE(CopyFileW((ts::simDir() + L"\\kelpra.dll").c_str(), (*folder_ + L"\\kelpra.dll").c_str(),
                              FALSE));
        ASSERT_TRUE(CopyFileW((ts::binDir() + L"\\crimble.exe").c_str(), (*lonely_ + L"\\crimble.exe").c_str(),
                              FALSE));
    }

    static void TearDownTestSuite() {
        delete folder_;
        delete lonely_;
        folder_ = nullptr;
        lonely_ = nullptr;
    }

    // Runs `tool` from the shared folder with the whole command line given,
    // so argument 0 is whatever the line says. The variables that steer the
    // launcher and the stand-in are cleared first, then `env` applies.
    static ts::RunResult launch(const std::wstring& tool, const std::wstring& commandLine,
                                const std::vector<ts::EnvChange>& env = {}, const std::wstring* folder = nullptr) {
        if (folder == nullptr)
            folder = folder_;
        ts::RunOptions options;
        options.env = {{L"_JAVA_LAUNCHER_DEBUG", std::nullopt},
                       {L"KELPRA_STANDIN_EXIT", std::nullopt},
                       {L"KELPRA_STANDIN_NO_ARGS", std::nullopt},
                       {L"KELPRA_STANDIN_ARGC", std::nullopt},
                       {L"KELPRA_STANDIN_NO_MEMORY", std::nullopt},
                       {L"KELPRA_STANDIN_NO_RECORDS", std::nullopt},
                       {L"KELPRA_STANDIN_TRACE", std::nullopt}};
        options.env.insert(options.env.end(), env.begin(), env.end());
        options.workingDir = *folder;
        return ts::runCommandLine(*folder + L"\\" + tool + L".exe", commandLine, options);
    }

    static std::wstring* folder_;
    static std::wstring* lonely_;
};

std::wstring* LauncherTest::folder_ = nullptr;
std::wstring* LauncherTest::lonely_ = nullptr;

// Standard output is in text mode: the report's lines end in CR LF.
std::string unixLines(const std::string& out) {
    std::string lines;
    for (size_t i = 0; i < out.size(); i++) {
        if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n'))
            lines += out[i];
    }
    return lines;
}

// The report from its line starting with `title` to its end ("" if absent).
std::string fromLine(const std::string& out, const std::string& title) {
    size_t at = out.rfind("\n" + title);
    return at == std::string::npos ? std::string() : out.substr(at + 1);
}

// What the launcher printed before the stand-in's report.
std::string beforeReport(const std::string& out) {
    size_t at = out.find("kelpra stand-in: launch\r\n");
    return at == std::string::npos ? out : out.substr(0, at);
}

std::string lineStarting(const std::string& out, const std::string& title) {
    size_t at = out.find("\n" + title);
    if (at == std::string::npos)
        return std::string();
    size_t end = out.find('\n', at + 1);
    return out.substr(at + 1, end - at);
}

struct ToolCase {
    const wchar_t* tool;
    const char* argFlagsLine;
    const char* launchFlagsLine;
    const char* fixedOptions;  // the report's fixed-option block
};

const ToolCase kToolCases[] = {
    {L"crimble", "argument processing flags: 1 1\n", "launch flags: A=1 B=0 C=0\n",
     "fixed options: 3\n"
     "  [0] -J-ms8m\n"
     "  [1] -m\n"
     "  [2] halvane.crimble/halvane.crimble.CrimbleTool\n"},
    {L"tallyfen", "argument processing flags: 1 1\n", "launch flags: A=1 B=0 C=0\n",
     "fixed options: 3\n"
     "  [0] -J-ms8m\n"
     "  [1] -m\n"
     "  [2] halvane.tallyfen/halvane.tallyfen.TallyfenTool\n"},
    {L"orvel", "argument processing flags: 1 1\n", "launch flags: A=1 B=0 C=0\n",
     "fixed options: 3\n"
     "  [0] -J-ms8m\n"
     "  [1] -m\n"
     "  [2] halvane.orvel/halvane.orvel.OrvelTool\n"},
    {L"quenby", "argument processing flags: 1 1\n", "launch flags: A=1 B=1 C=0\n",
     "fixed options: 3\n"
     "  [0] -J-ms8m\n"
     "  [1] -m\n"
     "  [2] halvane.quenby/halvane.quenby.QuenbyTool\n"},
    {L"dashel", "argument processing flags: 1 0\n", "launch flags: A=1 B=0 C=0\n",
     "fixed options: 5\n"
     "  [0] -J--add-modules\n"
     "  [1] -JALL-DEFAULT\n"
     "  [2] -J-ms8m\n"
     "  [3] -m\n"
     "  [4] halvane.dashel/halvane.dashel.DashelTool\n"},
};

// All fourteen launch arguments, for each of the five.
TEST_F(LauncherTest, EachToolLaunchesWithItsOwnSettings) {
    for (const ToolCase& c : kToolCases) {
        SCOPED_TRACE(ts::narrow(c.tool));
        std::string name = ts::narrow(c.tool);
        ts::RunResult r = launch(c.tool, std::wstring(c.tool) + L" -version \"two words\"");
        ASSERT_TRUE(r.started) << r.startError;
        std::string expected = std::string("kelpra stand-in: launch\n") + kCallsLine + c.argFlagsLine +
                               "command line: " + name + " -version \"two words\"\n"
                               "memory block: 32 bytes\n"
                               "program name: " + name + "\n"
                               "launcher name: halvane\n"
                               "full version: 11.0.9.1+0\n"
                               "dot version: 0.0\n" +
                               c.launchFlagsLine +
                               "launch number D: 0\n" +
                               c.fixedOptions +
                               "second list: 0\n"
                               "  second list pointer: null\n"
                               "arguments: 3\n"
                               "  [0] " + name + "\n"
                               "  [1] -version\n"
                               "  [2] two words\n"
                               "  [3] (null)\n";
        EXPECT_EQ(ts::visible(expected), ts::visible(unixLines(r.out)));
        EXPECT_EQ("", r.err);
        EXPECT_EQ(0u, r.exitCode);
    }
}

// Argument processing is set up before anything else, the debug listing
// included; the line is split only afterwards.
TEST_F(LauncherTest, ArgumentProcessingIsSetUpFirst) {
    ts::RunResult r = launch(L"orvel", L"orvel x", {{L"KELPRA_STANDIN_TRACE", L"1"}, {L"_JAVA_LAUNCHER_DEBUG", L"1"}});
    ASSERT_TRUE(r.started) << r.startError;
    EXPECT_EQ(ts::visible("kelpra stand-in: KELPRA_InitArgProcessing\n"
                          "Windows original main args:\n"
                          "wwwd_args[0] = orvel\n"
                          "wwwd_args[1] = x\n"
                          "kelpra stand-in: KELPRA_CmdToArgs\n"
                          "kelpra stand-in: KELPRA_GetStdArgc\n"
                          "kelpra stand-in: KELPRA_MemAlloc\n"
                          "kelpra stand-in: KELPRA_GetStdArgs\n"
                          "kelpra stand-in: KELPRA_Launch\n"),
              ts::visible(unixLines(beforeReport(r.out))));
    EXPECT_EQ(kCallsLine, lineStarting(unixLines(r.out), "calls:"));
}

struct VectorCase {
    const char* name;
    const wchar_t* commandLine;
    bool noArgs;               // the stand-in reports no arguments at all
    const char* memoryLine;    // (N + 1) * 8 bytes
    const char* arguments;     // the report's argument block
};

const VectorCase kVectorCases[] = {
    {"program only", L"crimble", false, "memory block: 16 bytes\n",
     "arguments: 1\n"
     "  [0] crimble\n"
     "  [1] (null)\n"},
    {"four arguments", L"crimble a b c", false, "memory block: 40 bytes\n",
     "arguments: 4\n"
     "  [0] crimble\n"
     "  [1] a\n"
     "  [2] b\n"
     "  [3] c\n"
     "  [4] (null)\n"},
    {"library reports none", L"crimble a b", true, "memory block: 8 bytes\n",
     "arguments: 0\n"
     "  [0] (null)\n"},
    {"blanks, tabs, quoted program path", L"\"C:\\some dir\\crimble\"\t a  \"b c\"\t", false,
     "memory block: 32 bytes\n",
     "arguments: 3\n"
     "  [0] C:\\some dir\\crimble\n"
     "  [1] a\n"
     "  [2] b c\n"
     "  [3] (null)\n"},
    {"backslashes and quotes", L"crimble a\\\\\\\"b a\\\\\"b c\" a\\\\b \"\" \\\"", false,
     "memory block: 56 bytes\n",
     "arguments: 6\n"
     "  [0] crimble\n"
     "  [1] a\\\"b\n"
     "  [2] a\\b c\n"
     "  [3] a\\\\b\n"
     "  [4] \n"
     "  [5] \"\n"
     "  [6] (null)\n"},
    {"text in the ANSI code page", L"crimble caf\u00e9 \u20ac5", false, "memory block: 32 bytes\n",
     "arguments: 3\n"
     "  [0] crimble\n"
     "  [1] caf\xE9\n"
     "  [2] \x80" "5\n"
     "  [3] (null)\n"},
    {"wildcards are left alone", L"crimble *.* ?x", false, "memory block: 32 bytes\n",
     "arguments: 3\n"
     "  [0] crimble\n"
     "  [1] *.*\n"
     "  [2] ?x\n"
     "  [3] (null)\n"},
};

// The vector holds N entries and a null one, N = 0 included.
TEST_F(LauncherTest, ArgumentVectorHasNullLastEntry) {
    for (const VectorCase& c : kVectorCases) {
        SCOPED_TRACE(c.name);
        std::vector<ts::EnvChange> env;
        // No arguments need no records: a null array then is no failure.
        if (c.noArgs) {
            env.push_back({L"KELPRA_STANDIN_NO_ARGS", L""});
            env.push_back({L"KELPRA_STANDIN_NO_RECORDS", L""});
        }
        ts::RunResult r = launch(L"crimble", c.commandLine, env);
        ASSERT_TRUE(r.started) << r.startError;
        EXPECT_EQ(ts::visible(c.memoryLine), ts::visible(lineStarting(unixLines(r.out), "memory block:")));
        EXPECT_EQ(ts::visible(c.arguments), ts::visible(fromLine(unixLines(r.out), "arguments:")));
        EXPECT_EQ(0u, r.exitCode);
    }
}

struct SplitCase {
    const char* name;
    const wchar_t* commandLine;
    const char* runtimeArgs;   // the C runtime's split, as the debug listing shows it
    const char* arguments;     // the library's, as the launch received it
};

// The C runtime applies the escape rules to the program name as well, so a
// quoted folder path ending in a backslash swallows the rest of the line;
// the library's program-name rule takes no escapes.
const SplitCase kSplitCases[] = {
    {"backslash before the closing quote", L"\"C:\\tools\\\" -flag",
     "Windows original main args:\r\n"
     "wwwd_args[0] = C:\\tools\" -flag\r\n",
     "arguments: 2\n"
     "  [0] C:\\tools\\\n"
     "  [1] -flag\n"
     "  [2] (null)\n"},
    {"two backslashes before the closing quote", L"\"C:\\tools\\\\\" -flag",
     "Windows original main args:\r\n"
     "wwwd_args[0] = C:\\tools\\\r\n"
     "wwwd_args[1] = -flag\r\n",
     "arguments: 2\n"
     "  [0] C:\\tools\\\\\n"
     "  [1] -flag\n"
     "  [2] (null)\n"},
};

TEST_F(LauncherTest, LaunchTakesTheLibrarysSplitNotTheRuntimes) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        ts::RunResult r = launch(L"quenby", c.commandLine, {{L"_JAVA_LAUNCHER_DEBUG", L""}});
        ASSERT_TRUE(r.started) << r.startError;
        EXPECT_EQ(ts::visible(c.runtimeArgs), ts::visible(beforeReport(r.out)));
        EXPECT_EQ(ts::visible(c.arguments), ts::visible(fromLine(unixLines(r.out), "arguments:")));
    }
}

struct ExitCase {
    const wchar_t* value;  // KELPRA_STANDIN_EXIT, or null for unset
    DWORD exitCode;
};

const ExitCase kExitCases[] = {
    {nullptr, 0}, {L"0", 0}, {L"1", 1}, {L"42", 42}, {L"255", 255}, {L"70000", 70000}, {L"-1", 0xFFFFFFFFu},
};

TEST_F(LauncherTest, LaunchResultIsTheExitCode) {
    for (const wchar_t* tool : {L"tallyfen", L"dashel"}) {
        for (const ExitCase& c : kExitCases) {
            SCOPED_TRACE(ts::narrow(tool) + " " + (c.value ? ts::narrow(c.value) : std::string("unset")));
            std::vector<ts::EnvChange> env;
            if (c.value != nullptr)
                env.push_back({L"KELPRA_STANDIN_EXIT", std::wstring(c.value)});
            ts::RunResult r = launch(tool, std::wstring(tool) + L" run", env);
            ASSERT_TRUE(r.started) << r.startError;
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(c.exitCode, r.exitCode);
            EXPECT_NE(std::string::npos, r.out.find("kelpra stand-in: launch"));
        }
    }
}

// A library that cannot give the stub its argument vector: the launcher ends
// with one line on standard error and exit code 1, launching nothing.
struct BrokenLibraryCase {
    const char* what;
    ts::EnvChange setting;
    const char* calls;      // what the stand-in saw, in order (its trace)
    const char* message;    // after "<tool>: "
};

const BrokenLibraryCase kBrokenLibraryCases[] = {
    {"negative argument count", {L"KELPRA_STANDIN_ARGC", L"-1"},
     "kelpra stand-in: KELPRA_InitArgProcessing\n"
     "kelpra stand-in: KELPRA_CmdToArgs\n"
     "kelpra stand-in: KELPRA_GetStdArgc\n",
     "the launch library reported a negative argument count (-1)\n"},
    {"most negative argument count", {L"KELPRA_STANDIN_ARGC", L"-2147483648"},
     "kelpra stand-in: KELPRA_InitArgProcessing\n"
     "kelpra stand-in: KELPRA_CmdToArgs\n"
     "kelpra stand-in: KELPRA_GetStdArgc\n",
     "the launch library reported a negative argument count (-2147483648)\n"},
    {"no memory for the vector", {L"KELPRA_STANDIN_NO_MEMORY", L""},
     "kelpra stand-in: KELPRA_InitArgProcessing\n"
     "kelpra stand-in: KELPRA_CmdToArgs\n"
     "kelpra stand-in: KELPRA_GetStdArgc\n"
     "kelpra stand-in: KELPRA_MemAlloc\n",
     "the launch library could not allocate the argument vector\n"},
    // The command line below splits into three arguments.
    {"a positive count without records", {L"KELPRA_STANDIN_NO_RECORDS", L""},
     "kelpra stand-in: KELPRA_InitArgProcessing\n"
     "kelpra stand-in: KELPRA_CmdToArgs\n"
     "kelpra stand-in: KELPRA_GetStdArgc\n"
     "kelpra stand-in: KELPRA_MemAlloc\n"
     "kelpra stand-in: KELPRA_GetStdArgs\n",
     "the launch library reported 3 arguments but gave no argument records\n"},
};

TEST_F(LauncherTest, BrokenLibraryEndsTheLauncherWithOneLineAndExitCodeOne) {
    for (const wchar_t* tool : {L"crimble", L"dashel"}) {
        for (const BrokenLibraryCase& c : kBrokenLibraryCases) {
            SCOPED_TRACE(ts::narrow(tool) + ": " + c.what);
            ts::RunResult r = launch(tool, std::wstring(tool) + L" a \"b c\"",
                                     {c.setting, {L"KELPRA_STANDIN_TRACE", L"1"}, {L"KELPRA_STANDIN_EXIT", L"7"}});
            ASSERT_TRUE(r.started) << r.startError;
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(1u, r.exitCode);
            EXPECT_EQ(ts::visible(c.calls), ts::visible(unixLines(r.out)));
            EXPECT_EQ(ts::visible(ts::narrow(tool) + ": " + c.message), ts::visible(unixLines(r.err)));
        }
    }
}

struct DebugCase {
    const char* name;
    const wchar_t* value;  // _JAVA_LAUNCHER_DEBUG, or null for unset
    const char* listing;   // what comes before the launch, bytes as written
};

const DebugCase kDebugCases[] = {
    {"unset", nullptr, ""},
    {"empty", L"",
     "Windows original main args:\r\n"
     "wwwd_args[0] = tallyfen\r\n"
     "wwwd_args[1] = -x\r\n"
     "wwwd_args[2] = y z\r\n"
     "wwwd_args[3] = 100%\r\n"},
    {"set", L"1",
     "Windows original main args:\r\n"
     "wwwd_args[0] = tallyfen\r\n"
     "wwwd_args[1] = -x\r\n"
     "wwwd_args[2] = y z\r\n"
     "wwwd_args[3] = 100%\r\n"},
    {"set to a word", L"false",
     "Windows original main args:\r\n"
     "wwwd_args[0] = tallyfen\r\n"
     "wwwd_args[1] = -x\r\n"
     "wwwd_args[2] = y z\r\n"
     "wwwd_args[3] = 100%\r\n"},
};

// The listing is the C runtime's split; "%" in an argument is printed, not
// taken for a format.
TEST_F(LauncherTest, DebugListingOnlyWhenTheVariableIsPresent) {
    for (const DebugCase& c : kDebugCases) {
        SCOPED_TRACE(c.name);
        std::vector<ts::EnvChange> env;
        if (c.value != nullptr)
            env.push_back({L"_JAVA_LAUNCHER_DEBUG", std::wstring(c.value)});
        ts::RunResult r = launch(L"tallyfen", L"tallyfen -x \"y z\" 100%", env);
        ASSERT_TRUE(r.started) << r.startError;
        EXPECT_EQ(ts::visible(c.listing), ts::visible(beforeReport(r.out)));
        EXPECT_EQ(ts::visible("arguments: 4\n"
                              "  [0] tallyfen\n"
                              "  [1] -x\n"
                              "  [2] y z\n"
                              "  [3] 100%\n"
                              "  [4] (null)\n"),
                  ts::visible(fromLine(unixLines(r.out), "arguments:")));
        EXPECT_EQ("", r.err);
    }
}

// Without the library the loader refuses the program before main runs.
TEST_F(LauncherTest, MissingLibraryStopsTheProgramAtLoadTime) {
    ts::RunResult r = launch(L"crimble", L"crimble a", {{L"_JAVA_LAUNCHER_DEBUG", L"1"}}, lonely_);
    ASSERT_FALSE(r.timedOut);
    if (r.started) {
        EXPECT_EQ(0xC0000135u, r.exitCode) << "expected STATUS_DLL_NOT_FOUND";
    } else {
        EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), r.startError);
    }
    EXPECT_EQ("", r.out);
}

// The stub copies nothing, so an argument as long as a command line can be
// reaches the launch whole.
TEST_F(LauncherTest, LongestCommandLinePassesWhole) {
    const std::string longArg(32000, 'q');
    ts::RunResult r = launch(L"orvel", L"orvel " + ts::widen(longArg) + L" end", {{L"_JAVA_LAUNCHER_DEBUG", L""}});
    ASSERT_TRUE(r.started) << r.startError;
    EXPECT_EQ("arguments: 3\n"
              "  [0] orvel\n"
              "  [1] " + longArg + "\n"
              "  [2] end\n"
              "  [3] (null)\n",
              fromLine(unixLines(r.out), "arguments:"));
    EXPECT_EQ("Windows original main args:\r\n"
              "wwwd_args[0] = orvel\r\n"
              "wwwd_args[1] = " + longArg + "\r\n"
              "wwwd_args[2] = end\r\n",
              beforeReport(r.out));
}

}  // namespace
