// The check window in process, with the real main window: its class and
// controls, the popup command on the right-clicked item, rows that stop
// naming items once the tree is rebuilt, and no reference kept.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <string>
#include <vector>

#include "check_list.h"
#include "check_options_dialog.h"
#include "check_remote.h"
#include "check_window.h"
#include "inspector_fixture.h"
#include "inspector_main.h"
#include "inspector_state.h"
#include "resource.h"
#include "tree_walk.h"

namespace {

const char kFixture[] = R"({"windows":[{"class":"SunAwtFrame","root":{"name":"Form","role":"frame",
    "bounds":[0,0,400,300],"children":[
        {"name":"Tools","children":[{"role":"icon"},{"name":"Late","indexInParent":7}]},
        {"name":"Help","role":"push button","states":"enabled,focusable,visible,showing"}]}}]})";

class CheckWindow : public InspectorTest {
protected:
    void SetUp() override {
        InspectorTest::SetUp();
        ASSERT_EQ(registerCheckWindowClass(gInspector.instance), 0);
        load(fixture);
        makeWindow("SunAwtFrame", 1);
        SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
    }

    void TearDown() override {
        CheckChoice defaults = defaultCheckChoice();
        setCheckChoice(&defaults);
        for (HWND window : checkWindows())
            DestroyWindow(window);
        InspectorTest::TearDown();
    }

    std::string fixture = kFixture;

    std::vector<HWND> checkWindows() { return windowsOfThread(GetCurrentThreadId(), kCheckWindowClassName); }

    // The rows of the one check window that `command` opens.
    std::string rowsAfter(int command) {
        std::vector<HWND> before = checkWindows();
        SendMessageA(gInspector.mainWindow, WM_COMMAND, command, 0);
        std::vector<HWND> after = checkWindows();
        for (HWND window : after) {
            bool old = false;
            for (HWND earlier : before)
                old = old || earlier == window;
            if (!old) {
                RemoteBlock remote;
                EXPECT_TRUE(openRemote(window, &remote));
                return listRows(GetDlgItem(window, 3001), &remote) + windowText(GetDlgItem(window, 3002));
            }
        }
        return "<no new check window>";
    }

    HTREEITEM itemLabelled(const std::string& label) {
        for (const TreeItemInfo& info : items()) {
            if (info.label == label)
                return info.item;
        }
        return nullptr;
    }
};

// Level, the component's own label, the problem, rule, advice and the path.
const char kHelpRow[] = "error | Help [push button] | no accessible action | action-missing | "
                        "Expose what it does (for example click) as an accessible action. | "
                        "Form [frame] / Help [push button]\n";
const char kToolsRows[] = "review |  [icon] | an icon without a name or description | image-unnamed | "
                          "If the icon tells something, give it an accessible name or description; a decorative "
                          "one needs none. | Form [frame] / Tools [panel] /  [icon]\n"
                          "warning | Late [panel] | index in parent 7, listed at 1 | index-mismatch | "
                          "Report the index at which the parent gives the component. | "
                          "Form [frame] / Tools [panel] / Late [panel]\n";

