// Reports on randomly built components whose every answer may break the
// bridge's promises: random trees with nulls and cycles, hostile counts,
// unterminated texts, texts outside the code page and unpaired surrogates,
// failing entries, huge tables and generated subtrees, browser frames with
// nested windows, a 257-reference visible-children record. Each run reports
// on the components it finds and logs each report as the information window
// does, then checks what must hold for any answer: every text terminated
// within its 20480 bytes and nothing written past them, bridge calls bounded
// by the lines shown, the log holding every report, and the simulator seeing no bad release, stale or unknown
// reference, with the references outstanding exactly those the test itself
// holds. A failure names its run's seed; HALVANE_REPORT_SEED and
// HALVANE_REPORT_RUNS pick other runs.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "bridge_binding.h"
#include "info_report.h"
#include "info_window.h"
#include "inspector_log.h"
#include "report_fixture.h"
#include "resource.h"
#include "test_support.h"
#include "tree_walk.h"

namespace {

// Builds one fixture as JSON text.
class FixtureMaker {
public:
    // Every choice is drawn from rng_, so one seed gives one fixture in a given build. A draw
    // added or removed anywhere shifts those after it, and a seed noted earlier then stands for
    // another fixture.
    explicit FixtureMaker(unsigned seed) : rng_(seed) {}

    std::string fixture() {
        std::string json = "{";
        if (chance(30))
            json += "\"visibleChildrenCapacity\": 257, ";
        if (chance(10))
            json += "\"results\": {" + results() + "}, ";
        json += "\"version\": {\"vm\": " + text() + ", \"bridgeWindowsDll\": " + text() + "}, ";
        json += "\"windows\": [";
        // One to three top-level windows. Each may nest two more below it, so a fixture has at
        // most nine. ids_ runs on across them, which lets a later window refer to components of an
        // earlier one.
        int windows = 1 + pick(3);
        for (int w = 0; w < windows; ++w) {
            if (w > 0)
                json += ", ";
            json += window(0);
        }
        json += "]}";
        return json;
    }

    // Fixture window numbers, depth-first, as the simulator counts them.
    int windowCount() const { return windows_; }

private:
    // Gives 0 to n - 1; n must be above 0, since the remainder by zero is undefined. The draw is
    // reduced with % because the results of the standard distributions differ between libraries.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return pick(100) < percent; }

    // Returned as text, ready to stand in the JSON. The list holds both ends of a signed 32-bit
    // int, small counts, and the values on either side of 256.
    std::string number() {
        static const char* const kCounts[] = {"-2147483648", "-1", "0", "1", "2", "3", "7", "10", "11",
                                              "25", "30", "255", "256", "257", "300", "1000", "65536",
                                              "1000000", "2147483647"};
        return kCounts[pick(sizeof kCounts / sizeof kCounts[0])];
    }
    // A count, mostly sane.
    std::string count() { return chance(60) ? std::to_string(pick(5)) : number(); }

    std::string text() {
        static const char* const kTexts[] = {
            "\"\"",
            "\"plain\"",
            "\"100% %s %n %ls %d %%\"",
            "\"Caf\\u00e9 \\u20ac \\u4f60\\u597d \\u0416 \\u0100\"",
            "\"\\ud83d\\ude00 pair\"",
            "\"lone \\ud800 and \\udc00 end\"",
            "{\"fill\": \"X\"}",
            "{\"fill\": \"\\u4f60\"}",
            "{\"repeat\": \"ab\", \"count\": 700}",
            "{\"repeat\": \"\\u00e9\\u4f60\", \"count\": 3000}",
            "\"tab\\tand\\r\\nbreak\"",
        };
        return kTexts[pick(sizeof kTexts / sizeof kTexts[0])];
    }

