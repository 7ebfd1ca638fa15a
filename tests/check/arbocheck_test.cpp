// The real arbocheck.exe, beside the bridge simulator in a scratch folder,
// on windows that this test makes and tags for the simulator's fixture: the
// usage and bad arguments, /rules, no bridge and no window, /window, exit
// codes, the text format, /tree, /out and its failures, and every planted
// violation. It also leaves the JSON and SARIF of the recorded Swing window
// for the Linux-side parser check (check_outputs.py).
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <map>
#include <set>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "check_rules.h"
#include "planted_cases.h"
#include "sim_control.h"
#include "test_support.h"

namespace {

// Runs arbocheck.exe as a child process and compares its exit code, both output streams and its
// files with expected text written out here. The suite's set-up puts the program and the simulated
// bridge in one folder. A test then calls desktop(), which writes the fixture and creates tagged
// windows in this process, and arbocheck(), which passes the fixture's path to the child through
// its environment, so desktop() has to come first. The folder and the loaded simulator are shared
// by the tests; the windows belong to one test. Where a sample application makes the window,
// desktop() gets an empty title list.
const std::string kUsage =
    "Checks the Java windows on the desktop against accessibility rules.\r\n"
    "\r\n"
    "arbocheck [/window TEXT] [/format text|json|sarif] [/out FILE] [/tree] [/delay SECONDS] [/hidden]\r\n"
    "          [/only ID,ID...] [/skip ID,ID...] [/artifact URI] [/baseline FILE] [/suppress FILE]\r\n"
    "          [/wait SECONDS] [/launch \"COMMAND LINE\"] [/rules] [/?]\r\n"
    "\r\n"
    "  /window TEXT    only windows whose title contains TEXT (any case)\r\n"
    "  /format FORMAT  text (the default), json or sarif\r\n"
    "  /out FILE       write to FILE (replaced whole) instead of standard output\r\n"
    "  /tree           also write the whole tree (text and json)\r\n"
    "  /delay SECONDS  wait 0 to 600 seconds first, to open a menu or dialog\r\n"
    "  /hidden         also check names and actions of components that are visible\r\n"
    "                  but not showing (in a tab that is not selected)\r\n"
    "  /only ID,ID     run exactly these rules (those off by default too)\r\n"
    "  /skip ID,ID     leave these rules out\r\n"
    "  /artifact URI   sarif: also locate every result in this file, at line 1\r\n"
    "  /baseline FILE  an earlier json or sarif output; only new errors count\r\n"
    "  /suppress FILE  findings kept but not counted, lines \"RULE LOCATOR-PATTERN # WHY\"\r\n"
    "  /wait SECONDS   wait up to 0 to 3600 seconds for a Java window, and for its tree to settle\r\n"
    "  /launch \"CMD\"   start the application, check it (waiting 30 seconds unless /wait), close it\r\n"
    "  /rules          list the rules, with whether each runs by default, and stop\r\n"
    "  /?              show this help\r\n"
    "\r\n"
    "Exit code: 0 no error found, 1 errors found, 2 the check could not run, 87 bad arguments.\r\n";

const char kNoBridge[] =
    "arbocheck: the Java accessibility bridge (WINDOWSTESSEL-64.dll) could not be loaded; nothing was checked.\r\n";
// The wording for a run without /window and /wait; those options give longer messages, which their
// tests spell out. The comparison is exact, down to the CR LF, so a change of wording in the
// program has to be made here too.
const char kNoWindow[] = "arbocheck: no Java window was found; nothing was checked.\r\n";

// UTF-8 never needs more UTF-16 units than it has bytes, so a buffer of the text's size is enough:
// the three bytes of a long dash become one unit. The extra unit keeps the size passed in above
// zero, because zero would ask the function for the needed length instead of a conversion. An
// empty text makes the call fail with 0, and the result is then an empty string.
std::wstring fromUtf8(const std::string& text) {
    std::wstring wide(text.size() + 1, L'\0');
    int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                    static_cast<int>(wide.size()));
    wide.resize(units > 0 ? static_cast<size_t>(units) : 0);
    return wide;
}

// The windows need no behaviour of their own: what arbocheck reports about components comes from
// the fixture, so default handling of each message is enough.
LRESULT CALLBACK plainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Fixture shared by all the tests below. The static members are set once in SetUpTestSuite, while
// fixturePath and windows start empty for each test, because googletest builds a new object per
// test.
class Arbocheck : public ::testing::Test {
protected:
    // Runs once, before the first test. The order matters for the outputs folder: it is emptied
    // here, before any test writes to it, so that a file found there later comes from this run. An
    // ASSERT that fails leaves the remaining steps undone, including the window class that
    // desktop() needs.
    static void SetUpTestSuite() {
        // The outputs that the Linux-side checks read: only this run's.
        std::wstring outputs = ts::testDir() + L"\\check-outputs";
        // The result is not looked at, because the call also fails when the folder is already
        // there, which is the normal case from the second run on.
        CreateDirectoryW(outputs.c_str(), nullptr);
        WIN32_FIND_DATAW old;
        HANDLE search = FindFirstFileW((outputs + L"\\*").c_str(), &old);
        // The search returns "." and ".." as well; the directory test in the loop skips them along
        // with real subfolders. The loop does not start when the search found nothing, since the
        // handle is then INVALID_HANDLE_VALUE and `old` holds no entry.
        for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &old)) {
            if ((old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                DeleteFileW((outputs + L"\\" + old.cFileName).c_str());
        }
        if (search != INVALID_HANDLE_VALUE)
            FindClose(search);
        // One folder serves the whole suite, so files written by one test are still there for the
        // next. Tests that rely on a name being absent, such as missing.json, absent.txt, kept.txt
        // or the folder "missing", break if another test starts to create it, and a stray .tmp
        // file here fails the tests that look for leftovers.
        dir = new std::wstring(ts::makeScratchDir(L"arbocheck"));
        ASSERT_TRUE(CopyFileW((ts::binDir() + L"\\arbocheck.exe").c_str(), (*dir + L"\\arbocheck.exe").c_str(),
                              FALSE));
        // The bridge is copied beside the program, which is where arbocheck finds it;
        // NoBridgeAndNoWindowGive2 shows the result when the DLL is neither there nor on the PATH.
        ASSERT_TRUE(CopyFileW((ts::simDir() + L"\\WINDOWSTESSEL-64.dll").c_str(),
                              (*dir + L"\\WINDOWSTESSEL-64.dll").c_str(), FALSE));
        // The test's own copy of the simulator, loaded from elsewhere: it only
        // tells the fixture's tag, so that arbocheck's simulator takes this
        // test's windows for the fixture's.
        ASSERT_TRUE(loadSimBridge(ts::simDir() + L"\\WINDOWSTESSEL-64.dll", &sim));
        // SunAwtFrame is the class name that Java's AWT gives its frames, and the fixtures name
        // the same class for their windows. If the registration fails, CreateWindowExW in
        // desktop() returns null and the ASSERT there reports it.
        WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = plainWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "SunAwtFrame";
        RegisterClassExA(&windowClass);
    }

    // The windows belong to the test process, which lives on after the test, so without this they
    // would stay on the desktop and be found by the next test's arbocheck.
    void TearDown() override { closeWindows(); }

    // Writes the fixture, and shows its windows 1..count with these titles.
    void desktop(const std::string& fixture, const std::vector<std::string>& titles = {"Form"}) {
        // The old windows go before the new fixture is written, so a test may call this several
        // times and have just the latest desktop. The ASSERTs below leave this function but not
        // the calling test, which then runs on with whatever windows were made so far.
        closeWindows();
        fixturePath = *dir + L"\\fixture.json";
        ASSERT_TRUE(ts::writeFile(fixturePath, fixture));
        // The test's own simulator has to load the file before it is asked for the tag; the tag
        // belongs to the loaded fixture and is put on each window below.
        ASSERT_EQ(sim.simLoadFixture(ts::narrow(fixturePath).c_str()), 0);
        unsigned tag = sim.simFixtureTag();
        for (size_t i = 0; i < titles.size(); ++i) {
            // The size of 50 by 50 does not reach the results: the bounds that arbocheck prints
            // are those in the fixture, such as (0, 0, 400, 300) in TreeInText.
            HWND window = CreateWindowExW(0, L"SunAwtFrame", fromUtf8(titles[i]).c_str(), WS_POPUP, 0, 0, 50, 50,
                                          nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
            ASSERT_NE(window, nullptr);
            // Marks count from 1 and follow the order of the fixture's "windows" array, so the
            // titles must be given in that order too. With {"Orders", "Settings"} the first window
            // gets mark 1 and shows the first root, the second gets mark 2. An empty list makes no
            // window at all.
            simMarkWindow(window, static_cast<int>(i + 1));
            simTagWindow(window, tag);
            windows.push_back(window);
        }
    }

    // Clearing the list makes a second call harmless, which happens whenever desktop() has run and
    // TearDown follows. DestroyWindow works just for the thread that created the window, so this
    // has to run on the test's own thread.
    void closeWindows() {
        for (HWND window : windows)
            DestroyWindow(window);
        windows.clear();
    }

    // Runs the program in the shared folder, so relative file names in `args` are resolved there,
    // and returns when it has ended. A non-empty `failAllocation` is the number of the allocation
    // that is to fail in the child. Start and timeout are checked with EXPECT, so the caller still
    // gets the result and can add its own failures.
    ts::RunResult arbocheck(const std::wstring& args, const std::wstring& program = L"",
                            const std::wstring& failAllocation = L"") {
        ts::RunOptions options;
        options.env.push_back({L"HALVANE_SIM_FIXTURE", fixturePath});
        if (!failAllocation.empty())
            options.env.push_back({L"HALVANE_FAIL_ALLOCATION", failAllocation});
        options.workingDir = *dir;
        // Two minutes is far above what the runs need, including those with /wait 30; a child that
        // hangs is reported as timed out instead of blocking the suite.
        options.timeoutMs = 120000;
        ts::RunResult result = ts::run(program.empty() ? *dir + L"\\arbocheck.exe" : program, args, options);
        EXPECT_TRUE(result.started);
        EXPECT_FALSE(result.timedOut);
        return result;
    }

    static std::wstring* dir;
    static SimBridge sim;
    // Set by desktop() and still empty in tests that do not call it. Those expect the program to
    // stop at its arguments, with the help, the rule list or exit code 87.
    std::wstring fixturePath;
    std::vector<HWND> windows;
};

std::wstring* Arbocheck::dir = nullptr;
SimBridge Arbocheck::sim;

// "LEVEL RULE  PATH: DETAIL. ADVICE  LOCATOR" lines as "RULE  PATH: DETAIL",
// and the summary. The advice and locator (checked whole by the tests above
// and below) are taken off by the rule's advice text.
std::string rulesAndPaths(const std::string& text) {
    // Example: "error action-missing  Form [frame] / OK [push button]: no accessible action.
    // Expose ... action.  Form/frame:Form/push button:OK" becomes "action-missing  Form [frame] /
    // OK [push button]: no accessible action". A line whose rule is not recognised stays whole.
    // That is how the summary gets through, and also how a line starting with "new " or
    // "suppressed " would.
    std::string result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // For a last line without CR LF, `end` is the text's size and this goes two past it, which
        // ends the loop.
        start = end + 2;
        size_t space = line.find(' ');
        // The first double space closes the rule id. The summary has single spaces only, so `rule`
        // becomes empty there and matches no entry of the table.
        size_t ruleEnd = line.find("  ");
        std::string rule = space != std::string::npos && ruleEnd != std::string::npos
                               ? line.substr(space + 1, ruleEnd - space - 1)
                               : "";
        const CheckRule* known = nullptr;
        for (const CheckRule& entry : kCheckRules)
            known = rule == entry.id ? &entry : known;
        std::string advice = known != nullptr ? std::string(". ") + known->advice + "  " : "";
        // Searched from the end, because a component's name earlier in the line could hold the
        // same words, while the advice is the last thing before the locator.
        size_t at = known != nullptr ? line.rfind(advice) : std::string::npos;
        // A finding without a detail has its advice straight after the path and a colon, with no
        // full stop before it. What is kept is then "RULE  PATH".
        if (known != nullptr && at == std::string::npos) {
            advice = std::string(": ") + known->advice + "  ";
            at = line.rfind(advice);
        }
        if (at == std::string::npos)
            result += line + "\n";
        else
            result += line.substr(space + 1, at - space - 1) + "\n";
    }
    return result;
}

