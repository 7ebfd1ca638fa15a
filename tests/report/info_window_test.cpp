// The information window: its class, the window and its read-only control,
// the report in place before the window shows, the log, and commands 10201
// and 10202 of the real main window.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "bridge_binding.h"
#include "failure.h"
#include "info_window.h"
#include "inspector_log.h"
#include "inspector_main.h"
#include "report_fixture.h"
#include "test_support.h"
#include "inspector_tree.h"

namespace {

// The first child's name holds percent signs, so a report or log line that used it as a format
// string would come out changed. The second child's getAccessibleContextInfo returns 0, which
// gives the tree an error item.
const char kFixture[] = R"({
  "version": {"vm": "vm", "bridgeJavaClass": "cls", "bridgeJavaDll": "dll", "bridgeWindowsDll": "win"},
  "windows": [{"root": {"name": "Main Frame", "role": "frame", "children": [
      {"name": "50% off %s %n", "role": "label", "bounds": [0, 0, 10, 10]},
      {"name": "Broken", "results": {"getAccessibleContextInfo": 0}}]}}]
})";

using rt::asStored;
using rt::countOf;
using rt::kVersion;

// The report on the frame's first child.
const std::string kLabelReport = rt::labelReport("50% off %s %n");

const char kSeparator[] = "****************************************";

// Works on a child control too, as GetWindowTextA asks windows of the calling process through
// WM_GETTEXT. The zero-filled buffer makes a failed read an empty string.
std::string windowText(HWND window) {
    int length = GetWindowTextLengthA(window);
    std::vector<char> text(length + 2);
    GetWindowTextA(window, text.data(), length + 1);
    return text.data();
}

std::vector<HWND> infoWindows() {
    return rt::infoWindowsOf(GetCurrentThreadId());
}

// What the text control held at the moment its window was shown.
struct ShowSnapshot {
    int shows;
    bool visibleBefore;
    std::string text;
};
// Global because a hook procedure receives no pointer of the test's own; SetUp clears it.
ShowSnapshot gShow;

// Runs before the window procedure gets the message, so IsWindowVisible still tells the state
// before the window is shown. A nonzero wParam means showing rather than hiding, and the class
// name keeps the main window and the controls out.
LRESULT CALLBACK watchShow(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_SHOWWINDOW && message->wParam != 0) {
        char name[64] = "";
        GetClassNameA(message->hwnd, name, sizeof name);
        if (strcmp(name, "AccessInfoWin") == 0) {
            ++gShow.shows;
            gShow.visibleBefore = IsWindowVisible(message->hwnd) != 0;
            gShow.text = windowText(GetDlgItem(message->hwnd, 2001));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

class InfoWindowTest : public testing::Test {
protected:
    // Classes stay registered between tests, so once for the suite is enough; the test that
    // unregisters the information window's class puts it back at its end.
    static void SetUpTestSuite() {
        gInspector.instance = GetModuleHandleA(nullptr);
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        registerMainWindowClass(gInspector.instance);
        registerInfoWindowClass(gInspector.instance);
    }

    void SetUp() override {
        ASSERT_NE(nullptr, rt::simulator());
        ASSERT_EQ("", rt::loadFixture(kFixture));
        ASSERT_EQ(0, rt::openComponent(0, &label_));
        // A record outside the tree that borrows the context held by label_; TearDown releases
        // that reference.
        node_.vmId = label_.vm;
        node_.context = label_.object;
        logPath_ = ts::makeScratchDir(L"info-window") + L"\\arbolens.log";
        inspectorLog = _wfopen(logPath_.c_str(), L"w");
        ASSERT_NE(nullptr, inspectorLog);
        ASSERT_NE(nullptr, createMainWindow(gInspector.instance));
        gShow = {};
    }

    // Windows go before the component they report on. The instance handle is put back after the
    // reset because SetUpTestSuite will not run again for the next test.
    void TearDown() override {
        for (HWND window : infoWindows())
            DestroyWindow(window);
        if (gInspector.mainWindow != nullptr)
            DestroyWindow(gInspector.mainWindow);
        freeAllRecords();
        gInspector = {};
        gInspector.instance = GetModuleHandleA(nullptr);
        MSG message;
        // Drops what is left in the queue without dispatching it; a leftover WM_QUIT would fail
        // the check for one in EveryCommandOpensAWindowAndLogsItsReport.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        // Null after WithoutALogTheWindowStillShowsTheReport, which closes the log itself.
        if (inspectorLog != nullptr)
            fclose(inspectorLog);
        inspectorLog = nullptr;
        rt::closeComponent(&label_);
    }

    std::string log() {
        // The log stays open while it is read back, so buffered output has to reach the file
        // first.
        fflush(inspectorLog);
        return ts::readFile(logPath_).value_or("<no log>");
    }

    rt::Component label_ = {};
    NodeRecord node_ = {};
    std::wstring logPath_;
};

TEST_F(InfoWindowTest, ClassAttributes) {
    WNDCLASSEXA info = {};
    info.cbSize = sizeof info;
    // The A form matters for lpfnWndProc: across ANSI and Unicode, Windows can return a conversion
    // handle in place of the procedure's address.
    ASSERT_TRUE(GetClassInfoExA(gInspector.instance, "AccessInfoWin", &info));
    EXPECT_EQ(0u, info.style);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(guardedWindowProc<infoWindowProc>), info.lpfnWndProc);
    EXPECT_EQ(0, info.cbClsExtra);
    EXPECT_EQ(0, info.cbWndExtra);
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), info.hbrBackground);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), info.hCursor);
    EXPECT_EQ(LoadIconA(nullptr, IDI_APPLICATION), info.hIcon);
    ASSERT_NE(nullptr, info.lpszMenuName);
    EXPECT_STREQ("", info.lpszMenuName);
}

