// Benchmark of File > Find and Save Tree As on large trees: the search over
// the inspector's own list of items (every label, the text nowhere), the
// dialog's Find Next that selects the last item, and the save of a wide tree
// and of a chain as deep as the walk goes.
//
// Usage: find_bench.exe [ROUNDS] [treeview]   (default 20 rounds)
// Needs build/sim next to its own folder and a display. "treeview" adds, for
// comparison, one read of every label through the tree view, item by item.
// Prints per case the best and median time of a search and its time per
// item; then the dialog's Find Next, and each save with its size. Target:
// a search over 100,000 items within 100 ms. Exit code 0, or 1 when the
// set-up fails.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_support.h"
#include "bridge_binding.h"
#include "inspector_main.h"
#include "inspector_state.h"
#include "inspector_tree.h"
#include "tree_find.h"
#include "tree_items.h"
#include "tree_save.h"

namespace {

// Runs the inspector inside the bench process against a simulated bridge and prints timings as a
// table. main makes the main window, binds the bridge and marks a window of its own for the
// simulator; load then hands over a JSON fixture and refreshes the tree. searchCase and saveCase
// work on the list from shownTreeItems, while dialogFindNext, selectedLabel and
// readThroughTreeView go through the tree view in gInspector. All of them see the tree loaded
// last, so each measurement has to run before the next load replaces it.
typedef int (*LoadFixtureText)(const char* json);

// Counts the children only; with the root the tree has 100,001 items.
const int kWide = 100000;
const int kChain = 20000;

std::string wideFixture(const char* name) {
    return std::string("{\"windows\":[{\"class\":\"SunAwtFrame\",\"title\":\"Find bench\",\"root\":{\"generate\":"
                       "{\"shape\":\"wide\",\"width\":") +
           std::to_string(kWide) + ",\"name\":\"" + name + "\",\"role\":\"panel\"}}}]}";
}

std::string chainFixture() {
    return "{\"windows\":[{\"class\":\"SunAwtFrame\",\"title\":\"Find bench\",\"root\":{\"generate\":"
           "{\"shape\":\"chain\",\"depth\":" +
           std::to_string(kChain - 1) + ",\"name\":\"Level\",\"role\":\"panel\"}}}]}";
}

// Both in seconds; the printing code multiplies by 1e3 for milliseconds.
struct Times {
    double best;
    double median;
};

// Sorts the round times and takes the first as best and the one at index size / 2 as median: index
// 1 of 3 rounds, index 10 of 20, the upper of the two middle ones. Needs at least one round, since
// front() on an empty vector is undefined.
template <typename F>
Times timeRounds(int rounds, F run) {
    std::vector<double> seconds;
    for (int i = 0; i < rounds; ++i) {
        double start = nowSeconds();
        run();
        seconds.push_back(nowSeconds() - start);
    }
    std::sort(seconds.begin(), seconds.end());
    return {seconds.front(), seconds[seconds.size() / 2]};
}

// A refused fixture returns before the refresh, so the tree shown until then stays.
bool load(LoadFixtureText loadFixture, const std::string& fixture) {
    if (loadFixture(fixture.c_str()) != 0)
        return false;
    refreshTree();
    return true;
}

// Times a search that should miss, so that it has to go through the whole list. The ns/item column
// divides the median by the item count: 5 ms over 100,001 items prints as 50.0.
void searchCase(int rounds, const char* shown, const char* text, bool matchCase, const char* labels) {
    const TreeItems* items = shownTreeItems();
    FindPattern pattern;
    // Built once outside the timed rounds, which therefore measure the search alone. The text is
    // given as bytes in the ANSI code page.
    makeFindPattern(text, strlen(text), matchCase, GetACP(), &pattern);
    int found = 0;
    Times t = timeRounds(rounds, [&] { found = findTreeItem(items, -1, true, &pattern); });
    printf("  %-22s %-6s %-10s %9.2f %9.2f %9.1f%s\n", shown, matchCase ? "match" : "any", labels, t.best * 1e3,
           t.median * 1e3, t.median * 1e9 / static_cast<double>(treeItemCount(items)),
           found >= 0 ? "  (found!)" : "");
}

// The dialog's Find Next as the dialog sends it, from no selection: it
// finds the last item and selects it.
Times dialogFindNext(int rounds, const char* text) {
    char buffer[256];
    snprintf(buffer, sizeof buffer, "%s", text);
    FINDREPLACEA request = {};
    request.lStructSize = sizeof request;
    // Without FR_MATCHCASE the dialog's search ignores case.
    request.Flags = FR_FINDNEXT | FR_DOWN;
    request.lpstrFindWhat = buffer;
    request.wFindWhatLen = sizeof buffer;
    return timeRounds(rounds, [&] {
        // Drops the selection the previous round left on the found item, so each round starts from
        // the same state. Its cost is part of the measured time.
        SendMessageA(gInspector.treeView, TVM_SELECTITEM, TVGN_CARET, 0);
        onFindDialogMessage(gInspector.mainWindow, reinterpret_cast<LPARAM>(&request));
    });
}

std::string selectedLabel() {
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(gInspector.treeView, TVM_GETNEXTITEM, TVGN_CARET, 0));
    // Stays empty when nothing is selected, and the result is then an empty string.
    char text[1024] = "";
    TVITEMA query = {};
    query.mask = TVIF_TEXT;
    query.hItem = item;
    query.pszText = text;
    query.cchTextMax = sizeof text;
    if (item != nullptr)
        SendMessageA(gInspector.treeView, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&query));
    return text;
}