// The planted findings are written with the tree's labels, whose unnamed
// components start with a space; arbocheck writes them without it.
std::string withoutTreeSpace(std::string findings) {
    // Turns "Back [panel] /  [text]" into "Back [panel] / [text]". The pattern begins with the
    // slash, so the double space after the rule id is left alone. After the erase the same
    // position no longer matches, so the search can go on from there and comes to an end.
    for (size_t at = findings.find("/  ["); at != std::string::npos; at = findings.find("/  [", at))
        findings.erase(at + 1, 1);
    return findings;
}

TEST_F(Arbocheck, UsageOnRequest) {
    // The spellings cover the three prefixes, the short and long form and mixed case. Help is a
    // success: exit code 0 and the text on standard output, whereas the same text after a bad
    // argument goes to standard error with 87.
    for (const wchar_t* args : {L"/?", L"-?", L"/help", L"-HELP", L"--help", L"-h", L"/H"}) {
        SCOPED_TRACE(ts::narrow(args));
        ts::RunResult result = arbocheck(args);
        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_EQ(result.out, kUsage);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(Arbocheck, BadArgumentsGive87AndTheUsageOnStandardError) {
    // The message quotes the argument as it was typed, so "/tree -TREE" complains about "-TREE"
    // although both are one option. In the same way "/help /?" counts as a repeat, because the two
    // are one option. A value joined to an option that takes none, as in "/tree:yes", makes the
    // whole argument unknown, and a trailing comma in /only is an empty id instead of being
    // ignored.
    struct Case {
        const wchar_t* args;
        const char* reason;
    } cases[] = {
        {L"/bogus", "unknown argument \"/bogus\""},
        {L"window x", "unknown argument \"window\""},
        {L"/", "unknown argument \"/\""},
        {L"/format", "\"/format\" needs a value"},
        {L"/format xml", "unknown format \"xml\" (text, json or sarif)"},
        {L"/tree -TREE", "\"-TREE\" is given more than once"},
        {L"/delay 601", "the delay must be a whole number of seconds from 0 to 600, not \"601\""},
        {L"/delay -1", "the delay must be a whole number of seconds from 0 to 600, not \"-1\""},
        {L"/delay 1.5", "the delay must be a whole number of seconds from 0 to 600, not \"1.5\""},
        {L"/out \"\"", "/out needs a file name"},
        {L"/window", "\"/window\" needs a value"},
        {L"/artifact \"\"", "/artifact needs a URI"},
        {L"/artifact a /ARTIFACT b", "\"/ARTIFACT\" is given more than once"},
        {L"/wait 3601", "the wait must be a whole number of seconds from 0 to 3600, not \"3601\""},
        {L"/wait x", "the wait must be a whole number of seconds from 0 to 3600, not \"x\""},
        {L"/launch \"\"", "/launch needs a command line"},
        {L"/baseline \"\"", "/baseline needs a file name"},
        {L"/format=xml", "unknown format \"xml\" (text, json or sarif)"},
        {L"/out:", "/out needs a file name"},
        {L"/tree:yes", "unknown argument \"/tree:yes\""},
        {L"/help=1", "unknown argument \"/help=1\""},
        {L"/window:a /window b", "\"/window\" is given more than once"},
        {L"---help", "unknown argument \"---help\""},
        {L"/help /?", "\"/?\" is given more than once"},
        {L"/only name-missing,bogus", "unknown rule \"bogus\" (arbocheck /rules lists them)"},
        {L"/skip \"\"", "an empty rule id in \"\""},
        {L"/only name-missing,", "an empty rule id in \"name-missing,\""},
        {L"/skip name_missing", "unknown rule \"name_missing\" (arbocheck /rules lists them)"},
        {L"/only", "\"/only\" needs a value"},
        {L"/hidden /HIDDEN", "\"/HIDDEN\" is given more than once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ts::narrow(c.args));
        ts::RunResult result = arbocheck(c.args);
        EXPECT_EQ(result.exitCode, 87u);
        EXPECT_EQ(result.out, "");
        // The reason is followed by an empty line and the whole usage, and standard output stays
        // empty, so a script that reads the output gets no help text in place of a report.
        EXPECT_EQ(result.err, "arbocheck: " + std::string(c.reason) + "\r\n\r\n" + kUsage);
    }
}

TEST_F(Arbocheck, RulesListedWithLevelDefaultAndAdvice) {
    ts::RunResult result = arbocheck(L"/RULES");
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.err, "");
    // The list is written out instead of being built from kCheckRules, so a change to that table
    // shows up here and has to be repeated. Columns are padded: the longest id,
    // label-target-not-control, has 24 characters and is followed by two spaces, so the level
    // starts at column 26 for all the rules. One rule, name-equals-description, runs on request
    // and not by default.
    EXPECT_EQ(result.out,
              "name-missing              error    default    Give it an accessible name, or a labeledBy relation to "
              "its visible label (JLabel.setLabelFor).\r\n"
              "image-unnamed             review   default    If the icon tells something, give it an accessible name "
              "or description; a decorative one needs none.\r\n"
              "action-missing            error    default    Expose what it does (for example click) as an accessible "
              "action.\r\n"
              "text-missing              error    default    Expose the text through the accessible text "
              "interface.\r\n"
              "value-missing             error    default    Expose its current, minimum and maximum value through "
              "the accessible value interface.\r\n"
              "state-conflict            error    default    Report focused only with focusable and expanded only "
              "with expandable, and never expanded and collapsed at once.\r\n"
              "not-focusable             warning  default    Make it focusable, so that keyboard users can reach "
              "it.\r\n"
              "name-equals-description   warning  on request Let the description add to the name, or leave it "
              "empty.\r\n"
              "name-too-long             warning  default    Keep the name short; put longer text in the "
              "description.\r\n"
              "bounds-empty              warning  default    Give it a size, or do not report it as showing.\r\n"
              "relation-unpaired         review   default    Set the inverse relation on the target too: "
              "controllerFor with controlledBy, flowsTo with flowsFrom.\r\n"
              "index-mismatch            warning  default    Report the index at which the parent gives the "
              "component.\r\n"
              "bounds-outside-parent     review   default    Check its position: it may be off screen, or its "
              "parent's bounds may be wrong.\r\n"
              "sibling-duplicate         review   default    Give each one a name that tells it apart from the "
              "others.\r\n"
              "radio-ungrouped           review   default    Group it with the other buttons of its choice through a "
              "memberOf relation (a ButtonGroup).\r\n"
              "focus-multiple            review   default    Report the focused state on one component at a "
              "time.\r\n"
              "context-unreadable        error    default    Check that the component's accessible context is valid "
              "and answers requests.\r\n"
              "label-target-not-control  review   default    Link the label to the control inside the container, "
              "unless it is meant to name the container.\r\n"
              "role-generic              warning  default    Give the custom component an accessible context with "
              "the role of what it is (button, check box, ...).\r\n"
              "name-not-descriptive      review   default    Name it after what it does (for example \"Close\"), and "
              "keep the symbol for the eye.\r\n");
}

// /only, /skip and /hidden pick what runs; the exit code follows the errors
// that the chosen rules found.
TEST_F(Arbocheck, OnlySkipAndHidden) {
    // Five components: the frame, Help, OK, Back and the text field inside Back. Back and its
    // field are visible without being showing, like the content of a tab that is not selected, so
    // the field's missing name is reported just with /hidden. A child without a role counts as a
    // panel, as the expected paths show.
    desktop(formWith(R"({"name":"Help","description":"Help"},)"
                     R"({"name":"OK","role":"push button","states":"enabled,focusable,visible,showing"},)"
                     R"({"name":"Back","states":"enabled,visible","children":[)"
                     R"({"role":"text","text":{},"states":"enabled,focusable,visible"}]})"));
    const std::string ok = "action-missing  Form [frame] / OK [push button]: no accessible action\n";
    const std::string hidden = "name-missing  Form [frame] / Back [panel] /  [text]: focusable and visible (not "
                               "showing), without a name or a labeledBy target\n";
    const std::string help = "name-equals-description  Form [frame] / Help [panel]: the description is the name "
                             "again\n";
    // The last case names action-missing in both /only and /skip, and /skip wins. The fourth shows
    // that rule ids match in any case and that the findings come in tree order, Help before OK,
    // and not in the order of the rule table. A run with warnings alone ends with 0.
    struct Case {
        const wchar_t* args;
        std::string findings;
        unsigned exitCode;
    } cases[] = {
        {L"", ok + "5 components, 1 error, 0 warnings, 0 to review\n", 1},
        {L"/hidden", ok + hidden + "5 components, 2 errors, 0 warnings, 0 to review\n", 1},
        {L"/only name-equals-description", help + "5 components, 0 errors, 1 warning, 0 to review\n", 0},
        {L"-ONLY Name-Equals-Description,action-missing", help + ok + "5 components, 1 error, 1 warning, 0 to review\n", 1},
        {L"/skip action-missing", "5 components, 0 errors, 0 warnings, 0 to review\n", 0},
        {L"/skip action-missing /hidden", hidden + "5 components, 1 error, 0 warnings, 0 to review\n", 1},
        {L"/only \"name-missing, action-missing\" /skip action-missing /hidden",
         hidden + "5 components, 1 error, 0 warnings, 0 to review\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ts::narrow(c.args));
        ts::RunResult result = arbocheck(c.args);
        EXPECT_EQ(rulesAndPaths(result.out), withoutTreeSpace(c.findings));
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(Arbocheck, NoBridgeAndNoWindowGive2) {
    // A folder without the bridge, and a PATH without the simulator's.
    std::wstring bare = ts::makeScratchDir(L"arbocheck-bare");
    ASSERT_TRUE(CopyFileW((ts::binDir() + L"\\arbocheck.exe").c_str(), (bare + L"\\arbocheck.exe").c_str(), FALSE));
    // Not run through arbocheck(), because that starts the copy which has the bridge beside it and
    // leaves the PATH as it is.
    ts::RunOptions options;
    options.env.push_back({L"PATH", std::wstring(L"C:\\windows\\system32;C:\\windows")});
    options.workingDir = bare;
    ts::RunResult result = ts::run(bare + L"\\arbocheck.exe", L"", options);
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kNoBridge);

    // The fixture describes a window, but the empty title list creates none. The bridge therefore
    // loads and the search for windows is what fails.
    desktop(formWith(R"({"name":"A"})"), {});
    result = arbocheck(L"");
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kNoWindow);
}

// One defect of each level: OK has no action (error), Gap is showing with a width of 0 (warning)
// and X is named by a symbol (to review). Orders has two components and Settings three, which
// gives the 5, 2 and 3 of the summaries below.
const char kTwoWindows[] = R"({"windows":[
    {"class":"SunAwtFrame","root":{"name":"Orders","role":"frame","bounds":[0,0,400,300],
        "children":[{"name":"OK","role":"push button","states":"enabled,focusable,visible,showing"}]}},
    {"class":"SunAwtFrame","root":{"name":"Settings","role":"frame","bounds":[0,0,400,300],
        "children":[{"name":"Gap","role":"check box","actions":["click"],"states":"enabled,focusable,visible,showing",
                     "bounds":[0,0,0,5]},{"name":"X","role":"push button","actions":["click"],
                     "states":"enabled,focusable,visible,showing"}]}}]})";