TEST_F(InfoWindowTest, ShowsTheReportInAReadOnlyControl) {
    // Limited to this thread, which is why no module handle is needed.
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, watchShow, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    EXPECT_EQ(1, showInformationWindow(&node_));
    // Removed ahead of the ASSERTs that follow, since leaving the test early would keep the hook
    // installed.
    UnhookWindowsHookEx(hook);

    std::vector<HWND> windows = infoWindows();
    ASSERT_EQ(1u, windows.size());
    HWND window = windows[0];
    // The text was in place when the window was made visible.
    EXPECT_EQ(1, gShow.shows);
    EXPECT_FALSE(gShow.visibleBefore);
    EXPECT_EQ(ts::visible(kLabelReport), ts::visible(gShow.text));

    EXPECT_EQ("Java Accessibility API view", windowText(window));
    EXPECT_TRUE(IsWindowVisible(window));
    LONG style = GetWindowLongA(window, GWL_STYLE);
    // WS_OVERLAPPEDWINDOW is a group of bits, so the masked value is compared with the whole
    // group; a nonzero test would pass with a single bit.
    EXPECT_EQ(static_cast<LONG>(WS_OVERLAPPEDWINDOW), style & static_cast<LONG>(WS_OVERLAPPEDWINDOW));
    // WS_EX_WINDOWEDGE is masked out because Windows adds it by itself to a window with a sizing
    // border.
    EXPECT_EQ(0, GetWindowLongA(window, GWL_EXSTYLE) & ~(WS_EX_WINDOWEDGE));
    RECT frame = {};
    GetWindowRect(window, &frame);
    EXPECT_EQ(600, frame.right - frame.left);
    EXPECT_EQ(750, frame.bottom - frame.top);
    EXPECT_EQ(nullptr, GetWindow(window, GW_OWNER));
    EXPECT_EQ(nullptr, GetParent(window));
    EXPECT_EQ(nullptr, GetMenu(window));

    HWND text = GetDlgItem(window, 2001);
    ASSERT_NE(nullptr, text);
    char name[32] = "";
    GetClassNameA(text, name, sizeof name);
    EXPECT_STREQ("Edit", name);
    // The desktop's message font, not the bold System font, and a margin.
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    LOGFONTA font = {};
    HFONT used = reinterpret_cast<HFONT>(SendMessageA(text, WM_GETFONT, 0, 0));
    ASSERT_NE(nullptr, used);
    // Compared by attributes, since two fonts made from the same metrics have different handles.
    GetObjectA(used, sizeof font, &font);
    EXPECT_STREQ(metrics.lfMessageFont.lfFaceName, font.lfFaceName);
    EXPECT_EQ(metrics.lfMessageFont.lfHeight, font.lfHeight);
    EXPECT_EQ(metrics.lfMessageFont.lfWeight, font.lfWeight);
    LRESULT margins = SendMessageA(text, EM_GETMARGINS, 0, 0);
    EXPECT_EQ(6, LOWORD(margins));
    EXPECT_EQ(6, HIWORD(margins));
    const LONG wanted = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE;
    LONG textStyle = GetWindowLongA(text, GWL_STYLE);
    EXPECT_EQ(wanted, textStyle & wanted);
    // Without a horizontal scroll style, a multiline edit control wraps long lines at its width.
    EXPECT_EQ(0, textStyle & (WS_HSCROLL | ES_AUTOHSCROLL));
    RECT client = {};
    RECT control = {};
    GetClientRect(window, &client);
    GetWindowRect(text, &control);
    // A client rectangle starts at 0, so its right and bottom are the width and height; equal
    // sizes mean the control fills the window.
    EXPECT_EQ(client.right, control.right - control.left);
    EXPECT_EQ(client.bottom, control.bottom - control.top);

    EXPECT_EQ(ts::visible(kLabelReport), ts::visible(windowText(text)));
    // Typing changes nothing; selecting works.
    SendMessageA(text, WM_CHAR, 'x', 0);
    SendMessageA(text, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(ts::visible(kLabelReport), ts::visible(windowText(text)));
    SendMessageA(text, EM_SETSEL, 0, 7);
    DWORD start = 0;
    DWORD end = 0;
    SendMessageA(text, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(0u, start);
    EXPECT_EQ(7u, end);

    // The log holds the same text once, after a separator and a time stamp.
    std::string written = log();
    EXPECT_EQ(1u, countOf(written, kSeparator));
    EXPECT_EQ(1u, countOf(written, asStored(kLabelReport + "\n")));
}

// Ctrl+A as typed: the key goes through the message loop's translation,
// which gives the control character 1 while Ctrl is down.
TEST_F(InfoWindowTest, CtrlASelectsTheWholeReport) {
    ASSERT_EQ(1, showInformationWindow(&node_));
    std::vector<HWND> windows = infoWindows();
    ASSERT_EQ(1u, windows.size());
    HWND text = GetDlgItem(windows[0], 2001);
    ASSERT_NE(nullptr, text);
    // An empty selection at 3 makes sure that a range from 0 to the end can come from the key
    // alone.
    SendMessageA(text, EM_SETSEL, 3, 3);

    BYTE keys[256] = {};
    GetKeyboardState(keys);
    BYTE withCtrl[256];
    memcpy(withCtrl, keys, sizeof keys);
    // The high bit, 0x80, marks a key as down. TranslateMessage reads this thread's key state, so
    // it has to be set before the loop runs.
    withCtrl[VK_CONTROL] = withCtrl[VK_LCONTROL] = 0x80;
    SetKeyboardState(withCtrl);
    // Posted, not sent: a sent message would go straight to the window procedure and skip
    // TranslateMessage. The 1 is the repeat count.
    PostMessageA(text, WM_KEYDOWN, 'A', 1);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // Restored so that Ctrl does not seem held down in later tests.
    SetKeyboardState(keys);

    DWORD start = 99;
    DWORD end = 0;
    SendMessageA(text, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(0u, start);
    EXPECT_EQ(static_cast<DWORD>(kLabelReport.size()), end);
    EXPECT_EQ(ts::visible(kLabelReport), ts::visible(windowText(text)));
}

TEST_F(InfoWindowTest, ControlFollowsTheWindowSize) {
    ASSERT_EQ(1, showInformationWindow(&node_));
    HWND window = infoWindows().at(0);
    // WM_SIZE arrives inside this call, so the control has its new size without a message loop.
    SetWindowPos(window, nullptr, 0, 0, 300, 420, SWP_NOMOVE | SWP_NOZORDER);
    RECT client = {};
    RECT control = {};
    GetClientRect(window, &client);
    GetWindowRect(GetDlgItem(window, 2001), &control);
    EXPECT_LT(client.right, 300);
    EXPECT_EQ(client.right, control.right - control.left);
    EXPECT_EQ(client.bottom, control.bottom - control.top);
}

// Command 10201 reports on selectedNode and 10202 on popupNode, and a repeated command opens
// another window instead of reusing one: 2 from 10201 plus 1 from 10202 make 3 windows and 3 log
// entries.
TEST_F(InfoWindowTest, EveryCommandOpensAWindowAndLogsItsReport) {
    HWND main = gInspector.mainWindow;
    // Without a remembered component the commands do nothing.
    SendMessageA(main, WM_COMMAND, 10201, 0);
    SendMessageA(main, WM_COMMAND, 10202, 0);
    EXPECT_EQ(0u, infoWindows().size());

    gInspector.selectedNode = &node_;
    SendMessageA(main, WM_COMMAND, 10201, 0);
    SendMessageA(main, WM_COMMAND, 10201, 0);
    EXPECT_EQ(2u, infoWindows().size());
    gInspector.popupNode = &node_;
    SendMessageA(main, WM_COMMAND, 10202, 0);
    std::vector<HWND> windows = infoWindows();
    ASSERT_EQ(3u, windows.size());
    for (HWND window : windows)
        EXPECT_EQ(ts::visible(kLabelReport), ts::visible(windowText(GetDlgItem(window, 2001))));

    std::string written = log();
    EXPECT_EQ(3u, countOf(written, kSeparator));
    EXPECT_EQ(3u, countOf(written, asStored(kLabelReport + "\n")));

    // Closing one leaves the others, the main window and the loop alone.
    SendMessageA(windows[0], WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(windows[0]));
    EXPECT_TRUE(IsWindow(windows[1]));
    EXPECT_TRUE(IsWindow(windows[2]));
    EXPECT_TRUE(IsWindow(main));
    MSG quit;
    EXPECT_FALSE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(InfoWindowTest, ReportOfAnErrorItemFromTheTree) {
    HWND javaWindow = rt::makeJavaWindow(1);
    ASSERT_NE(nullptr, javaWindow);
    refreshTree();
    HWND tree = gInspector.treeView;
    // The test's own window is the only Java window: one root, two children.
    HTREEITEM root = TreeView_GetRoot(tree);
    ASSERT_NE(nullptr, root);
    HTREEITEM first = TreeView_GetChild(tree, root);
    ASSERT_NE(nullptr, first);
    HTREEITEM broken = TreeView_GetNextSibling(tree, first);
    ASSERT_NE(nullptr, broken);
    char label[256] = "";
    TVITEMA item = {};
    item.mask = TVIF_TEXT;
    item.hItem = broken;
    item.pszText = label;
    item.cchTextMax = sizeof label;
    TreeView_GetItem(tree, &item);
    // 38 is the length of the compared prefix; whatever the label adds after it is not checked.
    EXPECT_EQ(0, strncmp(label, "ERROR calling GetAccessibleContextInfo", 38)) << label;

    TreeView_SelectItem(tree, broken);
    ASSERT_NE(nullptr, gInspector.selectedNode);
    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10201, 0);
    std::vector<HWND> windows = infoWindows();
    ASSERT_EQ(1u, windows.size());
    EXPECT_EQ(ts::visible(kVersion + "\r\nERROR: GetAccessibleContextInfo failed "),
              ts::visible(windowText(GetDlgItem(windows[0], 2001))));

    // A report on a tree item gives back every reference it took: the
    // simulator's count returns to what the tree (and this test) holds.
    int held = rt::simulator()->outstandingReferences();
    TreeView_SelectItem(tree, first);
    SendMessageA(gInspector.mainWindow, WM_COMMAND, 10201, 0);
    ASSERT_EQ(2u, infoWindows().size());
    EXPECT_EQ(held, rt::simulator()->outstandingReferences());
    EXPECT_EQ(0, rt::simulator()->badReleases());
    // Windows asks for a window's properties to be removed before the window is destroyed.
    RemovePropA(javaWindow, "HalvaneSimWindow");
    DestroyWindow(javaWindow);
}

// A null log skips the logging but not the report, and the call still returns 1.
TEST_F(InfoWindowTest, WithoutALogTheWindowStillShowsTheReport) {
    fclose(inspectorLog);
    inspectorLog = nullptr;
    ASSERT_EQ(1, showInformationWindow(&node_));
    EXPECT_EQ(ts::visible(kLabelReport), ts::visible(windowText(GetDlgItem(infoWindows().at(0), 2001))));
}

TEST_F(InfoWindowTest, WindowThatCannotBeCreatedBuildsNoReport) {
    // Succeeds only while no window of the class exists, so windows of earlier tests must be gone
    // by now.
    ASSERT_TRUE(UnregisterClassA("AccessInfoWin", gInspector.instance));
    // Clears the calls made by SetUp. As a report begins with the version, a count of 0 for
    // getVersionInfo below means that building it never began.
    rt::simulator()->resetCounters();
    EXPECT_EQ(0, showInformationWindow(&node_));
    EXPECT_EQ(0, rt::simulator()->callCount("getVersionInfo"));
    EXPECT_EQ(0u, infoWindows().size());
    EXPECT_EQ(0u, countOf(log(), kSeparator));
    // 0 means success here; later tests need the class again.
    EXPECT_EQ(0, registerInfoWindowClass(gInspector.instance));
}

}  // namespace