TEST_F(CheckWindow, ClassWindowAndControls) {
    ASSERT_TRUE(showCheckWindow(nullptr));
    std::vector<HWND> windows = checkWindows();
    ASSERT_EQ(windows.size(), 1u);
    HWND window = windows[0];
    char title[64] = "";
    GetWindowTextA(window, title, sizeof title);
    EXPECT_STREQ(title, "Accessibility Check");
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & WS_OVERLAPPEDWINDOW, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
    HWND list = GetDlgItem(window, 3001);
    ASSERT_NE(list, nullptr);
    LONG style = GetWindowLongA(list, GWL_STYLE);
    EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_FALSE(style & LVS_SINGLESEL);  // Ctrl+C copies any rows chosen
    EXPECT_TRUE(style & LVS_SHOWSELALWAYS);
    // The list fills the client area above the count line, also after a resize.
    SetWindowPos(window, nullptr, 0, 0, 700, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client = {};
    RECT listRect = {};
    RECT countRect = {};
    GetClientRect(window, &client);
    GetWindowRect(list, &listRect);
    GetWindowRect(GetDlgItem(window, 3002), &countRect);
    EXPECT_EQ(listRect.right - listRect.left, client.right);
    EXPECT_EQ(listRect.bottom - listRect.top + kCheckCountHeight, client.bottom);
    EXPECT_EQ(countRect.top, listRect.bottom);
    RemoteBlock remote;
    ASSERT_TRUE(openRemote(window, &remote));
    EXPECT_EQ(listRows(list, &remote),
              std::string(kToolsRows) + kHelpRow);
    EXPECT_EQ(windowText(GetDlgItem(window, 3002)), "5 components, 1 error, 1 warning, 1 to review");
    // The count line and the list in the desktop's message font.
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    for (HWND control : {list, GetDlgItem(window, 3002)}) {
        LOGFONTA font = {};
        HFONT used = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
        ASSERT_NE(used, nullptr);
        GetObjectA(used, sizeof font, &font);
        EXPECT_STREQ(font.lfFaceName, metrics.lfMessageFont.lfFaceName);
        EXPECT_EQ(font.lfWeight, metrics.lfMessageFont.lfWeight);
    }
    // The check gave back all it took; closing the window leaves the tree.
    EXPECT_EQ(sim.outstandingReferences(), heldReferences());
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(IsWindow(gInspector.mainWindow));
}

// Column widths in a given width: as wide as their texts while they fit;
// else the widest narrowed to one width, the last keeping 120 pixels.
TEST(CheckColumns, WidestNarrowedFirstLastTakesTheRest) {
    const int natural[] = {50, 100, 300, 150, 400, 500};
    struct Case {
        int width;
        int expected[6];
    };
    const Case cases[] = {
        {1200, {50, 100, 300, 150, 400, 200}},
        {1120, {50, 100, 300, 150, 400, 120}},
        {800, {50, 100, 190, 150, 190, 120}},
        {300, {50, 60, 60, 60, 60, 120}},
        {0, {50, 60, 60, 60, 60, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        int widths[6] = {};
        fitColumnWidths(natural, 6, c.width, 120, 60, widths);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(widths[i], c.expected[i]) << "column " << i;
    }
}

// Columns as wide as their texts (short ones stay narrow), the path as the
// row's tooltip.
TEST_F(CheckWindow, ColumnsFitTheirTextsAndThePathIsTheTooltip) {
    ASSERT_TRUE(showCheckWindow(nullptr));
    HWND window = checkWindows()[0];
    HWND list = GetDlgItem(window, 3001);
    struct WidthCase {
        int column;
        std::vector<std::string> texts;  // the header and every cell of the column
    };
    const WidthCase cases[] = {
        {0, {"Level", "error", "warning"}},
        {1, {"Component", " [icon]", "Late [panel]", "Help [push button]"}},
        {3, {"Rule", "image-unnamed", "index-mismatch", "action-missing"}},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.texts.front());
        int widest = 0;
        for (const std::string& text : c.texts)
            widest = std::max(widest, static_cast<int>(SendMessageA(list, LVM_GETSTRINGWIDTHA, 0,
                                                                     reinterpret_cast<LPARAM>(text.c_str()))));
        int width = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, c.column, 0));
        EXPECT_GE(width, widest + 8);
        EXPECT_LE(width, widest + 40);
    }
    char tip[256] = "";
    NMLVGETINFOTIPA query = {};
    query.hdr = {list, 3001, static_cast<UINT>(LVN_GETINFOTIPA)};
    query.pszText = tip;
    query.cchTextMax = sizeof tip;
    query.iItem = 1;
    SendMessageA(window, WM_NOTIFY, 3001, reinterpret_cast<LPARAM>(&query));
    EXPECT_STREQ(tip, "Form [frame] / Tools [panel] / Late [panel]");
    // Cut to the tooltip's buffer, terminated.
    char small[8] = "xxxxxxx";
    query.pszText = small;
    query.cchTextMax = 5;
    SendMessageA(window, WM_NOTIFY, 3001, reinterpret_cast<LPARAM>(&query));
    EXPECT_STREQ(small, "Form");
}