TEST_F(Arbocheck, TextFormatAndExitCodes) {
    // Orders is created first and Settings second, so Settings is the newer window and its
    // findings come first in the output. The long dash checks that a title outside ASCII gets
    // through to the locator as UTF-8; the component's path shows the root's name, not the title.
    desktop(kTwoWindows, {"Orders \xe2\x80\x94 Main", "Settings"});
    // Windows in the platform's order: the newer one first.
    ts::RunResult result = arbocheck(L"/format TEXT");
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.err, "");
    const std::string settings =
        "warning bounds-empty  Settings [frame] / Gap [check box]: showing with a size of 0 x 5. Give it a size, or "
        "do not report it as showing.  Settings/frame:Settings/check box:Gap\r\n"
        "review name-not-descriptive  Settings [frame] / X [push button]: named only by a symbol. Name it after "
        "what it does (for example \"Close\"), and keep the symbol for the eye.  Settings/frame:Settings/push button:X\r\n";
    const std::string orders =
        "error action-missing  Orders [frame] / OK [push button]: no accessible action. Expose what it does (for "
        "example click) as an accessible action.  Orders \xe2\x80\x94 Main/frame:Orders/push button:OK\r\n";
    EXPECT_EQ(result.out, settings + orders + "5 components, 1 error, 1 warning, 1 to review\r\n");

    // Only warnings: exit code 0. The title is matched in any case.
    result = arbocheck(L"-window sETTINGS");
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.out, settings + "3 components, 0 errors, 1 warning, 1 to review\r\n");
    // The space after 2014 ends the hexadecimal escape; a letter from a to f or a digit directly
    // after it would be read as part of the character.
    result = arbocheck(L"/Window \"orders \x2014 main\"");
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.out, orders + "2 components, 1 error, 0 warnings, 0 to review\r\n");

    // The value joined to its option by ":" or "=", the rest of the argument
    // whole (a title may hold either).
    for (const wchar_t* args : {L"/window:settings /format=text", L"--WINDOW=Settings -format:TEXT"}) {
        SCOPED_TRACE(ts::narrow(args));
        result = arbocheck(args);
        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_EQ(result.out, settings + "3 components, 0 errors, 1 warning, 1 to review\r\n");
    }
    // The value is split off at the first separator, so the title looked for is "Orders:x" with
    // its colon, as the message confirms. No title contains that, hence exit code 2.
    result = arbocheck(L"/window:Orders:x");
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(result.err, "arbocheck: no Java window has a title that contains \"Orders:x\"; nothing was checked.\r\n");

    result = arbocheck(L"/window Invoices");
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "arbocheck: no Java window has a title that contains \"Invoices\"; nothing was checked.\r\n");
}

TEST_F(Arbocheck, DelayWaitsBeforeTheCheck) {
    desktop(formWith(R"({"name":"Fine"})"));
    // The unsigned subtraction stays right when the tick counter wraps. The measured time also
    // holds the program's start and the check itself, so there is a lower limit and no upper one.
    DWORD start = GetTickCount();
    ts::RunResult result = arbocheck(L"/delay 2");
    DWORD waited = GetTickCount() - start;
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.out, "2 components, 0 errors, 0 warnings, 0 to review\r\n");
    EXPECT_GE(waited, 2000u);
    result = arbocheck(L"-DELAY 0");
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.out, "2 components, 0 errors, 0 warnings, 0 to review\r\n");
}

TEST_F(Arbocheck, TreeInText) {
    desktop(R"({"windows":[{"class":"SunAwtFrame","root":{"name":"Form","role":"frame","bounds":[0,0,400,300],
        "children":[{"name":"Caf\u00e9 \u4f60","role":"label","states":"enabled,showing","bounds":[1,2,3,4]},
                    {"name":"","role":"panel","states":"enabled,showing","bounds":[5,6,7,8]},
                    {"null":true}]}}]})",
            {"Form"});
    ts::RunResult result = arbocheck(L"/tree");
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.out,
              "Window \"Form\"\r\n"
              "  Form [frame] {enabled,visible,showing} (0, 0, 400, 300)\r\n"
              "    Caf\xc3\xa9 \xe4\xbd\xa0 [label] {enabled,showing} (1, 2, 3, 4)\r\n"
              "    [panel] {enabled,showing} (5, 6, 7, 8)\r\n"
              "    (unreadable)\r\n"
              "\r\n"
              "error context-unreadable  Form [frame] / ERROR calling GetAccessibleContextInfo; vmID = 1, context = "
              "0000000000000000: its accessible information could not be read. Check that the component's "
              "accessible context is valid and answers requests.  Form/frame:Form/:\r\n"
              "4 components, 1 error, 0 warnings, 0 to review\r\n");
}

