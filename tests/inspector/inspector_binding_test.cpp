// Binding the bridge: the lookup order, Windows_run, the variants that lack
// an entry, where the DLL is searched for, and the forwarders once unbound.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>
#include <wctype.h>

#include <string>

#include "bridge_binding.h"
#include "sim_access.h"
#include "test_support.h"

namespace {

// The resolution order, written out name by name.
const char* const kExpectedOrder[96] = {
    "Windows_run",
    "setJavaShutdownFP", "setFocusGainedFP", "setFocusLostFP", "setCaretUpdateFP", "setMouseClickedFP",
    "setMouseEnteredFP", "setMouseExitedFP", "setMousePressedFP", "setMouseReleasedFP", "setMenuCanceledFP",
    "setMenuDeselectedFP", "setMenuSelectedFP", "setPopupMenuCanceledFP", "setPopupMenuWillBecomeInvisibleFP",
    "setPopupMenuWillBecomeVisibleFP", "setPropertyNameChangeFP", "setPropertyDescriptionChangeFP",
    "setPropertyStateChangeFP", "setPropertyValueChangeFP", "setPropertySelectionChangeFP",
    "setPropertyTextChangeFP", "setPropertyCaretChangeFP", "setPropertyVisibleDataChangeFP",
    "setPropertyChildChangeFP", "setPropertyActiveDescendentChangeFP", "setPropertyTableModelChangeFP",
    "releaseJavaObject", "getVersionInfo", "isJavaWindow", "isSameObject",
    "getAccessibleContextFromHWND", "getHWNDFromAccessibleContext", "getAccessibleContextAt",
    "getAccessibleContextWithFocus", "getAccessibleContextInfo", "getAccessibleChildFromContext",
    "getAccessibleParentFromContext",
    "getAccessibleTableInfo", "getAccessibleTableCellInfo", "getAccessibleTableRowHeader",
    "getAccessibleTableColumnHeader", "getAccessibleTableRowDescription", "getAccessibleTableColumnDescription",
    "getAccessibleTableRowSelectionCount", "isAccessibleTableRowSelected", "getAccessibleTableRowSelections",
    "getAccessibleTableColumnSelectionCount", "isAccessibleTableColumnSelected",
    "getAccessibleTableColumnSelections", "getAccessibleTableRow", "getAccessibleTableColumn",
    "getAccessibleTableIndex",
    "getAccessibleRelationSet", "getAccessibleHypertext", "activateAccessibleHyperlink",
    "getAccessibleHyperlinkCount", "getAccessibleHypertextExt", "getAccessibleHypertextLinkIndex",
    "getAccessibleHyperlink",
    "getAccessibleKeyBindings", "getAccessibleIcons", "getAccessibleActions", "doAccessibleActions",
    "getAccessibleTextInfo", "getAccessibleTextItems", "getAccessibleTextSelectionInfo",
    "getAccessibleTextAttributes", "getAccessibleTextRect", "getAccessibleTextLineBounds",
    "getAccessibleTextRange",
    "getCurrentAccessibleValueFromContext", "getMaximumAccessibleValueFromContext",
    "getMinimumAccessibleValueFromContext",
    "addAccessibleSelectionFromContext", "clearAccessibleSelectionFromContext",
    "getAccessibleSelectionFromContext", "getAccessibleSelectionCountFromContext",
    "isAccessibleChildSelectedFromContext", "removeAccessibleSelectionFromContext",
    "selectAllAccessibleSelectionFromContext",
    "setTextContents", "getParentWithRole", "getTopLevelObject", "getParentWithRoleElseRoot", "getObjectDepth",
    "getActiveDescendent", "getVirtualAccessibleName",
    "requestFocus", "selectTextRange", "getTextAttributesInRange", "getVisibleChildrenCount",
    "getVisibleChildren", "setCaretPosition", "getCaretLocation", "getEventsWaiting",
};

// The forwarders whose not-bound value is -1; every other one with a result
// gives 0 (false, a null reference, a null window, a count of 0).
const char* const kMinusOneWhenUnbound[] = {
    "getAccessibleSelectionCountFromContext", "getAccessibleTableRowSelectionCount",
    "getAccessibleTableColumnSelectionCount", "getAccessibleTableRow", "getAccessibleTableColumn",
    "getAccessibleTableIndex", "getAccessibleHyperlinkCount", "getAccessibleHypertextLinkIndex",
    "getObjectDepth",
};

// Compares the text, not the pointers: the names handed in come from the macro table below, where
// #name makes strings of their own. A name missing from the list above is expected to give 0.
bool minusOneWhenUnbound(const char* name) {
    for (const char* listed : kMinusOneWhenUnbound) {
        if (strcmp(listed, name) == 0)
            return true;
    }
    return false;
}

// Calls a forwarder with every argument zero (null pointers included: the
// unbound forwarder must not touch them) and gives its result as a number.
template <typename R, typename... A>
long long callWithZeros(R (*forwarder)(A...)) {
    // A{} value-initialises each argument, so numbers become 0 and pointers null. The C-style cast
    // is needed because R is an integer for some forwarders and a handle for others; no single
    // named cast takes both.
    return (long long)(forwarder(A{}...));
}
// Overload for forwarders without a result. A void call cannot be cast to a number, so this more
// specialised template is chosen for them, and a plain 0 stands for "returned".
template <typename... A>
long long callWithZeros(void (*forwarder)(A...)) {
    forwarder(A{}...);
    return 0;
}

// One row for each forwarder, so that a single loop can call functions of quite different
// signatures through the same pointer type.
struct ForwarderCall {
    const char* name;
    // False for rows from BRIDGE_PROC. Their call() gives the fixed 0 of the void overload, so the
    // list of -1 names is not consulted for them.
    bool hasResult;
    // A plain function pointer suffices, since the lambdas in the table capture nothing.
    long long (*call)();
};

// Built from the same list that declares the entries, so a new entry gets its row by itself.
// BRIDGE_START expands to nothing, which leaves Windows_run without a row: 96 names, 95
// forwarders. The lambdas write ::name to take the global forwarder.
const ForwarderCall kForwarders[] = {
#define BRIDGE_START(name)
#define BRIDGE_FN(result, name, params, args, notBound) {#name, true, [] { return callWithZeros(&::name); }},
#define BRIDGE_PROC(name, params, args) {#name, false, [] { return callWithZeros(&::name); }},
#include "bridge_entries.h"
#undef BRIDGE_START
#undef BRIDGE_FN
#undef BRIDGE_PROC
};

// The binding belongs to the process and outlives each test, while the fixture object is made
// anew. SetUp therefore brings every test to the same state, bound and started, whichever test ran
// before it.
class BoundBridge : public ::testing::Test {
protected:
    // Runs once, ahead of the first SetUp, because bindBridge() there already has to find the DLL.
    static void SetUpTestSuite() { putSimulatorOnPath(); }
    void SetUp() override {
        // Binds only when needed: the first test finds nothing bound, a later one usually finds
        // the binding still in place, and one that follows the unbinding test has to bind again.
        if (bridgeBound != 1) {
            ASSERT_EQ(bindBridge(), 1);
        }
        // Fetched for every test, as `sim` starts out empty in each fixture object and the DLL
        // behind bridgeLibrary may have been loaded anew since the last one.
        ASSERT_TRUE(loadSimControl(bridgeLibrary, &sim));
        // No Java window before this thread has taken the start-up message.
        ASSERT_TRUE(pumpUntilStarted(&sim, 10000));
    }
    SimControl sim = {};
};

// Checks name and address at each index. GetProcAddress gives the same address for the same
// export, so two swapped entries fail at both of their indices, even if every slot is filled.
TEST_F(BoundBridge, SlotsHoldTheEntriesInResolutionOrder) {
    ASSERT_EQ(bridgeBound, 1);
    for (int i = 0; i < kBridgeEntryCount; ++i) {
        SCOPED_TRACE(kExpectedOrder[i]);
        EXPECT_STREQ(kBridgeEntryNames[i], kExpectedOrder[i]);
        EXPECT_EQ(bridgeEntries[i], GetProcAddress(bridgeLibrary, kExpectedOrder[i]));
    }
}

// Goes from window to root to child through the forwarders and gives both references back. The
// results have to be ones that only the loaded fixture can supply.
TEST_F(BoundBridge, ForwardersCallTheEntriesWhileBound) {
    std::string error;
    // The selection count 7 is neither the unbound value -1 nor the number of children, 1, so
    // reading it back shows that the answer came from the fixture.
    ASSERT_TRUE(loadFixture(&sim,
                            R"({"windows":[{"root":{"name":"Top","role":"frame","children":[{"name":"A"}],)"
                            R"("selectionCount":7}}]})",
                            &error))
        << error;
    // A system class needs no registration, and the window is never shown. It is marked before the
    // first question about it, since the bridge is asked by window handle.
    HWND window = CreateWindowExA(0, "STATIC", "java", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    markSimWindow(window, 1);
    EXPECT_EQ(isJavaWindow(window), 1);
    VmId vm = 0;
    ObjectRef root = 0;
    // Fills `vm` and `root`, which all later calls need; the reference in `root` is ours to
    // release.
    EXPECT_EQ(getAccessibleContextFromHWND(window, &vm, &root), 1);
    EXPECT_NE(root, 0);
    EXPECT_EQ(getAccessibleSelectionCountFromContext(vm, root), 7);
    ObjectRef child = getAccessibleChildFromContext(vm, root, 0);
    EXPECT_NE(child, 0);
    // The two are `root` and `child`: both were handed out by the calls above, and neither has
    // been released yet. After the two releases the count has to be back at 0, with no release
    // counted as bad.
    EXPECT_EQ(sim.outstandingReferences(), 2);
    releaseJavaObject(vm, child);
    releaseJavaObject(vm, root);
    EXPECT_EQ(sim.outstandingReferences(), 0);
    EXPECT_EQ(sim.badReleases(), 0);
    // One call of the forwarder has to reach the DLL exactly once, neither answered without it nor
    // repeated.
    EXPECT_EQ(sim.callCount("isJavaWindow"), 1);
    DestroyWindow(window);
}

// The order matters: take a reference of our own, clear the counters, unbind, and only then call
// the forwarders. The counters are read through `sim`, whose functions lie in the DLL, so the DLL
// must outlast the unbinding.
TEST_F(BoundBridge, AfterUnbindingEveryForwarderGivesItsNotBoundValueWithoutCallingTheDll) {
    // A reference of our own keeps the simulator loaded, so its counters show
    // whether any forwarder still reached it.
    HMODULE keep = LoadLibraryW((ts::simDir() + L"\\WINDOWSTESSEL-64.dll").c_str());
    ASSERT_NE(keep, nullptr);
    // Loading a module that is already loaded only raises its reference count and gives the same
    // handle. Were the handles different, the counters would belong to another copy and their
    // zeros would prove nothing.
    ASSERT_EQ(keep, bridgeLibrary);
    // Clears what binding, start-up and earlier tests have counted. It comes before
    // unbindBridge(), so a call into an entry made by the unbinding itself would show up too.
    sim.resetCounters();
    ASSERT_EQ(unbindBridge(), 1);
    EXPECT_EQ(bridgeBound, 0);
    EXPECT_EQ(bridgeLibrary, nullptr);

    // 96 names less Windows_run. Without this check a table that had lost rows would still pass
    // the loop below.
    ASSERT_EQ(sizeof kForwarders / sizeof kForwarders[0], 95u);
    for (const ForwarderCall& forwarder : kForwarders) {
        SCOPED_TRACE(forwarder.name);
        // The condition is the whole of hasResult && minusOneWhenUnbound(): getObjectDepth is
        // expected to give -1, isJavaWindow 0, and releaseJavaObject, which has no result, 0 as
        // well.
        long long expected = forwarder.hasResult && minusOneWhenUnbound(forwarder.name) ? -1 : 0;
        EXPECT_EQ(forwarder.call(), expected);
    }
    // Goes through all 96 names, Windows_run included, although that one has no forwarder in the
    // table.
    for (const char* name : kExpectedOrder) {
        SCOPED_TRACE(name);
        EXPECT_EQ(sim.callCount(name), 0);
    }
    EXPECT_EQ(sim.unknownUses(), 0);
    EXPECT_EQ(sim.badReleases(), 0);
    // Named cases, spelled out.
    EXPECT_EQ(getAccessibleSelectionCountFromContext(1, 0x10001), -1);
    // These calls pass arguments other than zero, which shows that the unbound value does not
    // depend on what is passed in.
    EXPECT_EQ(getVisibleChildrenCount(1, 0x10001), 0);
    EXPECT_EQ(getAccessibleChildFromContext(1, 0x10001, 0), 0);
    EXPECT_EQ(isJavaWindow(GetDesktopWindow()), 0);
    // A second unbinding has nothing left to undo and says so with 0.
    EXPECT_EQ(unbindBridge(), 0);
    // Comes last, because `sim` must not be used once our own reference to the DLL is gone.
    FreeLibrary(keep);
}

// Where arbolens's loader looks, and what the partial DLLs do: each case
// runs bind_probe.exe from a scratch folder.
struct BindCase {
    const char* what;
    const wchar_t* dllBesideProgram;   // simulator variant copied beside the probe; null: none
    const wchar_t* dllInWorkingDir;    // planted in the working directory; null: none
    const wchar_t* dllOnPath;          // in a folder put on PATH; null: none
    // The whole output of the probe, compared byte for byte; the probe sets its stdout to binary,
    // so the line ends in a bare line feed.
    const char* expected;
};

// The numbers show how far binding got. Windows_run is resolved first, so without it no slot is
// filled; getEventsWaiting is last, so without it 95 are. In both cases Windows_run was not called
// (0), yet the library stays loaded and unbinding returns 1. With no library at all the probe
// keeps its initial windows-run=-1.
const BindCase kBindCases[] = {
    {"no bridge anywhere", nullptr, nullptr, nullptr,
     "unbind-first=0 bind=0 bound=0 filled=0 windows-run=-1 loaded=0 unbind=0 bound-after=0\n"},
    {"complete bridge beside the program", L"", nullptr, nullptr,
     "unbind-first=0 bind=1 bound=1 filled=96 windows-run=1 loaded=1 unbind=1 bound-after=0\n"},
    {"bridge without Windows_run", L"no-windows-run", nullptr, nullptr,
     "unbind-first=0 bind=0 bound=0 filled=0 windows-run=0 loaded=1 unbind=1 bound-after=0\n"},
    {"bridge without getEventsWaiting", L"no-events-waiting", nullptr, nullptr,
     "unbind-first=0 bind=0 bound=0 filled=95 windows-run=0 loaded=1 unbind=1 bound-after=0\n"},
    {"complete bridge on PATH", nullptr, nullptr, L"",
     "unbind-first=0 bind=1 bound=1 filled=96 windows-run=1 loaded=1 unbind=1 bound-after=0\n"},
    {"bridge planted in the working directory is not loaded", nullptr, L"", nullptr,
     "unbind-first=0 bind=0 bound=0 filled=0 windows-run=-1 loaded=0 unbind=0 bound-after=0\n"},
};

// A variant is a subfolder of the simulator folder holding a DLL of the same file name, so the
// copy always carries the name the loader looks for. The FALSE lets it replace an existing file.
bool copySimulator(const wchar_t* variant, const std::wstring& folder) {
    std::wstring source = ts::simDir();
    if (variant[0] != L'\0')
        source += std::wstring(L"\\") + variant;
    return CopyFileW((source + L"\\WINDOWSTESSEL-64.dll").c_str(), (folder + L"\\WINDOWSTESSEL-64.dll").c_str(),
                     FALSE) != 0;
}

// Each case gets a numbered scratch folder of its own, so a DLL copied for one case cannot be
// found by the next.
TEST(BindingSearch, VariantsAndSearchOrder) {
    int n = 0;
    for (const BindCase& c : kBindCases) {
        SCOPED_TRACE(c.what);
        std::wstring base = ts::makeScratchDir(L"bind_" + std::to_wstring(n++));
        std::wstring programDir = base + L"\\program";
        std::wstring workDir = base + L"\\work";
        std::wstring pathDir = base + L"\\onpath";
        // All three folders exist in every case, even when they stay empty, so cases differ only
        // in where a DLL lies.
        for (const std::wstring& dir : {programDir, workDir, pathDir})
            ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
        // The loader searches the folder of the running program, so the probe has to be started
        // from a copy in the scratch folder.
        std::wstring probe = programDir + L"\\bind_probe.exe";
        ASSERT_TRUE(CopyFileW((ts::testDir() + L"\\bind_probe.exe").c_str(), probe.c_str(), FALSE));
        if (c.dllBesideProgram != nullptr) {
            ASSERT_TRUE(copySimulator(c.dllBesideProgram, programDir));
        }
        if (c.dllInWorkingDir != nullptr) {
            ASSERT_TRUE(copySimulator(c.dllInWorkingDir, workDir));
        }
        if (c.dllOnPath != nullptr) {
            ASSERT_TRUE(copySimulator(c.dllOnPath, pathDir));
        }

        ts::RunOptions options;
        options.workingDir = workDir;
        // Spelled out in full instead of extending the present PATH, to which the BoundBridge
        // suite adds the simulator; otherwise the case without any bridge could find one.
        options.env.push_back({L"PATH", pathDir + L";C:\\windows\\system32;C:\\windows"});
        ts::RunResult result = ts::run(probe, L"", options);
        ASSERT_TRUE(result.started);
        // The probe returns 0 whether or not it could bind, so this only shows that it ran to its
        // end; the outcome is in the printed line.
        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_EQ(result.out, c.expected);
    }
}

// Folders named outside the ANSI code page, and the bridge's own
// dependencies: the variant in build/sim/with-dependency imports from
// sim_dependency.dll, which writes where it was loaded from.
struct DependencyCase {
    const char* what;
    const wchar_t* programFolder;
    // The dependency follows the bridge: with bridgeOnPath set it is copied to the PATH folder,
    // not beside the program.
    bool dependencyBesideBridge;
    bool dependencyInWorkingDir;
    bool bridgeOnPath;              // the bridge in a PATH folder instead of beside the program
    const char* expected;
    const wchar_t* loadedFrom;      // folder of the one dependency loaded; null: none
};

// Code page 1252 has neither Cyrillic nor Chinese letters. A path converted to it on the way would
// get question marks and no longer name this folder.
const wchar_t kProgramFolder[] = L"\x043F\x0440\x043E\x0433\x0440\x0430\x043C\x043C\x0430 \x7A0B\x5E8F";  // программа 程序
const wchar_t kPathFolder[] = L"\x043F\x0443\x0442\x044C \x8DEF\x5F84";                                        // путь 路径

// When the dependency cannot be found the bridge itself fails to load, hence loaded=0 and
// windows-run=-1, unlike a bridge that lacks an entry. The fourth case repeats the third in a
// plain folder, to show that the failure does not come from the folder's name.
const DependencyCase kDependencyCases[] = {
    {"bridge and its dependency beside the program", kProgramFolder, true, false, false,
     "unbind-first=0 bind=1 bound=1 filled=96 windows-run=1 loaded=1 unbind=1 bound-after=0\n", kProgramFolder},
    {"a copy planted in the working directory is not loaded", kProgramFolder, true, true, false,
     "unbind-first=0 bind=1 bound=1 filled=96 windows-run=1 loaded=1 unbind=1 bound-after=0\n", kProgramFolder},
    {"a dependency found only in the working directory: the bridge does not load", kProgramFolder, false, true,
     false, "unbind-first=0 bind=0 bound=0 filled=0 windows-run=-1 loaded=0 unbind=0 bound-after=0\n", nullptr},
    {"the same beside a program in a plain folder", L"program", false, true, false,
     "unbind-first=0 bind=0 bound=0 filled=0 windows-run=-1 loaded=0 unbind=0 bound-after=0\n", nullptr},
    {"bridge on PATH takes the dependency from its own folder", kProgramFolder, true, true, true,
     "unbind-first=0 bind=1 bound=1 filled=96 windows-run=1 loaded=1 unbind=1 bound-after=0\n", kPathFolder},
};

// File names on Windows do not depend on case, and the loader may report a path spelled
// differently from the one used here. The parameter is a copy, so the caller's string stays as it
// was.
std::wstring lowered(std::wstring text) {
    for (wchar_t& c : text)
        c = towlower(c);
    return text;
}

// Checks two things for each case: the probe's line, which says whether binding worked, and the
// trace file, which says which copy of the dependency was loaded.
TEST(BindingSearch, FoldersOutsideTheCodePageAndTheBridgesOwnDependencies) {
    const std::wstring variantDir = ts::simDir() + L"\\with-dependency";
    int n = 0;
    for (const DependencyCase& c : kDependencyCases) {
        SCOPED_TRACE(c.what);
        std::wstring base = ts::makeScratchDir(L"bind_dependency_" + std::to_wstring(n++));
        std::wstring programDir = base + L"\\" + c.programFolder;
        std::wstring workDir = base + L"\\work";
        std::wstring pathDir = base + L"\\" + kPathFolder;
        for (const std::wstring& dir : {programDir, workDir, pathDir})
            ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
        std::wstring probe = programDir + L"\\bind_probe.exe";
        ASSERT_TRUE(CopyFileW((ts::testDir() + L"\\bind_probe.exe").c_str(), probe.c_str(), FALSE));
        std::wstring bridgeDir = c.bridgeOnPath ? pathDir : programDir;
        ASSERT_TRUE(CopyFileW((variantDir + L"\\WINDOWSTESSEL-64.dll").c_str(),
                              (bridgeDir + L"\\WINDOWSTESSEL-64.dll").c_str(), FALSE));
        // Up to two copies of the same dependency are made, one where it should be found and one
        // where it should be ignored. Only their folder tells them apart, which is why the trace
        // is needed.
        for (const auto& [wanted, dir] : {std::pair{c.dependencyBesideBridge, bridgeDir},
                                          std::pair{c.dependencyInWorkingDir, workDir}}) {
            if (wanted) {
                ASSERT_TRUE(CopyFileW((variantDir + L"\\sim_dependency.dll").c_str(),
                                      (dir + L"\\sim_dependency.dll").c_str(), FALSE));
            }
        }

        // Lies in the base folder, outside all the folders searched for DLLs.
        std::wstring trace = base + L"\\loaded.txt";
        ts::RunOptions options;
        options.workingDir = workDir;
        options.env.push_back({L"PATH", pathDir + L";C:\\windows\\system32;C:\\windows"});
        options.env.push_back({L"HALVANE_SIM_DEPENDENCY_TRACE", trace});
        ts::RunResult result = ts::run(probe, L"", options);
        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_EQ(result.out, c.expected);

        // A trace file that was never written reads as empty text, which is just what the cases
        // without a loaded dependency expect.
        std::string loaded = ts::readFile(trace).value_or("");
        if (c.loadedFrom == nullptr) {
            EXPECT_EQ(loaded, "");
        } else {
            std::wstring expected = base + L"\\" + c.loadedFrom + L"\\sim_dependency.dll";
            // The first call only measures, the second converts. An empty trace gives 0 units and
            // thus an empty string, which then fails the comparison below instead of passing
            // unnoticed.
            int units = MultiByteToWideChar(CP_UTF8, 0, loaded.data(), static_cast<int>(loaded.size()), nullptr, 0);
            std::wstring lines(static_cast<size_t>(units), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, loaded.data(), static_cast<int>(loaded.size()), &lines[0], units);
            // Compares the whole file with one path and one line feed, so a second line, from
            // another copy loaded as well, fails too.
            EXPECT_EQ(lowered(lines), lowered(expected + L"\n")) << "the dependency came from elsewhere";
        }
    }
}

}  // namespace