    std::string results() {
        static const char* const kEntries[] = {
            "getAccessibleContextInfo", "getVirtualAccessibleName", "getTopLevelObject",
            "getAccessibleParentFromContext", "getVisibleChildrenCount", "getVisibleChildren",
            "getAccessibleSelectionCountFromContext", "getAccessibleSelectionFromContext",
            "getAccessibleKeyBindings", "getAccessibleIcons", "getAccessibleActions", "getAccessibleRelationSet",
            "getCurrentAccessibleValueFromContext", "getAccessibleTableInfo", "getAccessibleTableColumnHeader",
            "getAccessibleTextInfo", "getAccessibleTextItems", "getAccessibleTextAttributes",
            "getTextAttributesInRange", "getAccessibleTextRect", "getAccessibleTextLineBounds", "getVersionInfo"};
        // 2 and -1 are nonzero without being TRUE, so code that compares with 1 and code that
        // compares with 0 part ways on them.
        static const char* const kValues[] = {"0", "2", "-1", "1"};
        std::string json;
        // One to three entries, drawn independently, so the same name can come twice in one
        // object.
        int n = 1 + pick(3);
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                json += ", ";
            json += std::string("\"") + kEntries[pick(sizeof kEntries / sizeof kEntries[0])] +
                    "\": " + kValues[pick(4)];
        }
        return json;
    }

    // A reference: an earlier component, a null one, or a new leaf.
    std::string ref() {
        // Draws 0 to 2 give a null, 3 to 7 an earlier component and 8 or 9 a new leaf. While no
        // component exists the answer is a null, as pick(0) is not allowed.
        int r = pick(10);
        if (r < 3 || ids_ == 0)
            return "{\"null\": true}";
        // component() takes its number before it writes anything else, so this can also name the
        // component being built or one of its ancestors: that is how cycles arise.
        if (r < 8)
            return "\"c" + std::to_string(pick(ids_)) + "\"";
        // The leaf gets no id, so nothing later can refer to it.
        return "{\"name\": " + text() + ", \"role\": \"label\"}";
    }
    std::string refList(int most) {
        std::string json = "[";
        int n = pick(most + 1);
        for (int i = 0; i < n; ++i)
            json += (i > 0 ? ", " : "") + ref();
        return json + "]";
    }

    std::string table(int depth) {
        std::string json = "{";
        if (chance(60)) {
            json += "\"rows\": " + std::to_string(pick(4)) + ", \"columns\": " + std::to_string(pick(4));
        } else {
            // The simulator keeps the first 65536 cells of a table (the two
            // large shapes), which makes loading slow: those are rare.
            static const char* const kShapes[] = {
                "\"rows\": 2147483647, \"columns\": 2147483647", "\"rows\": 2147483647, \"columns\": 1",
                "\"rows\": 1, \"columns\": 2147483647",          "\"rows\": -1, \"columns\": 5",
                "\"rows\": 3, \"columns\": 0",                   "\"rows\": -2147483648, \"columns\": -1",
                "\"rows\": 60, \"columns\": 60",                 "\"rows\": 1000, \"columns\": 3",
                "\"rows\": 20000, \"columns\": 10",              "\"rows\": 100000, \"columns\": 20"};
            // Draws 0 to 37 spread over the first eight shapes by remainder. 38 gives index 8
            // (20000 by 10) and 39 gives index 9 (100000 by 20), so each large shape comes once in
            // 40 draws.
            int shape = pick(40);
            json += kShapes[shape < 38 ? shape % 8 : 8 + (shape - 38)];
        }
        // Two cells for the first row, whatever size was drawn above: a table of 0 rows may still
        // carry them.
        if (chance(40))
            json += ", \"cells\": [[{\"name\": " + text() + ", \"cellResult\": " + (chance(70) ? "1" : "0") +
                    "}, {\"name\": " + text() + ", \"selected\": 255}]]";
        if (chance(30))
            json += ", \"caption\": " + (chance(50) ? std::string("null") : ref());
        if (chance(30))
            json += ", \"summary\": " + (chance(50) ? std::string("null") : ref());
        // Headers are tables themselves and may have headers of their own; the depth limit ends
        // this at three levels, 0 to 2.
        if (depth < 2 && chance(60))
            json += ", \"columnHeader\": " + table(depth + 1);
        if (depth < 2 && chance(20))
            json += ", \"rowHeader\": " + table(depth + 1);
        // One small index, one negative and one at the int limit. The count below is drawn on its
        // own, so it may claim 2147483647 rows, or -1, for these three.
        if (chance(50))
            json += ", \"rowSelections\": [" + std::to_string(pick(9)) + ", -4, 2147483647]";
        if (chance(50))
            json += ", \"rowSelectionCount\": " + number();
        if (chance(20))
            json += ", \"probes\": {\"row\": " + number() + ", \"index\": " + number() + "}";
        if (chance(20)) {
            static const char* const kTableEntries[] = {
                "getAccessibleTableCellInfo", "getAccessibleTableRow", "getAccessibleTableRowSelectionCount",
                "getAccessibleTableRowSelections"};
            static const char* const kValues[] = {"0", "2", "-1", "1000000"};
            json += std::string(", \"results\": {\"") + kTableEntries[pick(4)] + "\": " + kValues[pick(4)] + "}";
        }
        return json + "}";
    }