TEST_F(Arbocheck, OutFileReplacedWholeOrLeftAlone) {
    desktop(formWith(R"({"name":"Fine"})"));
    std::wstring out = *dir + L"\\result.txt";
    // The old text is longer than the new one, so writing over the start of the file without
    // cutting it would leave a tail that the comparison below finds.
    ASSERT_TRUE(ts::writeFile(out, "old contents that are longer than the new ones, much longer\r\n"));
    ts::RunResult result = arbocheck(L"/out result.txt");
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ts::readFile(out).value_or(""), "2 components, 0 errors, 0 warnings, 0 to review\r\n");

    // A folder that does not exist: nothing written, exit code 2.
    result = arbocheck(L"/out missing\\result.txt");
    EXPECT_EQ(result.exitCode, 2u);
    // Searching backwards from position 0 can match just there, so this tests what the message
    // starts with. The text after the colon, the cause, is left open.
    EXPECT_EQ(result.err.rfind("arbocheck: cannot write missing\\result.txt: ", 0), 0u) << result.err;
    // A target that cannot be replaced (a folder): the folder stays, and no
    // temporary file is left beside it.
    CreateDirectoryW((*dir + L"\\taken").c_str(), nullptr);
    result = arbocheck(L"/out taken");
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(result.err.rfind("arbocheck: cannot replace taken: ", 0), 0u) << result.err;
    EXPECT_NE(GetFileAttributesW((*dir + L"\\taken").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    WIN32_FIND_DATAW found;
    // Expects the search to fail, meaning that no .tmp file is left. If one is there, its name
    // goes into the failure message and the handle is closed.
    HANDLE search = FindFirstFileW((*dir + L"\\*.tmp").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << ts::narrow(found.cFileName);
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    // Held open without sharing by another program: the old file stays whole.
    HANDLE holder = CreateFileW(out.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // The format is changed to JSON on purpose of the comparison: a text report of this window
    // would equal the old contents, and a replaced file could not be told from an untouched one.
    // The holder shares reading alone, so Windows refuses to write, delete or replace the file
    // until it is closed.
    result = arbocheck(L"/out result.txt /format json");
    CloseHandle(holder);
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(ts::readFile(out).value_or(""), "2 components, 0 errors, 0 warnings, 0 to review\r\n");
}

// True as soon as one .tmp file is in the folder itself; subfolders are not searched, and a folder
// that cannot be searched counts as having none.
bool anyTemporaryFile(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

// A target name of 255 characters (the most a file name may have) and a
// folder holding leftovers of earlier runs: the temporary file's own name
// stays short and unique.
TEST_F(Arbocheck, OutFileWithTheLongestNameAndLeftoversBeside) {
    desktop(formWith(R"({"name":"Fine"})"));
    std::wstring folder = ts::makeScratchDir(L"arbocheck-long");
    // 251 letters and ".txt" make the 255. A temporary name made by adding something to this one
    // would be too long for the file system, so the run succeeds just when the temporary name is
    // formed in another way.
    std::wstring name(251, L'n');
    name += L".txt";
    for (int i = 0; i < 3; ++i) {
        wchar_t leftover[64];
        swprintf(leftover, 64, L"\\result.txt.arbocheck-%d.tmp", i);
        ASSERT_TRUE(ts::writeFile(folder + leftover, "left by a killed run"));
    }
    ts::RunResult result = arbocheck(L"/out \"" + folder + L"\\" + name + L"\"");
    EXPECT_EQ(result.exitCode, 0u) << result.err;
    EXPECT_EQ(ts::readFile(folder + L"\\" + name).value_or(""), "2 components, 0 errors, 0 warnings, 0 to review\r\n");
    WIN32_FIND_DATAW found;
    int temporaries = 0;
    HANDLE search = FindFirstFileW((folder + L"\\*.tmp").c_str(), &found);
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found))
        ++temporaries;
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    // Exactly the three planted leftovers: the run has neither reused nor removed a file that is
    // not its own, and its own temporary file is gone.
    EXPECT_EQ(temporaries, 3);
}

// An allocation that fails anywhere (the test hook fails the Nth one) ends
// the check with exit code 2 and its message, or is absorbed where the walk
// cuts for lack of memory; /out is then untouched and nothing is left.
TEST_F(Arbocheck, AllocationFailureAnywhereEndsCleanly) {
    // A chain of 300 buttons without an action, followed by the planted cases, gives the walk, the
    // findings and the writing plenty of allocations, so the numbers tried below hit different
    // stages. The three closing braces end the template, the generator and the component.
    std::string children = R"({"generate":{"shape":"chain","depth":300,"template":{"role":"push button",)" +
                           std::string(kButtonStates) + "}}}";
    for (const PlantedCase& planted : kPlanted)
        children += "," + planted.children;
    desktop(formWith(children));
    std::wstring out = *dir + L"\\failing.json";
    const std::string old = "old report\r\n";
    int failedRuns = 0;
    for (const wchar_t* nth : {L"1", L"2", L"3", L"5", L"10", L"20", L"40", L"100", L"200", L"400", L"1000",
                               L"2000", L"3000", L"5000", L"10000", L"20000", L"30000"}) {
        SCOPED_TRACE(ts::narrow(nth));
        // Put back before each run, so that what the file holds afterwards is the work of this run
        // and not of the one before.
        ASSERT_TRUE(ts::writeFile(out, old));
        ts::RunResult result = arbocheck(L"/format json /out failing.json", L"", nth);
        EXPECT_FALSE(anyTemporaryFile(*dir));
        if (result.exitCode == 2u) {
            ++failedRuns;
            EXPECT_EQ(result.err, "arbocheck: not enough memory for the check.\r\n");
            EXPECT_EQ(ts::readFile(out).value_or(""), old);
        } else {
            // When the failure was absorbed, or the run made fewer allocations than the number,
            // the check has to finish normally: 1 for the errors in the fixture, and the old
            // report replaced.
            EXPECT_EQ(result.exitCode, 1u) << result.err;
            EXPECT_NE(ts::readFile(out).value_or(""), old);
        }
    }
    // Without this the loop would also pass if the hook did nothing and all runs ended normally.
    // The run after it uses a number far beyond the allocations made and shows that the same input
    // gives 1 when nothing fails.
    EXPECT_GE(failedRuns, 5);
    ts::RunResult result = arbocheck(L"/format json /out failing.json", L"", L"100000000");
    EXPECT_EQ(result.exitCode, 1u);
}

// A chain deeper than the walk goes: the window is marked as cut, and the
// whole tree, 20,000 levels of nesting, is written (without indentation,
// which would grow with the depth) and reads back.
TEST_F(Arbocheck, DeepTreeIsCutAndWrittenWhole) {
    // The chain is 5 levels deeper than the walk's limit of 20,000. Generated nodes have no defect
    // that the default rules report, so the exit code is 0: being cut is marked in the output and
    // is not an error.
    desktop(R"({"windows":[{"class":"SunAwtFrame","root":{"generate":{"shape":"chain","depth":20005}}}]})");
    std::wstring out = *dir + L"\\deep.json";
    ts::RunResult result = arbocheck(L"/tree /format json /out deep.json");
    EXPECT_EQ(result.exitCode, 0u) << result.err;
    // With the last argument false, the parser returns a discarded value for bad JSON instead of
    // throwing, and the ASSERT after it can then report it.
    nlohmann::json document = nlohmann::json::parse(ts::readFile(out).value_or(""), nullptr, false);
    ASSERT_FALSE(document.is_discarded());
    EXPECT_EQ(document["windows"][0]["components"], 20000);
    EXPECT_EQ(document["windows"][0]["cut"], true);
    EXPECT_EQ(document["summary"]["components"], 20000);
    // Follows the chain with a pointer in a loop, not by recursion, so 20,000 levels cost no stack
    // here. The names count from 0 and the levels from 1, so the node at level 20000 is "Node
    // 19999".
    const nlohmann::json* node = &document["windows"][0]["tree"];
    int depth = 1;
    while (!(*node)["children"].empty()) {
        ASSERT_EQ((*node)["children"].size(), 1u) << "at depth " << depth;
        node = &(*node)["children"][0];
        ++depth;
    }
    EXPECT_EQ(depth, 20000);
    EXPECT_EQ((*node)["name"], "Node 19999");

    // In text, deep lines keep a bounded indent and say their level.
    result = arbocheck(L"/tree");
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_NE(result.out.find("\r\n" + std::string(80, ' ') + "(level 20000) Node 19999 [panel]"), std::string::npos);
    // The limit is 4,000,000 characters. With two spaces more on each level the indentation alone
    // would come to about 400 million, so this fails if the indent grows with the depth again.
    EXPECT_LT(result.out.size(), 20000u * 200u);
}

// Locators by hand: the title and names escaped, "[n]" only on siblings
// that share role and name, an unreadable component as ":".
TEST_F(Arbocheck, LocatorNamesEachComponent) {
    // The role and states of a button, with no "actions", so each component that uses it gives an
    // action-missing finding and thus a line with its locator.
    const std::string button = std::string(R"("role":"push button",)") + kButtonStates;
    desktop(R"({"windows":[{"class":"SunAwtFrame","root":{"name":"Orders","role":"frame",)"
            R"("states":"enabled,visible,showing","bounds":[0,0,400,300],"children":[)"
            "{\"name\":\"Save\"," + button + "},{\"name\":\"Save\",\"role\":\"check box\",\"actions\":[\"click\"],"
            "\"bounds\":[0,0,0,5]," + kButtonStates + "},"
            "{\"name\":\"Save\"," + button + "},"
            R"({"role":"panel","children":[{"name":"a/b[c]\\d:e]",)" + button + "},{\"name\":\"\"," + button + "}]},"
            R"({"null":true},{"name":"Line\r\nbreak",)" + button + "}]}}]}",
            {"Orders/2 [x]\\y"});
    ts::RunResult result = arbocheck(L"/format json");
    EXPECT_EQ(result.exitCode, 1u) << result.err;
    nlohmann::json document = nlohmann::json::parse(result.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << result.out;
    std::string locators;
    for (const nlohmann::json& finding : document["findings"])
        locators += finding["rule"].get<std::string>() + "  " + finding["locator"].get<std::string>() + "\n";
    // The title Orders/2 [x]\y as a locator step: "/", "[" and the backslash get a backslash
    // before them, as these have a meaning in locators, while "]" and ":" stay as they are. The
    // title is the first step and the root the second.
    const std::string title = "Orders\\/2 \\[x]\\\\y/frame:Orders";
    // The two buttons called Save are numbered [1] and [2]; the check box called Save stands
    // between them without a number, as its role differs. The unnamed button gives two findings
    // with one and the same locator, so a locator identifies a component and not a finding.
    EXPECT_EQ(locators, "action-missing  " + title + "/push button:Save[1]\n"
                        "bounds-empty  " + title + "/check box:Save\n"
                        "action-missing  " + title + "/push button:Save[2]\n"
                        "sibling-duplicate  " + title + "/push button:Save[2]\n"
                        "action-missing  " + title + "/panel:/push button:a\\/b\\[c]\\\\d:e]\n"
                        "name-missing  " + title + "/panel:/push button:\n"
                        "action-missing  " + title + "/panel:/push button:\n"
                        "context-unreadable  " + title + "/:\n"
                        "action-missing  " + title + "/push button:Line\r\nbreak\n");
    // The text format keeps one line per finding: CR and LF shown escaped.
    result = arbocheck(L"");
    EXPECT_NE(result.out.find("Line\\r\\nbreak [push button]: no accessible action. Expose what it does (for example click) as an "
                              "accessible action.  " + title + "/push button:Line\\r\\nbreak\r\n"),
              std::string::npos)
        << result.out;
    // Nine findings and the summary make ten lines. A raw line break from the last button's name
    // would add to the count.
    size_t lines = 0;
    for (size_t at = result.out.find('\n'); at != std::string::npos; at = result.out.find('\n', at + 1))
        ++lines;
    EXPECT_EQ(lines, 10u) << result.out;
}

// The window of the baseline and suppression tests, as it was (kBefore)
// and after a change (kAfter): a label added before OK and OK moved, the
// unnamed button named, and a new button without an action.
const char kBefore[] = R"({"windows":[{"class":"SunAwtFrame","root":{"name":"Orders","role":"frame",
    "states":"enabled,visible,showing","bounds":[0,0,400,300],"children":[
    {"name":"OK","role":"push button","states":"enabled,focusable,visible,showing","bounds":[10,10,50,20]},
    {"role":"push button","actions":["click"],"states":"enabled,focusable,visible,showing"},
    {"name":"Help","role":"check box","actions":["click"],"states":"enabled,focusable,visible,showing","bounds":[0,0,0,5]},
    {"name":"Box","role":"panel","children":[
        {"name":"Save","role":"push button","states":"enabled,focusable,visible,showing"},
        {"name":"Save","role":"push button","states":"enabled,focusable,visible,showing"}]}]}}]})";