// Every label through the tree view, as Find read them before.
double readThroughTreeView() {
    HWND tree = gInspector.treeView;
    double start = nowSeconds();
    char text[1024];
    size_t bytes = 0;
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    while (item != nullptr) {
        TVITEMA query = {};
        query.mask = TVIF_TEXT;
        query.hItem = item;
        query.pszText = text;
        query.cchTextMax = sizeof text;
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&query));
        bytes += strlen(text);
        // Goes to the first child, else to the next sibling, and never climbs back to a parent.
        // That reaches every item only when the root's children have no children of their own.
        HTREEITEM next = reinterpret_cast<HTREEITEM>(
            SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        if (next == nullptr)
            next = reinterpret_cast<HTREEITEM>(
                SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
        item = next;   // a wide tree: the root's children, then the end
    }
    double seconds = nowSeconds() - start;
    // -1 marks a run that read no text at all.
    return bytes > 0 ? seconds : -1;
}

// Every round writes to the same path; the size is read after the last one and before the file is
// deleted.
void saveCase(const char* shown, const std::wstring& path) {
    DWORD error = 0;
    Times t = timeRounds(3, [&] { error = saveTreeItemsToFile(shownTreeItems(), path.c_str()); });
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    // Uses the low 32 bits of the size, which is exact below 4 GiB. One MB here is 1,048,576
    // bytes.
    double megabytes = static_cast<double>(data.nFileSizeLow) / (1024.0 * 1024.0);
    if (error != 0)
        printf("  %-34s failed, error %lu\n", shown, static_cast<unsigned long>(error));
    else
        printf("  %-34s %9.2f %9.2f %9.2f\n", shown, t.best * 1e3, t.median * 1e3, megabytes);
    DeleteFileW(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 20;
    // Also catches a first argument that is no number, for which atoi gives 0. "treeview" counts
    // only as the second argument.
    if (rounds < 3)
        rounds = 3;
    bool compare = argc > 2 && strcmp(argv[2], "treeview") == 0;
    putSimulatorOnPath();
    gInspector.instance = GetModuleHandleA(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    // The || chain runs the steps in order and stops at the first failure; the bridge gets up to
    // 10 seconds to start.
    if (registerMainWindowClass(gInspector.instance) != 0 || createMainWindow(gInspector.instance) == nullptr ||
        (bindBridge() != 1 || waitForBridgeStart(10000) != 0)) {
        fprintf(stderr, "find_bench: cannot make the main window or bind the simulator\n");
        return 1;
    }
    LoadFixtureText loadFixture =
        reinterpret_cast<LoadFixtureText>(reinterpret_cast<void*>(GetProcAddress(bridgeLibrary, "simLoadFixtureText")));
    // Only the simulator exports this entry, so null means another bridge was bound and no fixture
    // can be loaded.
    if (loadFixture == nullptr) {
        fprintf(stderr, "find_bench: the bound bridge is not the simulator\n");
        return 1;
    }
    // Created without WS_VISIBLE, so it never appears, yet as a top-level window it is still
    // enumerated.
    HWND javaWindow = CreateWindowExA(0, "STATIC", "Find bench", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr,
                                      nullptr);
    // Has to be set before the first load, whose refresh looks for Java windows.
    SetPropA(javaWindow, "HalvaneSimWindow", reinterpret_cast<HANDLE>(1));

    if (!load(loadFixture, wideFixture("Node"))) {
        fprintf(stderr, "find_bench: fixture refused\n");
        return 1;
    }
    size_t count = treeItemCount(shownTreeItems());
    printf("Find over %zu items (one root, %d children), the text in no label, best and median of %d rounds\n",
           count, kWide, rounds);
    printf("  %-22s %-6s %-10s %9s %9s %9s\n", "text", "case", "labels", "best ms", "median ms", "ns/item");
    searchCase(rounds, "\"absent\"", "absent", false, "ASCII");
    searchCase(rounds, "\"absent\"", "absent", true, "ASCII");
    // One digit longer than the last child's number, 100000: labels agree with much of the text
    // but none contains it.
    searchCase(rounds, "\"NODE 1000000\"", "NODE 1000000", false, "ASCII");
    searchCase(rounds, "\"caf\\xe9\"", "caf\xe9", false, "ASCII");
    // Needs the "Node" labels, so this and the label read after it come before the next load.
    Times dialog = dialogFindNext(rounds, "Node 100000 [");
    std::string dialogSelected = selectedLabel();
    double treeView = compare ? readThroughTreeView() : 0;

    if (!load(loadFixture, wideFixture("Caf\\u00e9"))) {
        fprintf(stderr, "find_bench: fixture refused\n");
        return 1;
    }
    searchCase(rounds, "\"absent\"", "absent", false, "non-ASCII");
    searchCase(rounds, "\"absent\"", "absent", true, "non-ASCII");
    // The upper-case accented letter makes ignoring case reach beyond ASCII. The space after \xc9
    // also ends the hex escape, which would otherwise take in the digits.
    searchCase(rounds, "\"CAF\\xc9 1000000\"", "CAF\xc9 1000000", false, "non-ASCII");
    searchCase(rounds, "\"caf\\xe9 1000000\"", "caf\xe9 1000000", true, "non-ASCII");
    printf("dialog Find Next \"Node 100000 [\" from no selection, down (selects the last item; the tree view\n"
           "looks it up by a linear search): best %.2f ms, median %.2f ms; selected \"%s\"\n",
           dialog.best * 1e3, dialog.median * 1e3, dialogSelected.c_str());
    if (compare)
        printf("for comparison, every label read through the tree view item by item: %.2f ms\n", treeView * 1e3);

    wchar_t folder[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, folder);
    // GetTempPathW ends its result with a backslash, so the name is appended directly.
    std::wstring path = std::wstring(folder) + L"find_bench_save.txt";
    printf("Save Tree As, best and median of 3\n");
    printf("  %-34s %9s %9s %9s\n", "tree", "best ms", "median ms", "MB");
    // Saves the wide tree still loaded from the searches, so it must precede the chain fixture.
    saveCase("100,001 items, wide (non-ASCII)", path);
    if (!load(loadFixture, chainFixture())) {
        fprintf(stderr, "find_bench: fixture refused\n");
        return 1;
    }
    char chainName[64];
    // The number of levels comes from the items shown, not from kChain.
    snprintf(chainName, sizeof chainName, "chain of %zu levels", treeItemCount(shownTreeItems()));
    saveCase(chainName, path);

    // Clearing the tree releases its Java references through the bridge, so it comes before
    // unbindBridge.
    clearTree(gInspector.treeView);
    DestroyWindow(javaWindow);
    DestroyWindow(gInspector.mainWindow);
    unbindBridge();
    return 0;
}