TEST_F(CheckWindow, PanelsCommandTakesTheSelectionPopupCommandTheRightClickedItem) {
    SendMessageA(gInspector.treeView, TVM_SELECTITEM, TVGN_CARET,
                 reinterpret_cast<LPARAM>(itemLabelled("Help [push button]")));
    EXPECT_EQ(rowsAfter(10203), std::string(kHelpRow) + "1 component, 1 error, 0 warnings, 0 to review");
    // No right click yet: the popup command does nothing.
    EXPECT_EQ(rowsAfter(10204), "<no new check window>");

    // Right click over "Tools" (a timer closes the popup).
    ShowWindow(gInspector.mainWindow, SW_SHOWNOACTIVATE);
    SetWindowPos(gInspector.mainWindow, nullptr, 0, 0, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    HTREEITEM tools = itemLabelled("Tools [panel]");
    RECT rect = {};
    memcpy(&rect, &tools, sizeof tools);
    ASSERT_TRUE(SendMessageA(gInspector.treeView, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)));
    POINT onItem = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(gInspector.treeView, &onItem);
    SetCursorPos(onItem.x, onItem.y);
    UINT_PTR timer = SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
    NMHDR header = {gInspector.treeView, 1001, static_cast<UINT>(NM_RCLICK)};
    SendMessageA(gInspector.mainWindow, WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&header));
    KillTimer(nullptr, timer);
    ShowWindow(gInspector.mainWindow, SW_HIDE);
    ASSERT_NE(gInspector.popupNode, nullptr);

    EXPECT_EQ(rowsAfter(10204),
              std::string(kToolsRows) + "3 components, 0 errors, 1 warning, 1 to review");
    EXPECT_EQ(sim.outstandingReferences(), heldReferences());
}