// Compared with the other window, name-missing goes away and action-missing on Delete is new; the
// added label also shifts the index of the components after it. The entry for Delete is cut out by
// its exact text in BaselineMarksNewUnchangedAndAbsent, so its spacing, line break and place at
// the end must match the string there.
const char kAfter[] = R"({"windows":[{"class":"SunAwtFrame","root":{"name":"Orders","role":"frame",
    "states":"enabled,visible,showing","bounds":[0,0,400,300],"children":[
    {"name":"New","role":"label"},
    {"name":"OK","role":"push button","states":"enabled,focusable,visible,showing","bounds":[30,40,60,25]},
    {"name":"Named","role":"push button","actions":["click"],"states":"enabled,focusable,visible,showing"},
    {"name":"Help","role":"check box","actions":["click"],"states":"enabled,focusable,visible,showing","bounds":[0,0,0,5]},
    {"name":"Box","role":"panel","children":[
        {"name":"Save","role":"push button","states":"enabled,focusable,visible,showing"},
        {"name":"Save","role":"push button","states":"enabled,focusable,visible,showing"}]},
    {"name":"Delete","role":"push button","states":"enabled,focusable,visible,showing"}]}}]})";

// Bad JSON fails the test and is printed, but the discarded value is still returned; indexing it
// with a key then throws, which ends the calling test.
nlohmann::json parsedJson(const std::string& text) {
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << text;
    return document;
}

// "RULE LOCATOR [field]" per finding, one a line.
std::string findingsWith(const nlohmann::json& findings, const char* field) {
    // A null `field` leaves the third part out. A finding without the field shows "-", one with an
    // empty value shows nothing after the space, so a suppression without a reason can be told
    // from no suppression.
    std::string text;
    for (const nlohmann::json& finding : findings) {
        text += finding["rule"].get<std::string>() + " " + finding["locator"].get<std::string>();
        if (field != nullptr)
            text += " " + (finding.contains(field) ? finding[field].get<std::string>() : std::string("-"));
        text += "\n";
    }
    return text;
}

// A finding keeps its fingerprint across runs, and while a sibling comes
// and bounds change; only findings of changed components get new ones.
TEST_F(Arbocheck, FingerprintsStableAcrossRunsAndUnrelatedChanges) {
    // Two runs on the same window come first, then the changed one, which desktop() builds with
    // new window handles. The fingerprint can therefore depend neither on the handle nor on the
    // process.
    desktop(kBefore, {"Orders"});
    nlohmann::json first = parsedJson(arbocheck(L"/format json").out);
    nlohmann::json again = parsedJson(arbocheck(L"/format json").out);
    desktop(kAfter, {"Orders"});
    nlohmann::json after = parsedJson(arbocheck(L"/format json").out);
    std::map<std::string, std::string> before;  // "rule locator" to fingerprint
    for (size_t i = 0; i < first["findings"].size(); ++i) {
        const nlohmann::json& finding = first["findings"][i];
        // Matched by position, so this also requires the two runs to report the findings in the
        // same order.
        EXPECT_EQ(finding["fingerprint"], again["findings"][i]["fingerprint"]);
        before[finding["rule"].get<std::string>() + " " + finding["locator"].get<std::string>()] =
            finding["fingerprint"];
    }
    std::string kept;
    for (const nlohmann::json& finding : after["findings"]) {
        auto found = before.find(finding["rule"].get<std::string>() + " " + finding["locator"].get<std::string>());
        // "none" means that the earlier run had no finding with this rule and locator, "changed"
        // that it had one with another fingerprint. OK keeps its fingerprint although it has moved
        // and grown, and Delete is the one without a predecessor.
        kept += finding["locator"].get<std::string>() +
                (found == before.end() ? " none" : found->second == finding["fingerprint"] ? " same" : " changed") +
                "\n";
    }
    EXPECT_EQ(kept,
              "Orders/frame:Orders/push button:OK same\n"
              "Orders/frame:Orders/check box:Help same\n"
              "Orders/frame:Orders/panel:Box/push button:Save[1] same\n"
              "Orders/frame:Orders/panel:Box/push button:Save[2] same\n"
              "Orders/frame:Orders/panel:Box/push button:Save[2] same\n"
              "Orders/frame:Orders/push button:Delete none\n");
}