    // The positions and counts take no notice of the content: "plain" has five characters, yet its
    // caret may be at 65536 and its selection may run from 7 to -1.
    std::string textContent() {
        std::string json = "{\"content\": " + text();
        if (chance(40))
            json += ", \"caret\": " + number();
        if (chance(40))
            json += ", \"indexAtPoint\": " + number();
        if (chance(30))
            json += ", \"charCount\": " + number();
        if (chance(30))
            json += ", \"selection\": {\"start\": " + number() + ", \"end\": " + number() + ", \"text\": " + text() +
                    "}";
        // Any UTF-16 unit can come up here, including 0 and half of a surrogate pair.
        if (chance(30))
            json += ", \"items\": {\"character\": " + std::to_string(pick(65536)) + ", \"word\": " + text() +
                    ", \"sentence\": " + text() + "}";
        if (chance(40))
            json += ", \"attributes\": {\"bold\": 1, \"background\": " + text() + ", \"fontFamily\": " + text() +
                    ", \"full\": " + text() + ", \"fontSize\": " + number() + "}";
        if (chance(30))
            json += ", \"attributeRun\": " + number();
        return json + "}";
    }

    // Writes one component and, by recursion, those below it. Role, content and claimed counts are
    // drawn independently, so a label may carry a table, a component with the role "table" may
    // have none, and a count need not match its list.
    std::string component(int depth) {
        std::string json = "{\"id\": \"c" + std::to_string(ids_++) + "\", \"name\": " + text();
        static const char* const kRoles[] = {"label", "panel", "table", "push button", "frame", "canvas"};
        json += ", \"role\": \"" + std::string(kRoles[pick(6)]) + "\"";
        if (chance(30))
            json += ", \"description\": " + text();
        if (chance(20))
            json += ", \"states\": " + text();
        if (chance(15))
            json += ", \"childrenCount\": " + number();
        if (chance(20))
            json += ", \"bounds\": [" + number() + ", 0, " + number() + ", 20]";
        json += ", \"children\": [";
        // Components stand at depths 0 to 3 with at most three children each, so one window's tree
        // has at most 1 + 3 + 9 + 27 = 40 of them, generated subtrees aside.
        int children = depth < 3 ? pick(4) : 0;
        for (int i = 0; i < children; ++i) {
            if (i > 0)
                json += ", ";
            // Of ten draws, 0 gives a null child, 1 a reference back to a component already
            // numbered, 2 a generated subtree, and the other seven a component of its own.
            int kind = pick(10);
            if (kind == 0)
                json += "{\"null\": true}";
            else if (kind == 1 && ids_ > 0)
                json += "{\"ref\": \"c" + std::to_string(pick(ids_)) + "\"}";
            else if (kind == 2)
                json += chance(50) ? "{\"generate\": {\"shape\": \"wide\", \"width\": 400}}"
                                   : "{\"generate\": {\"shape\": \"cycle\", \"length\": 3}}";
            else
                json += component(depth + 1);
        }
        json += "]";
        if (chance(30))
            json += ", \"visibleChildren\": " + refList(5);
        // Claimed and returned counts are separate draws: three listed references may go with a
        // count of 1000000 and -1 returned.
        if (chance(25))
            json += ", \"visibleChildrenCount\": " + number();
        if (chance(25))
            json += ", \"visibleChildrenReturned\": " + number();
        if (chance(30))
            json += ", \"selectedChildren\": " + refList(4);
        if (chance(20))
            json += ", \"selectionCount\": " + number();
        if (chance(15))
            json += ", \"selectionFlag\": " + std::to_string(pick(3));
        if (chance(30)) {
            // The second binding has character 0, which ends a C string if it is copied into the
            // text as it is.
            json += ", \"keyBindings\": [{\"character\": " + std::to_string(pick(65536)) +
                    ", \"modifiers\": " + number() + "}, {\"character\": 0, \"modifiers\": 1}]";
            json += ", \"keyBindingCount\": " + count();
        }
        if (chance(20))
            json += ", \"icons\": [{\"description\": " + text() + "}], \"iconCount\": " + count();
        if (chance(20))
            json += ", \"actions\": [" + text() + "], \"actionCount\": " + count();
        if (chance(30)) {
            json += ", \"relations\": [{\"key\": " + text() + ", \"targets\": " + refList(4) +
                    (chance(50) ? ", \"targetCount\": " + count() : std::string()) + "}]";
            if (chance(40))
                json += ", \"relationCount\": " + count();
        }
        if (chance(20))
            json += ", \"value\": {\"current\": " + text() + ", \"minimum\": " + text() + "}";
        if (chance(35))
            json += ", \"table\": " + table(0);
        if (chance(35))
            json += ", \"text\": " + textContent();
        if (chance(15))
            json += ", \"textFlag\": " + std::to_string(pick(3));
        if (chance(15))
            json += ", \"interfaces\": " + number();
        if (chance(25))
            json += ", \"results\": {" + results() + "}";
        return json + "}";
    }