// Copy Locator: from the popup (the item right-clicked) and from its key
// (the selection), the locator on the clipboard as text; [n] only among
// siblings of the same en_US role and name, "/", "[" and "\" escaped.
TEST_F(CheckWindow, CopyLocatorPutsTheComponentsLocatorOnTheClipboard) {
    for (HWND window : windows)
        DestroyWindow(window);
    windows.clear();
    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
    load(R"({"windows":[{"class":"SunAwtFrame","root":{"name":"Orders","role":"frame","children":[
        {"name":"Save","role":"push button"},{"name":"Save","role":"label"},
        {"role":"panel","children":[{"name":"Save","role":"push button"},{"name":"a/b[c]\\d:e]","role":"label"}]},
        {"name":"Save","role":"push button"}]}}]})");
    HWND java = makeWindow("SunAwtFrame", 1);
    SetWindowTextW(java, L"Orders/2 \u00e9");
    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
    // Find as the dialog asks for it; the selected item afterwards.
    auto findSelects = [&](const std::string& utf8) {
        SendMessageA(gInspector.mainWindow, WM_COMMAND, 10104, 0);
        wchar_t wide[512] = {};
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide, 511);
        char text[512] = {};
        WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text - 1, nullptr, nullptr);
        FINDREPLACEA request = {};
        request.lStructSize = sizeof request;
        request.hwndOwner = gInspector.mainWindow;
        request.Flags = FR_FINDNEXT | FR_DOWN;
        request.lpstrFindWhat = text;
        request.wFindWhatLen = sizeof text;
        SendMessageA(gInspector.mainWindow, RegisterWindowMessageA(FINDMSGSTRING), 0,
                     reinterpret_cast<LPARAM>(&request));
        for (HWND dialog : windowsOfThread(GetCurrentThreadId(), "#32770"))
            DestroyWindow(dialog);
        return reinterpret_cast<HTREEITEM>(SendMessageA(gInspector.treeView, TVM_GETNEXTITEM, TVGN_CARET, 0));
    };
    auto clipboard = [] {
        std::string text = "<empty>";
        if (!OpenClipboard(nullptr))
            return std::string("<no clipboard>");
        HANDLE data = GetClipboardData(CF_UNICODETEXT);
        const wchar_t* wide = data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
        if (wide != nullptr) {
            char bytes[1024] = {};
            WideCharToMultiByte(CP_UTF8, 0, wide, -1, bytes, sizeof bytes - 1, nullptr, nullptr);
            text = bytes;
            GlobalUnlock(data);
        }
        CloseClipboard();
        return text;
    };
    struct Case {
        const char* label;
        int depth;       // which of the items with that label: the one at this level
        const char* locator;
    } cases[] = {
        {"Orders [frame]", 0, "Orders\\/2 \xc3\xa9/frame:Orders"},
        {"Save [push button]", 1, "Orders\\/2 \xc3\xa9/frame:Orders/push button:Save[1]"},
        {"Save [label]", 1, "Orders\\/2 \xc3\xa9/frame:Orders/label:Save"},
        {"Save [push button]", 2, "Orders\\/2 \xc3\xa9/frame:Orders/panel:/push button:Save"},
        {"a/b[c]\\d:e] [label]", 2, "Orders\\/2 \xc3\xa9/frame:Orders/panel:/label:a\\/b\\[c]\\\\d:e]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HTREEITEM item = nullptr;
        for (const TreeItemInfo& info : items()) {
            if (info.label == c.label && info.depth == c.depth && item == nullptr)
                item = info.item;
        }
        ASSERT_NE(item, nullptr);
        SendMessageA(gInspector.treeView, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
        SendMessageA(gInspector.mainWindow, WM_COMMAND, 10209, 0);
        EXPECT_EQ(clipboard(), c.locator);
        // Pasted into Find, the locator selects that component again, from
        // wherever the selection was.
        SendMessageA(gInspector.treeView, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(items().back().item));
        EXPECT_EQ(findSelects(clipboard()), item);
    }
    // The last "Save" button: the second of two among the frame's children;
    // from the popup, as if that item had been right-clicked.
    std::vector<TreeItemInfo> all = items();
    gInspector.popupNode = nullptr;
    for (const TreeItemInfo& info : all) {
        if (info.label == "Save [push button]" && info.depth == 1)
            gInspector.popupNode = reinterpret_cast<NodeRecord*>(info.param);
    }
    ASSERT_NE(gInspector.popupNode, nullptr);
    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10206, 0);
    EXPECT_EQ(clipboard(), "Orders\\/2 \xc3\xa9/frame:Orders/push button:Save[2]");
    gInspector.popupNode = nullptr;
    EXPECT_EQ(sim.outstandingReferences(), heldReferences());
}

TEST_F(CheckWindow, DoubleClickSelectsUntilTheTreeIsRebuilt) {
    ASSERT_TRUE(showCheckWindow(nullptr));
    HWND window = checkWindows()[0];
    HWND list = GetDlgItem(window, 3001);
    RemoteBlock remote;
    ASSERT_TRUE(openRemote(window, &remote));
    auto doubleClick = [&](int row) {
        RECT rect = listRowRect(list, &remote, row);
        SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON,
                     MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
    };
    doubleClick(1);
    ASSERT_NE(gInspector.selectedNode, nullptr);
    EXPECT_STREQ(gInspector.selectedNode->name, "Late");
    doubleClick(2);
    ASSERT_NE(gInspector.selectedNode, nullptr);
    EXPECT_STREQ(gInspector.selectedNode->name, "Help");

    // A rebuilt tree has new items (the selection found again among them):
    // the old rows select nothing.
    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10101, 0);
    ASSERT_NE(gInspector.selectedNode, nullptr);
    EXPECT_STREQ(gInspector.selectedNode->name, "Help");
    SendMessageA(gInspector.treeView, TVM_SELECTITEM, TVGN_CARET, 0);
    ASSERT_EQ(gInspector.selectedNode, nullptr);
    doubleClick(1);
    EXPECT_EQ(gInspector.selectedNode, nullptr);
    EXPECT_EQ(SendMessageA(gInspector.treeView, TVM_GETNEXTITEM, TVGN_CARET, 0), 0);
}