// New, unchanged and absent findings against a JSON and a SARIF baseline,
// in every format; the exit code counts new errors only.
TEST_F(Arbocheck, BaselineMarksNewUnchangedAndAbsent) {
    std::wstring outputs = ts::testDir() + L"\\check-outputs";
    desktop(kBefore, {"Orders"});
    // Both baselines are written by the program itself into the shared folder, from the window
    // before the change. They must be made before the second desktop() call, or nothing would be
    // new or absent.
    ASSERT_EQ(arbocheck(L"/format json /out baseline.json").exitCode, 1u);
    ASSERT_EQ(arbocheck(L"/format sarif /out baseline.sarif").exitCode, 1u);
    desktop(kAfter, {"Orders"});
    const std::string marked =
        "action-missing Orders/frame:Orders/push button:OK unchanged\n"
        "bounds-empty Orders/frame:Orders/check box:Help unchanged\n"
        "action-missing Orders/frame:Orders/panel:Box/push button:Save[1] unchanged\n"
        "action-missing Orders/frame:Orders/panel:Box/push button:Save[2] unchanged\n"
        "sibling-duplicate Orders/frame:Orders/panel:Box/push button:Save[2] unchanged\n"
        "action-missing Orders/frame:Orders/push button:Delete new\n";
    for (const wchar_t* baseline : {L"baseline.json", L"baseline.sarif"}) {
        SCOPED_TRACE(ts::narrow(baseline));
        ts::RunResult result = arbocheck(std::wstring(L"/format json /baseline ") + baseline);
        EXPECT_EQ(result.exitCode, 1u) << result.err;
        nlohmann::json document = parsedJson(result.out);
        EXPECT_EQ(findingsWith(document["findings"], "baseline"), marked);
        // The absent finding has a list of its own in JSON and is not among the current ones. It
        // is the button that had no name and is called "Named" now.
        EXPECT_EQ(findingsWith(document["absent"], nullptr), "name-missing Orders/frame:Orders/push button:\n");
        EXPECT_EQ(document["absent"][0]["level"], "error");
        // The summary counts OK, both Saves and Delete, new or not. The baseline changes what the
        // exit code depends on, not these totals.
        EXPECT_EQ(document["summary"]["error"], 4);
        // Text: the new finding's line says so.
        result = arbocheck(std::wstring(L"/baseline ") + baseline);
        // Equal positions mean that the first "new " in the output is the start of this finding's
        // line. Both would also be equal if neither were found, which the next check rules out;
        // the one after it makes sure that no second finding is marked.
        EXPECT_EQ(result.out.find("new error action-missing  Orders [frame] / Delete [push button]: "), 
                  result.out.find("new "));
        EXPECT_NE(result.out.find("new "), std::string::npos);
        EXPECT_EQ(result.out.find("new ", result.out.find("new ") + 1), std::string::npos);
    }
    // SARIF: baselineState on every result, the absent one as a result too.
    ts::RunResult result = arbocheck(L"/format sarif /artifact app/Orders.java /baseline baseline.json /out \"" +
                                     outputs + L"\\baseline-artifact.sarif\"");
    EXPECT_EQ(result.exitCode, 1u);
    nlohmann::json sarif = parsedJson(ts::readFile(outputs + L"\\baseline-artifact.sarif").value_or(""));
    std::string states;
    for (const nlohmann::json& found : sarif["runs"][0]["results"])
        states += found["ruleId"].get<std::string>() + " " + found["baselineState"].get<std::string>() + "\n";
    EXPECT_EQ(states,
              "action-missing unchanged\nbounds-empty unchanged\naction-missing unchanged\n"
              "action-missing unchanged\nsibling-duplicate unchanged\naction-missing new\nname-missing absent\n");
    // Without the new error, the unchanged ones do not fail the run.
    std::string fixed = kAfter;
    // Takes the Delete button out together with the comma before it, so the JSON stays valid. If
    // the text is not found, replace() throws and the test fails here.
    fixed.replace(fixed.find(R"(,
    {"name":"Delete")"), std::string(R"(,
    {"name":"Delete","role":"push button","states":"enabled,focusable,visible,showing"})").size(), "");
    desktop(fixed, {"Orders"});
    result = arbocheck(L"/baseline baseline.sarif");
    EXPECT_EQ(result.exitCode, 0u) << result.out;
    EXPECT_EQ(result.out.find("new "), std::string::npos);
    // The same window without a baseline ends with 1, which shows that the 0 above came from the
    // baseline and not from a window without errors.
    result = arbocheck(L"");
    EXPECT_EQ(result.exitCode, 1u);
}

TEST_F(Arbocheck, BaselineThatCannotBeUsedGives2) {
    desktop(kBefore, {"Orders"});
    ASSERT_TRUE(ts::writeFile(*dir + L"\\text.txt", "not json at all"));
    ASSERT_TRUE(ts::writeFile(*dir + L"\\other.json", R"({"tool": "other", "findings": []})"));
    ASSERT_TRUE(ts::writeFile(*dir + L"\\old.json", R"({"tool": "arbocheck", "findings": [{"rule": "x"}]})"));
    ASSERT_TRUE(ts::writeFile(*dir + L"\\old.sarif", R"({"runs": [{"results": [{"ruleId": "x"}]}]})"));
    // The first three cannot be read as a report at all; the last two are recognised by their
    // shape but lack what findings are compared by. The program refuses those instead of calling
    // all findings new. The number in the message counts from 1.
    struct Case {
        const wchar_t* file;
        const char* reason;
    } cases[] = {
        {L"missing.json", "there is no such file"},
        {L"text.txt", "it is not JSON"},
        {L"other.json", "it is neither arbocheck's JSON nor SARIF"},
        {L"old.json", "finding 1 has no \"fingerprint\""},
        {L"old.sarif", "result 1 has no \"arbocheck/v1\" fingerprint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ts::narrow(c.file));
        // The /out file must not come into being: a baseline that cannot be used stops the run
        // before it writes anything.
        ts::RunResult result = arbocheck(std::wstring(L"/baseline ") + c.file + L" /out kept.txt");
        EXPECT_EQ(result.exitCode, 2u);
        EXPECT_EQ(result.err, "arbocheck: cannot use the baseline " + ts::narrow(c.file) + ": " + c.reason + "\r\n");
        EXPECT_FALSE(ts::fileExists(*dir + L"\\kept.txt"));
    }
}

// Suppressed findings stay in the output with their justification and are
// not counted; "*" within a step, "**" for whole steps, the first line that
// matches wins; comments, blank lines and CR LF.
TEST_F(Arbocheck, SuppressionsKeepFindingsUncounted) {
    std::wstring outputs = ts::testDir() + L"\\check-outputs";
    desktop(kBefore, {"Orders"});
    // The file starts with a byte order mark, which has to be skipped for the first line to count
    // as a comment. A pattern runs up to the "#", not to the next space, since roles such as "push
    // button" hold spaces. "[2]" is taken literally, and "**" stands for two steps in the
    // sibling-duplicate line and for none in the bounds-empty line.
    ASSERT_TRUE(ts::writeFile(*dir + L"\\accepted.txt",
                              "\xEF\xBB\xBF# accepted for the first release\r\n"
                              "action-missing Orders/frame:Orders/push button:OK # wired in 2.0\r\n"
                              "\r\n"
                              "   \t\n"
                              "name-missing Orders/push button:* # one step short: matches nothing\n"
                              "action-missing Orders/frame:Orders/panel:B*/push button:Save* # the saves\n"
                              "sibling-duplicate Orders/**/push button:Save[2]\n"
                              "bounds-empty Orders/frame:Orders/**/check box:Help # zero steps\n"
                              "action-missing Orders/** # never reached: OK and the saves matched above\n"));
    ts::RunResult result = arbocheck(L"/format json /suppress accepted.txt");
    EXPECT_EQ(result.exitCode, 1u) << result.err;
    nlohmann::json document = parsedJson(result.out);
    // The findings keep their places in the list, suppressed or not. name-missing is the one left
    // over, as its pattern lacks the step frame:Orders, and it alone makes the 1 in the summary
    // and the exit code 1.
    EXPECT_EQ(findingsWith(document["findings"], "suppressed"),
              "action-missing Orders/frame:Orders/push button:OK wired in 2.0\n"
              "name-missing Orders/frame:Orders/push button: -\n"
              "bounds-empty Orders/frame:Orders/check box:Help zero steps\n"
              "action-missing Orders/frame:Orders/panel:Box/push button:Save[1] the saves\n"
              "action-missing Orders/frame:Orders/panel:Box/push button:Save[2] the saves\n"
              "sibling-duplicate Orders/frame:Orders/panel:Box/push button:Save[2] \n");
    EXPECT_EQ(document["summary"], nlohmann::json::parse(
                                       R"({"components": 7, "error": 1, "warning": 0, "review": 0})"));
    result = arbocheck(L"/format sarif /suppress accepted.txt /out \"" + outputs + L"\\suppressed.sarif\"");
    nlohmann::json sarif = parsedJson(ts::readFile(outputs + L"\\suppressed.sarif").value_or(""));
    // Result 0 is OK, with its reason. Result 1 is the unsuppressed name-missing, and result 5 was
    // matched by a line without a reason, so its "justification" is left out and not written as an
    // empty string.
    EXPECT_EQ(sarif["runs"][0]["results"][0]["suppressions"],
              nlohmann::json::parse(R"([{"kind": "external", "status": "accepted", "justification": "wired in 2.0"}])"));
    EXPECT_FALSE(sarif["runs"][0]["results"][1].contains("suppressions"));
    EXPECT_EQ(sarif["runs"][0]["results"][5]["suppressions"],
              nlohmann::json::parse(R"([{"kind": "external", "status": "accepted"}])"));
    // Everything that is an error suppressed: exit code 0.
    ASSERT_TRUE(ts::writeFile(*dir + L"\\all.txt", "action-missing Orders/**\nname-missing **\n"));
    // The pattern "**" on its own fits any locator. The empty bounds and the duplicate name are
    // still reported, but they are no errors and leave the exit code at 0.
    result = arbocheck(L"/suppress all.txt");
    EXPECT_EQ(result.exitCode, 0u) << result.out;
    EXPECT_NE(result.out.find("suppressed error name-missing  "), std::string::npos) << result.out;
}

TEST_F(Arbocheck, SuppressFileWithAWrongLineGives87) {
    desktop(kBefore, {"Orders"});
    // Line numbers count comments and blank lines: in the second case the blank line is number 2,
    // so the faulty one is 3. A rule followed by nothing but a reason still lacks its pattern.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"# fine\nnot-a-rule Orders/** # why\n", "line 2: there is no rule \"not-a-rule\""},
        {"action-missing Orders/**\r\n\r\nname-missing\r\n", "line 3: a rule needs a locator pattern after it"},
        {"name-missing # only a justification\n", "line 1: a rule needs a locator pattern after it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(ts::writeFile(*dir + L"\\wrong.txt", c.text));
        ts::RunResult result = arbocheck(L"/suppress wrong.txt");
        EXPECT_EQ(result.exitCode, 87u);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string("arbocheck: the suppress file wrong.txt, ") + c.message + "\r\n");
    }
    // A file that is not there gives 2, like a baseline that cannot be used, while a wrong line in
    // a file that can be read counts as a bad argument and gives 87.
    ts::RunResult result = arbocheck(L"/suppress absent.txt");
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(result.err, "arbocheck: cannot use the suppress file absent.txt: there is no such file\r\n");
}

// --- Start-up, waiting, launching, inconclusive windows ---

// The simulator, like the real bridge, knows no Java window after
// Windows_run until this thread has dispatched its start-up message: a
// client that sleeps sees nothing, one that pumps sees the window.
TEST_F(Arbocheck, BridgeStartUpNeedsTheMessagesPumped) {
    desktop(formWith(R"({"name":"Fine"})"));
    ASSERT_EQ(sim.simStarted(), 1);
    // Starts the simulator's start-up over again, so the flag that was 1 goes back to 0. The 700
    // ms of sleep that follow are well over the default start-up of 200 ms, so time alone cannot
    // be what is missing.
    sim.Windows_run();
    EXPECT_EQ(sim.simStarted(), 0);
    Sleep(700);
    EXPECT_EQ(sim.isJavaWindow(windows[0]), 0) << "a client that only sleeps";
    VmId vm = 0;
    ObjectRef root = 0;
    EXPECT_EQ(sim.getAccessibleContextFromHWND(windows[0], &vm, &root), 0);
    DWORD start = GetTickCount();
    // Dispatches this thread's messages until the start-up is through, for 5 seconds at most. The
    // null window takes in the messages of all the thread's windows, and the short sleep keeps the
    // loop from using a whole processor. The simulator is shared by the suite, so this also brings
    // it back to the started state.
    while (sim.simStarted() == 0 && GetTickCount() - start < 5000) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        Sleep(10);
    }
    EXPECT_EQ(sim.isJavaWindow(windows[0]), 1) << "a client that pumps";
    // arbocheck pumps after binding: with a slow start-up it waits for it
    // (up to a second without /wait, as long as /wait says with it). The same
    // program with waits that sleep finds no window even with the default
    // start-up of 200 ms, however long it waits.
    ASSERT_TRUE(CopyFileW((ts::testDir() + L"\\arbocheck_sleeping.exe").c_str(),
                          (*dir + L"\\arbocheck_sleeping.exe").c_str(), FALSE));
    const std::string kNoWindowIn3 = "arbocheck: no Java window appeared within 3 seconds; nothing was checked.\r\n";
    // 600 ms lies within the second that is allowed without /wait and 3000 ms beyond it, so the
    // first two cases sit on both sides of that limit. /wait 10 then covers the 3000 ms. The
    // sleeping program fails even where the time would be enough.
    struct Case {
        const wchar_t* program;
        const wchar_t* handshakeMs;   // null: the default
        const wchar_t* args;
        DWORD exitCode;
        std::string err;
    } cases[] = {
        {L"arbocheck.exe", L"600", L"", 0, ""},
        {L"arbocheck.exe", L"3000", L"", 2, kNoWindow},
        {L"arbocheck.exe", L"3000", L"/wait 10", 0, ""},
        {L"arbocheck.exe", nullptr, L"/wait 3", 0, ""},
        {L"arbocheck_sleeping.exe", nullptr, L"", 2, kNoWindow},
        {L"arbocheck_sleeping.exe", nullptr, L"/wait 3", 2, kNoWindowIn3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ts::narrow(c.program) + " " + (c.handshakeMs ? ts::narrow(c.handshakeMs) : "default") + " " +
                     ts::narrow(c.args));
        // Set up here and not through arbocheck(), because the start-up time has to go into the
        // child's environment as well.
        ts::RunOptions options;
        options.env.push_back({L"HALVANE_SIM_FIXTURE", fixturePath});
        if (c.handshakeMs != nullptr)
            options.env.push_back({L"HALVANE_SIM_HANDSHAKE_MS", c.handshakeMs});
        options.workingDir = *dir;
        options.timeoutMs = 60000;
        ts::RunResult result = ts::run(*dir + L"\\" + c.program, c.args, options);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.err, c.err);
    }
}

// The title is part of this fixture because the sample application creates the window itself. OK
// has no action, so a completed check of it gives one error and exit code 1.
const char kSampleFixture[] = R"({"windows":[{"class":"SunAwtFrame","title":"Sample Orders","root":{
    "name":"Orders","role":"frame","states":"enabled,visible,showing","bounds":[0,0,400,300],"children":[
    {"name":"OK","role":"push button","states":"enabled,focusable,visible,showing","bounds":[10,10,50,20]}]}}]})";

std::wstring sampleApp() {
    return L"\"" + ts::simDir() + L"\\sample_java_app.exe\"";
}

// The running copy of `exe` that `parent` started, or 0.
DWORD childOf(DWORD parent, const wchar_t* exe) {
    // Compares the file name as well as the parent, since a process can have other children. `exe`
    // is a bare file name without a path, as the snapshot stores it, and is matched in any case.
    // The caller has to ask again until a process turns up, because the snapshot shows one moment.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails if the size has not been set before the call.
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, exe) == 0)
            found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

bool processGoneWithin(DWORD id, DWORD ms) {
    // No handle is taken to mean that the process has already ended. Once opened, the handle keeps
    // the id from being given to another process during the wait, and SYNCHRONIZE is the right
    // that the wait needs.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr)
        return true;
    bool gone = WaitForSingleObject(process, ms) == WAIT_OBJECT_0;
    CloseHandle(process);
    return gone;
}