    std::string window(int depth) {
        // Counted before the nested window is built, so a parent has a lower number than its
        // child, as windowCount's numbering requires.
        ++windows_;
        static const char* const kClasses[] = {"SunAwtFrame", "IEFrame", "MozillaUIWindowClass",
                                               "Shell DocObject View"};
        std::string json = "{\"class\": \"" + std::string(kClasses[pick(4)]) + "\"";
        // About one window in seven gets no root.
        if (chance(85))
            json += ", \"root\": " + component(0);
        // 2 still passes for success in collect(), which only tests for nonzero; openComponent()
        // in the fixture would refuse it.
        if (chance(10))
            json += ", \"results\": {\"getAccessibleContextFromHWND\": " + std::string(chance(50) ? "0" : "2") + "}";
        if (depth < 2 && chance(40)) {
            // A browser frame's nested windows, each with its own root.
            json += ", \"children\": [" + window(depth + 1) + "]";
        }
        return json + "}";
    }

    std::mt19937 rng_;
    int ids_ = 0;
    int windows_ = 0;
};

// An unset or empty variable gives the fallback; text that does not begin with a number reads as
// 0.
unsigned environmentNumber(const char* name, unsigned fallback) {
    const char* value = getenv(name);
    return value != nullptr && value[0] != '\0' ? static_cast<unsigned>(strtoul(value, nullptr, 10)) : fallback;
}

// Sums over all entry names, so the difference between two totals is the number of calls made
// between them, whichever entries were used.
long long totalCalls(const rt::SimControl* sim) {
    long long calls = 0;
    for (const char* name : kBridgeEntryNames)
        calls += sim->callCount(name);
    return calls;
}

// A reference that the test owns and must release itself, with the vm it belongs to. A ref of 0
// stands for no object and is not released.
struct Held {
    VmId vm;
    ObjectRef ref;
};

class ReportRandomTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the body can use the simulator
    // without checking it again.
    void SetUp() override {
        ASSERT_NE(nullptr, rt::simulator()) << "bridge simulator not bound";
        logPath_ = ts::makeScratchDir(L"report-random") + L"\\arbolens.log";
    }

    // A failed ASSERT leaves the test body at once, possibly with the log still open; it is closed
    // here. The body sets inspectorLog to null after its own fclose, so the file is not closed
    // twice.
    void TearDown() override {
        if (inspectorLog != nullptr)
            fclose(inspectorLog);
        inspectorLog = nullptr;
    }

    // The components of the loaded fixture that the test reports on: each
    // window's root and what lies below it, breadth first, at most `most`.
    std::vector<Held> collect(const std::vector<HWND>& windows, size_t most) {
        // Result and work queue in one: entries before `next` have been asked for their children,
        // the rest are waiting. The caller must release every entry.
        std::vector<Held> held;
        for (HWND window : windows) {
            Held root = {};
            if (getAccessibleContextFromHWND(window, &root.vm, &root.ref) != 0 && root.ref != 0)
                held.push_back(root);
        }
        ContextInfo* info = static_cast<ContextInfo*>(calloc(1, sizeof(ContextInfo)));
        for (size_t next = 0; next < held.size() && held.size() < most; ++next) {
            // A copy, not a reference into the vector: the push_back below may move its storage.
            Held parent = held[next];
            if (!getAccessibleContextInfo(parent.vm, parent.ref, info))
                continue;
            // The claimed childrenCount cannot drive this loop: 2147483647 leads to four requests
            // at most, and -1 to none. In a cycle the same component is found again and again, and
            // only `most` ends that.
            for (int i = 0; i < info->childrenCount && i < 4 && held.size() < most; ++i) {
                ObjectRef child = getAccessibleChildFromContext(parent.vm, parent.ref, i);
                if (child != 0)
                    held.push_back({parent.vm, child});
            }
        }
        free(info);
        return held;
    }

    std::wstring logPath_;
};