// A refresh that arrives while the check waits on the bridge is put off:
// the check reads its tree to the end, then the tree is rebuilt.
class CheckWindowBusy : public CheckWindow {
protected:
    CheckWindowBusy() {
        fixture.insert(1, R"("deliver":[{"entry":"getAccessibleRelationSet","call":2,"message":"refresh"}],)");
    }
};

TEST_F(CheckWindowBusy, RefreshDuringTheCheckRunsAfterIt) {
    EXPECT_EQ(rowsAfter(10203),
              std::string(kToolsRows) + kHelpRow + "5 components, 1 error, 1 warning, 1 to review");
    EXPECT_EQ(sim.callCount("getAccessibleRelationSet"), 5);
    // The refresh that was put off comes as a posted command.
    int walksBefore = sim.callCount("getAccessibleContextFromHWND");
    MSG message;
    for (int i = 0; i < 1000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i)
        DispatchMessageA(&message);
    EXPECT_EQ(sim.callCount("getAccessibleContextFromHWND"), walksBefore + 1);
    EXPECT_EQ(sim.outstandingReferences(), heldReferences());
    EXPECT_EQ(sim.staleUses(), 0);
    EXPECT_EQ(sim.badReleases(), 0);
}

// Check Options: the rules with their check boxes as they stand, Space on
// the selected rule, the box for components not showing, Defaults, and OK
// taking the choice for the next check (Cancel leaving it).
TEST_F(CheckWindow, OptionsDialogChoosesTheRules) {
    HWND dialog = CreateDialogParamA(gInspector.instance, MAKEINTRESOURCEA(IDD_CHECK_OPTIONS), gInspector.mainWindow,
                                     checkOptionsDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    HWND list = GetDlgItem(dialog, IDC_OPTIONS_RULES);
    ASSERT_EQ(ListView_GetItemCount(list), kCheckRuleCount);
    auto checkedRules = [list]() {
        std::string rules;
        for (int row = 0; row < kCheckRuleCount; ++row)
            rules += ListView_GetCheckState(list, row) ? '1' : '0';
        return rules;
    };
    // Every rule but name-equals-description runs by default.
    EXPECT_EQ(checkedRules(), "11111110111111111111");
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_OPTIONS_HIDDEN), BST_UNCHECKED);
    // Space on the selected rule turns it off; then on name-equals-description.
    SetFocus(list);
    auto pressSpace = [list]() {
        SendMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
        SendMessageA(list, WM_KEYUP, VK_SPACE, 0);
    };
    ListView_SetItemState(list, kRuleImageUnnamed, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    pressSpace();
    ListView_SetItemState(list, kRuleNameEqualsDescription, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    pressSpace();
    EXPECT_EQ(checkedRules(), "10111111111111111111");
    // Defaults puts the boxes back; Cancel keeps the choice as it was.
    SendMessageA(dialog, WM_COMMAND, IDC_OPTIONS_DEFAULTS, 0);
    EXPECT_EQ(checkedRules(), "11111110111111111111");
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(currentCheckChoice()->rules, defaultCheckRules());
    DestroyWindow(dialog);

    // OK: only index-mismatch, and the hidden ones looked at.
    dialog = CreateDialogParamA(gInspector.instance, MAKEINTRESOURCEA(IDD_CHECK_OPTIONS), gInspector.mainWindow,
                                checkOptionsDialogProc, 0);
    list = GetDlgItem(dialog, IDC_OPTIONS_RULES);
    for (int row = 0; row < kCheckRuleCount; ++row)
        ListView_SetCheckState(list, row, row == kRuleIndexMismatch);
    SendDlgItemMessageA(dialog, IDC_OPTIONS_HIDDEN, BM_CLICK, 0, 0);
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    DestroyWindow(dialog);
    EXPECT_EQ(currentCheckChoice()->rules, 1u << kRuleIndexMismatch);
    EXPECT_TRUE(currentCheckChoice()->includeHidden);
    EXPECT_EQ(rowsAfter(10203), std::string(kToolsRows).substr(std::string(kToolsRows).find("warning")) +
                                    "5 components, 0 errors, 1 warning, 0 to review");
}

}  // namespace