// /wait: the window appears 2 s after the application starts; the check
// waits for it, or gives up at the limit saying what was missing.
TEST_F(Arbocheck, WaitForAWindowThatAppearsLate) {
    // No window of the test's own: the one to wait for comes from the sample application, which
    // reads the same fixture file.
    desktop(kSampleFixture, {});
    ts::ChildProcess app;
    ASSERT_TRUE(ts::startProcess(ts::simDir() + L"\\sample_java_app.exe",
                                 L"\"" + fixturePath + L"\" --seconds 120 --after 2000", *dir, &app));
    DWORD start = GetTickCount();
    // One second is over before the window comes at two, so this run has to give up, and the
    // message uses the singular. The second run starts while the application is still without a
    // window and has to go on until it appears.
    ts::RunResult result = arbocheck(L"/wait 1");
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(result.err, "arbocheck: no Java window appeared within 1 second; nothing was checked.\r\n");
    result = arbocheck(L"/wait 30 /window sample");
    EXPECT_EQ(result.exitCode, 1u) << result.err;
    EXPECT_GE(GetTickCount() - start, 2000u);
    EXPECT_NE(result.out.find("error action-missing  Orders [frame] / OK [push button]: "), std::string::npos)
        << result.out;
    // A Java window is open by now, but its title does not fit. /wait then goes on for a fitting
    // one until the limit, and the message names the title it looked for.
    result = arbocheck(L"/wait 5 /window invoices");
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(result.err, "arbocheck: no Java window with a title that contains \"invoices\" appeared within 5 "
                          "seconds; nothing was checked.\r\n");
}

// /launch: the application is started, checked, closed with WM_CLOSE, and
// how it ended is said; also when the check finds errors, when its window
// never comes (then it is ended after the grace period), and when
// arbocheck itself is ended (the job object ends it).
TEST_F(Arbocheck, LaunchedApplicationNeverOutlivesTheCheck) {
    desktop(kSampleFixture, {});
    // Within the quoted value of /launch, a backslash and a quote stand for a plain quote, so the
    // path of the fixture reaches the application as one argument even if it holds spaces.
    std::wstring app = sampleApp() + L" \\\"" + fixturePath + L"\\\" --seconds 120";
    ts::RunResult result = arbocheck(L"/format json /launch \"" + app + L"\"");
    EXPECT_EQ(result.exitCode, 1u) << result.err;
    // What the application printed comes first, on standard error.
    const std::string ended = "arbocheck: the application ended with exit code 0.\r\n";
    // The application's own line ends in LF alone and goes to standard error, so the JSON on
    // standard output stays whole and can be parsed below.
    EXPECT_EQ(result.err, "ready 1\n" + ended);
    EXPECT_EQ(FindWindowA(nullptr, "Sample Orders"), nullptr);
    nlohmann::json document = parsedJson(result.out);
    EXPECT_EQ(document["windows"][0]["title"], "Sample Orders");

    // Started through a launcher that ends at once: the application is what
    // the launcher started, checked and closed the same way.
    std::wstring launched = sampleApp() + L" --launcher \\\"" + fixturePath + L"\\\" --seconds 120";
    result = arbocheck(L"/launch \"" + launched + L"\"");
    EXPECT_EQ(result.exitCode, 1u) << result.err;
    EXPECT_EQ(result.err, "ready 1\n" + ended);
    EXPECT_EQ(FindWindowA(nullptr, "Sample Orders"), nullptr);

    // No window within the wait: exit 2, and the application, which has no
    // window to close, is ended.
    std::wstring late = sampleApp() + L" \\\"" + fixturePath + L"\\\" --seconds 120 --after 60000";
    DWORD start = GetTickCount();
    result = arbocheck(L"/wait 1 /launch \"" + late + L"\"");
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(result.err, "arbocheck: no Java window appeared within 1 second; nothing was checked.\r\n"
                          "arbocheck: the application did not close within 5 seconds and was ended.\r\n");
    // One second of waiting for the window and the five seconds of grace before the application is
    // ended make the 6000.
    EXPECT_GE(GetTickCount() - start, 6000u);

    // A program that cannot start.
    result = arbocheck(L"/launch \"no-such-program.exe\"");
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(result.err, "arbocheck: cannot start \"no-such-program.exe\": no such program\r\n");

    // arbocheck ended while it waits: the application goes with it.
    ts::ChildProcess checker;
    // Started without waiting for its end, so the fixture has to be passed in the environment
    // here. The application's window would come after 60 seconds, which keeps arbocheck waiting
    // while the test looks for the child.
    ASSERT_TRUE(ts::startProcess(*dir + L"\\arbocheck.exe", L"/wait 60 /launch \"" + late + L"\"", *dir, &checker,
                                 {{L"HALVANE_SIM_FIXTURE", fixturePath}}));
    DWORD child = 0;
    // Asks up to 200 times, 50 ms apart, so for about 10 seconds, because arbocheck needs a moment
    // before it starts the application.
    for (int i = 0; i < 200 && child == 0; ++i) {
        Sleep(50);
        child = childOf(checker.info.dwProcessId, L"sample_java_app.exe");
    }
    ASSERT_NE(child, 0u) << "arbocheck started no application";
    // A terminated process runs no more code of its own, so arbocheck cannot close the application
    // itself; the system has to do it when the job's last handle goes.
    TerminateProcess(checker.info.hProcess, 9);
    EXPECT_TRUE(processGoneWithin(child, 10000)) << "the application outlived arbocheck";
}

// A window whose components the application adds after showing it, one
// every `stepMs`, the last at steps x stepMs.
std::string growingFixture(const char* title, int steps, int stepMs) {
    // The first step is 1 and not 0, so the window starts out with nothing but its root. With 5
    // steps of 200 ms the lines come at 200, 400, 600, 800 and 1000 ms.
    std::string children;
    for (int i = 1; i <= steps; ++i) {
        children += std::string(i > 1 ? "," : "") + R"({"name":"Line )" + std::to_string(i) +
                    R"(","role":"label","appearsAfter":)" + std::to_string(i * stepMs) + "}";
    }
    return std::string(R"({"windows":[{"class":"SunAwtFrame","title":")") + title +
           R"(","root":{"name":"Growing","role":"frame","states":"enabled,visible,showing","bounds":[0,0,400,300],)"
           R"("children":[)" + children + "]}}]}";
}

// The summary line, the text format's last.
std::string countLine(const std::string& out) {
    // Skips the CR LF at the very end and looks for the one before it. For "a\r\nb\r\n" the last
    // pair is at 4, the search from 3 finds the one at 1, and the result is "b\r\n" with its line
    // end. A single line has no pair before it and is returned whole, and an empty text gives an
    // empty one.
    size_t end = out.size() >= 2 ? out.size() - 2 : 0;
    size_t start = out.rfind("\r\n", end > 0 ? end - 1 : 0);
    return out.substr(start == std::string::npos ? 0 : start + 2);
}

// /launch with /wait: the window comes 2 s after the start and its tree grows
// for 1 s more; the check sees it whole. A tree that is still growing at the
// limit is exit 2, saying so.
TEST_F(Arbocheck, WaitSeesTheTreeOnlyOnceItHasSettled) {
    desktop(growingFixture("Sample Growing", 5, 200), {});
    std::wstring app = sampleApp() + L" \\\"" + fixturePath + L"\\\" --seconds 120 --after 2000";
    DWORD start = GetTickCount();
    ts::RunResult result = arbocheck(L"/wait 30 /launch \"" + app + L"\"");
    EXPECT_EQ(result.exitCode, 0u) << result.err;
    EXPECT_GE(GetTickCount() - start, 3000u);
    EXPECT_EQ(countLine(result.out), "6 components, 0 errors, 0 warnings, 0 to review\r\n") << result.out;
    EXPECT_EQ(result.err, "ready 1\narbocheck: the application ended with exit code 0.\r\n");

    // 50 steps of 200 ms go on for 10 seconds, past the limit of 6, so the tree is still changing
    // when the time is up.
    desktop(growingFixture("Sample Growing", 50, 200), {});
    app = sampleApp() + L" \\\"" + fixturePath + L"\\\" --seconds 120";
    result = arbocheck(L"/wait 6 /launch \"" + app + L"\"");
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(result.out, "");
    // The number of components seen at the limit depends on timing, so just the text before and
    // after it is compared. The length is checked first, because the subtraction below would wrap
    // round for a shorter message.
    const std::string head = "ready 1\narbocheck: the Java windows did not settle within 6 seconds (";
    const std::string tail = " components, still changing); nothing was checked.\r\n"
                             "arbocheck: the application ended with exit code 0.\r\n";
    EXPECT_EQ(result.err.compare(0, head.size(), head), 0) << result.err;
    ASSERT_GE(result.err.size(), head.size() + tail.size());
    EXPECT_EQ(result.err.substr(result.err.size() - tail.size()), tail) << result.err;
}

// A window whose root exposes nothing, or whose every component is
// unreadable, proves nothing: said on standard error, marked in JSON, and
// exit code 2 when no window exposed anything.
TEST_F(Arbocheck, InconclusiveWindows) {
    const char kEmpty[] = R"({"windows":[{"class":"SunAwtFrame","root":{"name":"Empty","role":"frame",
        "states":"enabled,visible,showing","bounds":[0,0,400,300]}},
        {"class":"SunAwtFrame","root":{"null":true}}]})";
    // Broken is created last, so it is the first in the messages and in the "windows" array.
    desktop(kEmpty, {"Empty", "Broken"});
    ts::RunResult result = arbocheck(L"/format json");
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(result.err,
              "arbocheck: no component of the Java window \"Broken\" could be read; its check is inconclusive.\r\n"
              "arbocheck: the Java window \"Empty\" exposes no components below its root; its check is "
              "inconclusive.\r\n");
    nlohmann::json document = parsedJson(result.out);
    ASSERT_EQ(document["windows"].size(), 2u);
    EXPECT_EQ(document["windows"][0]["inconclusive"], true);
    EXPECT_EQ(document["windows"][1]["inconclusive"], true);
    // With one window that shows something, the exit code is the findings'.
    desktop(std::string(R"({"windows":[)") + R"({"class":"SunAwtFrame","root":{"name":"Empty","role":"frame"}},)" +
                formWith(R"({"name":"Fine"})").substr(std::string(R"({"windows":[)").size()),
            {"Empty", "Form"});
    result = arbocheck(L"/format json");
    EXPECT_EQ(result.exitCode, 0u) << result.err;
    EXPECT_EQ(result.err, "arbocheck: the Java window \"Empty\" exposes no components below its root; its check "
                          "is inconclusive.\r\n");
    document = parsedJson(result.out);
    // Form is the newer window and comes first, with something to check; Empty is second and still
    // marked. One conclusive window is enough for the exit code to follow the findings.
    EXPECT_EQ(document["windows"][0]["inconclusive"], false);
    EXPECT_EQ(document["windows"][1]["inconclusive"], true);
}

