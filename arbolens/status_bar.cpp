/*
 * Turns the outcome of a refresh into one line of text and shows it in a status bar control.
 * noteRefreshResult counts the tree's root items, stores the totals in gLast and has
 * formatRefreshStatus word them, with formatCount grouping the digits. Before the first refresh
 * gLast is all zero, so its done flag is false.
 */
#include "status_bar.h"

#include <commctrl.h>
#include <stdio.h>
#include <string.h>

#include "resource.h"
#include "ui_font.h"

const char kStatusBeforeRefresh[] = "Choose Refresh Tree (F5) to list the Java windows and their components.";
const char kStatusNoJavaWindow[] =
    "No Java window was found. Start a Java application with the Tessel enabled (pivotel /enable), then choose "
    "Refresh Tree.";

namespace {

RefreshSummary gLast = {};

}  // namespace

void formatCount(long long count, char* out, size_t size) {
    if (size == 0)
        return;
    char digits[32];
    snprintf(digits, sizeof digits, "%lld", count < 0 ? -count : count);
    char grouped[48];
    size_t length = 0;
    if (count < 0)
        grouped[length++] = '-';
    size_t total = strlen(digits);
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // in 1204 that is at i = 1, with 3 left, giving "1,204". The test i > 0 keeps 204 from
    // starting with one.
    for (size_t i = 0; i < total; ++i) {
        if (i > 0 && (total - i) % 3 == 0)
            grouped[length++] = ',';
        grouped[length++] = digits[i];
    }
    grouped[length] = '\0';
    snprintf(out, size, "%s", grouped);
}

void formatRefreshStatus(const RefreshSummary* summary, char* out, size_t size) {
    if (size == 0)
        return;
    if (!summary->done) {
        snprintf(out, size, "%s", kStatusBeforeRefresh);
        return;
    }
    if (summary->windows <= 0) {
        snprintf(out, size, "%s", kStatusNoJavaWindow);
        return;
    }
    char windows[48];
    char components[48];
    formatCount(summary->windows, windows, sizeof windows);
    formatCount(summary->components, components, sizeof components);
    snprintf(out, size, "%s Java window%s, %s component%s", windows, summary->windows == 1 ? "" : "s", components,
             summary->components == 1 ? "" : "s");
}

HWND createStatusBar(HWND mainWindow) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    // Position and size are zero because a status bar places itself along its parent's bottom
    // edge.
    HWND bar = CreateWindowExA(0, STATUSCLASSNAMEA, kStatusBeforeRefresh, WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0,
                               0, 0, 0, mainWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_STATUS_BAR)),
                               reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(mainWindow, GWLP_HINSTANCE)), nullptr);
    useMessageFont(bar);
    return bar;
}

int statusBarHeight(HWND bar) {
    if (bar == nullptr)
        return 0;
    // Zeroed first, so the height comes out as 0 if the rectangle cannot be read.
    RECT rect = {};
    GetWindowRect(bar, &rect);
    return rect.bottom - rect.top;
}

void noteRefreshResult(HWND bar, HWND treeView, long long components) {
    int windows = 0;
    for (HTREEITEM root = TreeView_GetRoot(treeView); root != nullptr; root = TreeView_GetNextSibling(treeView, root))
        ++windows;
    // Stored before the test for a missing bar, so lastRefreshSummary is right even without one.
    gLast = {true, windows, components};
    if (bar == nullptr)
        return;
    char text[256];
    formatRefreshStatus(&gLast, text, sizeof text);
    SetWindowTextA(bar, text);
}

RefreshSummary lastRefreshSummary() {
    return gLast;
}