// Each run builds a fixture, collects references, reports on each of them into a guarded buffer
// and the log, reads the log back and then releases everything. Checks inside the loop over
// components catch a fault at the report that caused it; those after it look at the run as a
// whole.
TEST_F(ReportRandomTest, HostileAnswersNeverBreakTheReport) {
    const unsigned seed = environmentNumber("HALVANE_REPORT_SEED", 9091);
    const unsigned runs = environmentNumber("HALVANE_REPORT_RUNS", 200);
    const rt::SimControl* sim = rt::simulator();
    const int kCapacity = kInfoReportCapacity;
    const size_t kCanary = 64;
    int reportsInAll = 0;

    for (unsigned run = 0; run < runs; ++run) {
        // Run n uses seed + n, so the defaults cover the seeds 9091 to 9290, and any one of them
        // can be rerun alone.
        const unsigned runSeed = seed + run;
        SCOPED_TRACE("seed " + std::to_string(runSeed) + " (HALVANE_REPORT_SEED=" + std::to_string(runSeed) +
                     " HALVANE_REPORT_RUNS=1 reruns it)");
        FixtureMaker maker(runSeed);
        std::string json = maker.fixture();
        std::string error = rt::loadFixture(json);
        ASSERT_EQ("", error) << json;

        std::vector<HWND> windows;
        // The simulator's window numbers start at 1, and each number gets a hidden window, nested
        // ones included.
        for (int n = 1; n <= maker.windowCount(); ++n)
            windows.push_back(rt::makeJavaWindow(n));
        std::vector<Held> held = collect(windows, 24);
        held.push_back({1, 0});   // object 0: the version block alone

        inspectorLog = _wfopen(logPath_.c_str(), L"w");
        ASSERT_NE(nullptr, inspectorLog);
        HWND window = CreateWindowExA(0, "Static", "log only", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, window);
        sim->resetCounters();
        // The baseline includes what collect() still holds. Every report must bring the number
        // back to exactly this value, neither keeping a reference nor releasing one of the test's.
        int holding = sim->outstandingReferences();
        std::vector<std::string> reports;
        for (const Held& h : held) {
            // The report as the information window builds it, in a buffer
            // with a canary after its capacity.
            std::vector<char> buffer(kCapacity + kCanary, '#');
            // The other bytes stay '#', so a terminator or text written past the capacity changes
            // the canary.
            buffer[0] = '\0';
            long long callsBefore = totalCalls(sim);
            ASSERT_EQ(buffer.data(), reportContext(h.vm, h.ref, buffer.data(), kCapacity));
            long long calls = totalCalls(sim) - callsBefore;
            // strnlen stops at the capacity, so a missing terminator gives length == kCapacity
            // instead of a read past the buffer.
            size_t length = strnlen(buffer.data(), kCapacity);
            // Bounded by the text, whatever the bridge claims: a few calls per
            // line, plus the references of the fixed-size records (257
            // children, 125 targets), which go back even when nothing shows.
            long long lines = static_cast<long long>(rt::countOf(std::string(buffer.data(), length), "\n"));
            // A report of 30 lines may take 4 * 30 + 1200 = 1320 calls, far below what a claimed
            // count of 2147483647 would cost if it were followed.
            EXPECT_LE(calls, 4 * lines + 1200) << "bridge calls for " << lines << " lines";
            // This must come before the push_back below, which reads up to the terminator and
            // relies on there being one.
            ASSERT_LT(length, static_cast<size_t>(kCapacity)) << "not terminated within its buffer";
            ASSERT_EQ(std::string(kCanary, '#'), std::string(buffer.data() + kCapacity, kCanary))
                << "written past the buffer";
            reports.push_back(buffer.data());

            // Logged as the information window does it. The window has no
            // edit control: Wine's word wrap takes seconds on a 20 KB text
            // with long unbroken lines, which this test makes by the dozen.
            showAndLog(window, IDC_INFO_TEXT, inspectorLog, "%s", buffer.data());
            ASSERT_EQ(holding, sim->outstandingReferences()) << "a report kept references";
        }
        // Closing flushes what stdio still buffers; read before this, the log could lack its last
        // reports.
        fclose(inspectorLog);
        inspectorLog = nullptr;
        DestroyWindow(window);

        std::string log = ts::readFile(logPath_).value_or("");
        // No generated text contains an asterisk, so these come from the log entries alone.
        // countOf counts overlaps, so a longer row would count more than once and break the
        // equality.
        EXPECT_EQ(reports.size(), rt::countOf(log, "****************************************"));
        size_t at = 0;
        for (size_t i = 0; i < reports.size(); ++i) {
            // The search goes on from behind the previous match, so the reports must stand in the
            // order they were made, and two identical reports need two entries.
            size_t found = log.find(rt::asStored(reports[i] + "\n"), at);
            ASSERT_NE(std::string::npos, found) << "report " << i << " missing from the log";
            at = found + 1;
        }

        // Done before the three counters below are read, so a bad release among the test's own
        // would show there too.
        for (const Held& h : held) {
            if (h.ref != 0)
                releaseJavaObject(h.vm, h.ref);
        }
        for (HWND window : windows) {
            RemovePropA(window, "HalvaneSimWindow");
            DestroyWindow(window);
        }
        EXPECT_EQ(0, sim->badReleases());
        EXPECT_EQ(0, sim->staleUses());
        EXPECT_EQ(0, sim->unknownUses());
        reportsInAll += static_cast<int>(reports.size());
        // EXPECT failures let the run finish; stopping here keeps the output to the first failing
        // seed.
        if (HasFailure())
            break;
    }
    // The total includes one report on object 0 per run. With at most 24 collected components
    // beside it, 200 runs make no more than 5000 reports.
    printf("%u runs from seed %u, %d reports\n", runs, seed, reportsInAll);
}

}  // namespace