// SARIF without any result, and with findings of every rule, for the
// validator (validate_sarif.py).
TEST_F(Arbocheck, SarifOfEveryRuleAndOfNoFinding) {
    std::wstring outputs = ts::testDir() + L"\\check-outputs";
    // Fails without harm when the folder is there already, as it is after the suite's set-up.
    CreateDirectoryW(outputs.c_str(), nullptr);
    desktop(formWith(R"({"name":"Fine"})"));
    ts::RunResult result = arbocheck(L"/format sarif /artifact app/Form.java /out \"" + outputs + L"\\clean-artifact.sarif\"");
    EXPECT_EQ(result.exitCode, 0u) << result.err;
    std::string children;
    for (const PlantedCase& planted : kPlanted)
        children += std::string(children.empty() ? "" : ",") + planted.children;
    desktop(formWith(children.c_str()));
    result = arbocheck(L"/format sarif /out \"" + outputs + L"\\planted.sarif\"");
    EXPECT_EQ(result.exitCode, 1u) << result.err;
    nlohmann::json document = nlohmann::json::parse(ts::readFile(outputs + L"\\planted.sarif").value_or(""), nullptr, false);
    ASSERT_FALSE(document.is_discarded());
    // A set, so a rule with several findings counts once. The check asks for ten different rules
    // at least and does not list them, which lets planted cases be added without a change here.
    std::set<std::string> rules;
    for (const nlohmann::json& found : document["runs"][0]["results"])
        rules.insert(found["ruleId"].get<std::string>());
    EXPECT_GE(rules.size(), 10u);
}

// Puts each case alone on a new desktop, so a finding caused by a neighbour cannot hide a missing
// one. The expected text includes the summary, and an additional finding fails the comparison as
// well.
TEST_F(Arbocheck, EachPlantedViolationGivesItsOneFinding) {
    for (const PlantedCase& planted : kPlanted) {
        SCOPED_TRACE(planted.what);
        desktop(formWith(planted.children));
        ts::RunResult result = arbocheck(L"");
        EXPECT_EQ(rulesAndPaths(result.out), withoutTreeSpace(planted.findings));
        // The leading space matters: "10 errors" ends in "0 errors" too, but not in " 0 errors".
        // The expected exit code thus comes from the planted text itself.
        bool errors = planted.findings.find(" 0 errors") == std::string::npos;
        EXPECT_EQ(result.exitCode, errors ? 1u : 0u);
    }
}

// The recorded Swing window in every format, for check_outputs.py; its text
// here.
TEST_F(Arbocheck, RecordedWindowInEveryFormat) {
    std::string fixture = ts::readFile(ts::simDir() + L"\\fixtures\\recorded-window.json").value_or("");
    desktop(withPlantedDefects(fixture), {"Halvane Recorded Window"});
    std::wstring outputs = ts::testDir() + L"\\check-outputs";
    CreateDirectoryW(outputs.c_str(), nullptr);
    struct Output {
        const wchar_t* args;
        const wchar_t* file;
    } runs[] = {{L"/format json", L"recorded.json"},
                {L"/format sarif", L"recorded.sarif"},
                {L"/format sarif /tree", L"recorded-tree.sarif"},
                {L"/format sarif /artifact \"app\\Main Window.java\"", L"recorded-artifact.sarif"},
                {L"/format json /tree", L"recorded-tree.json"}};
    for (const Output& run : runs) {
        SCOPED_TRACE(ts::narrow(run.args));
        std::wstring path = outputs + L"\\" + run.file;
        // Removed first, so that the file found after the run was written by this run.
        DeleteFileW(path.c_str());
        ts::RunResult result = arbocheck(std::wstring(run.args) + L" /out \"" + path + L"\"");
        EXPECT_EQ(result.exitCode, 1u);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(ts::fileExists(path));
    }
    // Well built: nothing found, exit code 0.
    desktop(fixture, {"Halvane Recorded Window"});
    ts::RunResult result = arbocheck(L"");
    EXPECT_EQ(result.exitCode, 0u);
    // The planted version below counts 83 components as well, so the defects change existing
    // components and add none.
    EXPECT_EQ(result.out, "83 components, 0 errors, 0 warnings, 0 to review\r\n");
    // The defects planted in it (the JSON and SARIF above are of these).
    desktop(withPlantedDefects(fixture), {"Halvane Recorded Window"});
    result = arbocheck(L"");
    EXPECT_EQ(result.exitCode, 1u);
    const std::string panel = "Halvane Recorded Window [frame] /  [root pane] /  [layered pane] /  [panel]";
    // Two missing names are errors and the symbol name is left to judge, which gives the three
    // lines and the exit code 1. The unnamed steps are written with the tree's double space and
    // brought into arbocheck's form by withoutTreeSpace().
    EXPECT_EQ(rulesAndPaths(result.out),
              withoutTreeSpace("name-not-descriptive  " + panel + " /  [panel] / X [push button]: named only by a symbol\n"
              "name-missing  " + panel + " /  [panel] /  [push button]: focusable, without a name or a labeledBy "
              "target\n"
              "name-missing  " + panel + " /  [slider]: focusable, without a name or a labeledBy target\n"
              "83 components, 2 errors, 0 warnings, 1 to review\n"));
}

// The Swing corpus: the committed recording, and a fresh one where the JDK
// is installed (corpus_recording records it before this test).
std::vector<std::pair<std::string, std::string>> corpusRecordings(const wchar_t* name) {
    // Returns pairs of path and contents, the committed recording first. A file that cannot be
    // read is left out, so the list has up to two entries; callers assert that it is not empty, or
    // their loops would pass without checking anything.
    std::vector<std::pair<std::string, std::string>> found;
    for (const std::wstring& path : {ts::simDir() + L"\\fixtures\\" + name, ts::testDir() + L"\\corpus\\" + name}) {
        std::optional<std::string> text = ts::readFile(path);
        if (text)
            found.push_back({ts::narrow(path), *text});
    }
    return found;
}

// Gives the titles in the order of the fixture's windows, which is the order in which desktop()
// numbers them. A window without a title yields an empty string and keeps its place, so those
// after it still get the right number. Text that is not JSON gives an empty list.
std::vector<std::string> windowTitles(const std::string& fixture) {
    std::vector<std::string> titles;
    nlohmann::json document = nlohmann::json::parse(fixture, nullptr, false);
    if (document.is_discarded())
        return titles;
    for (const nlohmann::json& window : document["windows"])
        titles.push_back(window.value("title", ""));
    return titles;
}

// Stock Swing windows, well built, have nothing to fix: no error and no
// warning in any window, and at most one review finding per 20 components.
TEST_F(Arbocheck, SwingCorpusHasNothingToFix) {
    std::vector<std::pair<std::string, std::string>> recordings = corpusRecordings(L"swing-corpus.json");
    ASSERT_FALSE(recordings.empty());
    for (const auto& recording : recordings) {
        SCOPED_TRACE(recording.first);
        std::vector<std::string> titles = windowTitles(recording.second);
        ASSERT_EQ(titles.size(), 7u);
        desktop(recording.second, titles);
        ts::RunResult result = arbocheck(L"/format json");
        EXPECT_EQ(result.exitCode, 0u) << result.err;
        nlohmann::json document = nlohmann::json::parse(result.out, nullptr, false);
        ASSERT_FALSE(document.is_discarded());
        ASSERT_EQ(document["windows"].size(), 7u);
        long long components = 0;
        for (size_t w = 0; w < document["windows"].size(); ++w) {
            const nlohmann::json& window = document["windows"][w];
            SCOPED_TRACE(window["title"].get<std::string>());
            long long count = window["components"].get<long long>();
            components += count;
            int levels[3] = {};
            std::string found;
            for (const nlohmann::json& finding : document["findings"]) {
                // A finding refers to its window by the position in the "windows" array of the
                // same output, not by the fixture's order, which is the reverse for windows made
                // one after another.
                if (finding["window"] != static_cast<int>(w))
                    continue;
                std::string level = finding["level"];
                // Slot 0 counts errors, slot 1 warnings and slot 2 whatever other level there is.
                ++levels[level == "error" ? 0 : level == "warning" ? 1 : 2];
                found += finding["rule"].get<std::string>() + ": " + finding["detail"].get<std::string>() + "\n";
            }
            EXPECT_EQ(levels[0], 0) << found;
            EXPECT_EQ(levels[1], 0) << found;
            // One per 20 components, rounded up: a window with 20 may have 1, one with 21 may have
            // 2 and one with 83 may have 5.
            EXPECT_LE(levels[2], (count + 19) / 20) << found;
        }
        // All windows together must come to a fair number of components; otherwise a recording
        // that was hardly read would pass for having nothing to fix.
        EXPECT_GE(components, 400);
    }
}

// The same kinds of window with defects planted: each gives its finding,
// and the unnamed list in a tab that is not selected only with /hidden.
TEST_F(Arbocheck, SwingCorpusPlantedDefectsAreFound) {
    std::vector<std::pair<std::string, std::string>> recordings = corpusRecordings(L"swing-planted.json");
    ASSERT_FALSE(recordings.empty());
    for (const auto& recording : recordings) {
        SCOPED_TRACE(recording.first);
        desktop(recording.second, windowTitles(recording.second));
        // Both runs use the same desktop, and the expected text is built for each of them, so a
        // finding that needs /hidden must be missing in the first run and present in the second.
        for (bool hidden : {false, true}) {
            ts::RunResult result = arbocheck(hidden ? L"/hidden" : L"");
            EXPECT_EQ(result.exitCode, 1u) << result.err;
            EXPECT_EQ(rulesAndPaths(result.out), withoutTreeSpace(corpus::plantedFindings(hidden)));
        }
    }
}

}  // namespace
