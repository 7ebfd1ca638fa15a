// The real arbolens.exe on the recorded Swing window with defects planted
// (shown by the sample application): "Check Accessibility" opens the check window with its rows in
// tree order and the count line, double-clicking a row selects that
// component in the main tree, and the check is appended to arbolens.log.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "check_remote.h"
#include "planted_cases.h"
#include "test_support.h"

namespace {

using ts::ChildProcess;

// Polls the top-level windows about every 100 ms until a visible one of this process has the class
// and title, and gives up with nullptr after some 60 seconds of sleeping. Callers assert on the
// result, since each step that follows needs the handle.
HWND waitForWindow(const char* className, const char* title, DWORD processId) {
    for (int waited = 0; waited < 60000; waited += 100) {
        HWND window = nullptr;
        // Passing the last hit back as the "child after" argument resumes the search behind it.
        // Without that, a window of the same class and title in another process would be found
        // again and again and hide the wanted one.
        while ((window = FindWindowExA(nullptr, window, className, title)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            // A window can exist before it is shown, so a hidden match counts as not ready and the
            // outer loop tries again.
            if (owner == processId && IsWindowVisible(window))
                return window;
        }
        Sleep(100);
    }
    return nullptr;
}

// Sent rather than posted: a true result means the target's handler for the menu command has
// returned, so a caller may look at its effects at once. False means that the send failed or took
// longer than 60 seconds.
bool command(HWND window, int id) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(window, WM_COMMAND, id, 0, SMTO_NORMAL, 60000, &result) != 0;
}

// Each step is a name, a space and the role in brackets. An unnamed component therefore begins
// with the space, which gives two spaces after the slash; the comparisons below are exact, so that
// spacing must stay.
const std::string kPanels = "Halvane Recorded Window [frame] /  [root pane] /  [layered pane] /  [panel]";
const std::string kButtons = kPanels + " /  [panel]";

const std::string kUnnamed = "Give it an accessible name, or a labeledBy relation to its visible label "
                             "(JLabel.setLabelFor).";
const std::string kSymbol = "Name it after what it does (for example \"Close\"), and keep the symbol for the eye.";
const std::string kNoName = "focusable, without a name or a labeledBy target";

// The expected values of one finding. The same table feeds the list rows, the clipboard text and
// the log text, each with its own order of fields and its own separators.
struct Finding {
    std::string level;
    std::string rule;
    std::string component;
    std::string detail;
    std::string advice;
};

// The component's own label: the path's last step.
std::string labelOf(const std::string& path) {
    // Cutting three characters past the last separator keeps the leading space of an unnamed step:
    // a path ending in " /  [slider]" gives " [slider]". A path of one step has no separator and
    // is returned whole.
    size_t cut = path.rfind(" / ");
    return cut == std::string::npos ? path : path.substr(cut + 3);
}

// A row of the check window: level, label, problem, rule, advice, path.
std::string rowOf(const Finding& f) {
    // The order follows the window's columns, not the struct's fields: the label is derived from
    // the path and the path itself comes last.
    return f.level + " | " + labelOf(f.component) + " | " + f.detail + " | " + f.rule + " | " + f.advice + " | " +
           f.component + "\n";
}

// The recorded window with the defects of withPlantedDefects.
const std::vector<Finding> kFindings = {
    {"review", "name-not-descriptive", kButtons + " / X [push button]", "named only by a symbol", kSymbol},
    {"error", "name-missing", kButtons + " /  [push button]", kNoName, kUnnamed},
    {"error", "name-missing", kPanels + " /  [slider]", kNoName, kUnnamed},
};

// Clicks column `column`'s header as the mouse would.
void clickHeader(HWND list, RemoteBlock* remote, int column) {
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    DWORD_PTR result = 0;
    // The header writes the rectangle through the pointer it receives, and that pointer has to be
    // valid in the header's own process. So the address of the remote block is passed, and the
    // result is copied back afterwards with ReadProcessMemory.
    SendMessageTimeoutA(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(remote->base), SMTO_NORMAL, 10000,
                        &result);
    RECT rect = {};
    SIZE_T moved = 0;
    ReadProcessMemory(remote->process, remote->base, &rect, sizeof rect, &moved);
    // The rectangle is in the header's client coordinates, as the mouse messages expect. Its
    // middle stays clear of the column borders, where a press would start a resize instead of a
    // click.
    LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    // The header reports a click when the button comes up on the item it went down on, so both
    // messages are needed, in this order. Each send waits for the header to handle it, within the
    // 10 second limit.
    SendMessageTimeoutA(header, WM_LBUTTONDOWN, MK_LBUTTON, at, SMTO_NORMAL, 10000, &result);
    SendMessageTimeoutA(header, WM_LBUTTONUP, 0, at, SMTO_NORMAL, 10000, &result);
}

// Returns the clipboard's text, an empty string when it holds none, or a fixed message when it
// cannot be opened, so that a failed comparison shows which of the two happened.
std::string clipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr))
        return "(clipboard not open)";
    // The handle stays the clipboard's property: it is locked and unlocked but not freed, and the
    // text is copied out before CloseClipboard, after which the handle may no longer be used.
    HANDLE data = GetClipboardData(CF_TEXT);
    const char* bytes = data != nullptr ? static_cast<const char*>(GlobalLock(data)) : nullptr;
    if (bytes != nullptr) {
        text = bytes;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// Ranks by severity, since the alphabet would not do: as text, "review" sorts before "warning".
// Whatever is neither an error nor a warning ranks last.
int levelRank(const std::string& level) {
    return level == "error" ? 0 : level == "warning" ? 1 : 2;
}

// Expected both under the list and as the last line of the log entry. The findings agree with
// kFindings (two errors, one review), so a change to the planted defects has to change both.
const char kCount[] = "83 components, 2 errors, 0 warnings, 1 to review";

// One session carries all the stages, and each relies on the one before: the double click sets the
// selection for the second check, the sort clicks leave the order that the copy expects, and the
// log is read after both checks. Moving a stage changes what the later ones should see.
TEST(ArbolensCheck, WindowRowsSelectionAndLog) {
    // The program and the bridge library are copied side by side into a fresh directory, where
    // Windows looks for a program's DLLs first. The log is later read from the same directory, so
    // entries of other runs cannot mix in.
    std::wstring dir = ts::makeScratchDir(L"check-e2e");
    ASSERT_TRUE(CopyFileW((ts::binDir() + L"\\arbolens.exe").c_str(), (dir + L"\\arbolens.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((ts::simDir() + L"\\WINDOWSTESSEL-64.dll").c_str(),
                          (dir + L"\\WINDOWSTESSEL-64.dll").c_str(), FALSE));
    std::wstring fixture = dir + L"\\planted.json";
    ASSERT_TRUE(ts::writeFile(
        fixture, withPlantedDefects(ts::readFile(ts::simDir() + L"\\fixtures\\recorded-window.json").value_or(""))));

    ChildProcess javaApp;
    ASSERT_TRUE(ts::startProcess(ts::simDir() + L"\\sample_java_app.exe", L"\"" + fixture + L"\" --seconds 120", dir,
                                 &javaApp));
    HWND javaWindow = waitForWindow("SunAwtFrame", "Halvane Recorded Window", javaApp.info.dwProcessId);
    ASSERT_NE(nullptr, javaWindow);

    ChildProcess inspector;
    // The inspector gets the same fixture file as the sample application, here through an
    // environment variable, so that both describe the same components.
    ASSERT_TRUE(ts::startProcess(dir + L"\\arbolens.exe", L"", dir, &inspector, {{L"HALVANE_SIM_FIXTURE", fixture}}));
    HWND main = waitForWindow("arbolens", "arbolens", inspector.info.dwProcessId);
    ASSERT_NE(nullptr, main);
    HWND treeView = GetDlgItem(main, 1001);

    // Nothing selected: the check covers every window.
    ASSERT_TRUE(command(main, 10101));
    ASSERT_TRUE(command(main, 10203));
    HWND check = waitForWindow("ArbolensCheck", "Accessibility Check", inspector.info.dwProcessId);
    ASSERT_NE(nullptr, check);
    HWND list = GetDlgItem(check, 3001);
    char listClass[64] = "";
    GetClassNameA(list, listClass, sizeof listClass);
    EXPECT_STREQ(listClass, "SysListView32");
    EXPECT_EQ(GetWindowLongA(list, GWL_STYLE) & LVS_TYPEMASK, LVS_REPORT);

    // Memory inside the inspector's process. List, header and tree messages that carry pointers
    // need it, because Windows does not translate those pointers between processes.
    RemoteBlock remote;
    ASSERT_TRUE(openRemote(check, &remote));
    std::string expectedRows;
    for (const Finding& f : kFindings)
        expectedRows += rowOf(f);
    EXPECT_EQ(listRows(list, &remote), expectedRows);
    EXPECT_EQ(windowText(GetDlgItem(check, 3002)), kCount);

    // The column titles.
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    std::string titles;
    for (int i = 0; i < 6; ++i) {
        // The block holds the HDITEMA at its start and the title's text 512 bytes in, so neither
        // overwrites the other. pszText must hold the remote address, since it is the inspector
        // that follows it.
        char* text = remote.base + 512;
        HDITEMA item = {};
        item.mask = HDI_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        SIZE_T moved = 0;
        WriteProcessMemory(remote.process, remote.base, &item, sizeof item, &moved);
        DWORD_PTR result = 0;
        SendMessageTimeoutA(header, HDM_GETITEMA, i, reinterpret_cast<LPARAM>(remote.base), SMTO_NORMAL, 10000,
                            &result);
        // The buffer starts zeroed and at most 63 of its 64 bytes are read into it, so the title
        // is terminated even when the read fails; it is then empty and the comparison below shows
        // the gap.
        char title[64] = "";
        ReadProcessMemory(remote.process, text, title, sizeof title - 1, &moved);
        titles += std::string(title) + ";";
    }
    EXPECT_EQ(titles, "Level;Component;Problem;Rule;Advice;Path;");

    // Double-clicking the unnamed button's row selects it in the main tree.
    RECT row = listRowRect(list, &remote, 1);
    // Row 1, counted from zero, is the second entry of kFindings. The message is posted, so this
    // thread does not wait for the handler, and the loop below polls for the selection instead.
    PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2));
    RemoteBlock treeRemote;
    ASSERT_TRUE(openRemote(treeView, &treeRemote));
    std::string selected;
    // An empty label stands for "no selection yet". The unnamed button still gives a non-empty
    // label, its role after a space, so the loop ends as soon as it is selected or after about 20
    // seconds.
    for (int waited = 0; waited < 20000 && selected.empty(); waited += 100) {
        selected = treeItemLabel(treeView, &treeRemote, selectedTreeItem(treeView));
        if (selected.empty())
            Sleep(100);
    }
    EXPECT_EQ(selected, " [push button]");
    // The label alone would fit any unnamed push button, so the parent's label is compared as
    // well.
    HTREEITEM parent = reinterpret_cast<HTREEITEM>(
        SendMessageA(treeView, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(selectedTreeItem(treeView))));
    EXPECT_EQ(treeItemLabel(treeView, &treeRemote, parent), " [panel]");

    // With the button selected, the check covers it alone.
    ASSERT_TRUE(command(main, 10203));
    // The command was sent and has returned, so the second window should exist without any
    // polling. The first stays open, which is why two are expected on the main window's thread.
    DWORD thread = GetWindowThreadProcessId(main, nullptr);
    std::vector<HWND> checks = windowsOfThread(thread, "ArbolensCheck");
    ASSERT_EQ(checks.size(), 2u);
    // The enumeration's order is not relied on: whichever handle is not the first check's is the
    // new one.
    HWND second = checks[0] == check ? checks[1] : checks[0];
    RemoteBlock secondRemote;
    ASSERT_TRUE(openRemote(second, &secondRemote));
    // Although the check starts at the button, the row still carries the full path from the window
    // down.
    EXPECT_EQ(listRows(GetDlgItem(second, 3001), &secondRemote),
              "error |  [push button] | " + kNoName + " | name-missing | " + kUnnamed + " | " + kButtons +
                  " /  [push button]\n");
    EXPECT_EQ(windowText(GetDlgItem(second, 3002)), "1 component, 1 error, 0 warnings, 0 to review");

    // Sorting by a column click, the other way round by a second click;
    // equal rows keep the tree's order. The expected orders are the table's
    // own, sorted here.
    struct SortCase {
        const char* name;
        int column;
        bool (*before)(const Finding& a, const Finding& b);
    };
    // The order of the cases matters, as the list remembers its sort. The first click on Rule puts
    // the two name-missing rows ahead of name-not-descriptive, the second puts them behind it with
    // the button still before the slider, and a click on Level starts ascending again.
    const SortCase sorts[] = {
        {"Rule", 3, [](const Finding& a, const Finding& b) { return a.rule < b.rule; }},
        {"Rule again", 3, [](const Finding& a, const Finding& b) { return b.rule < a.rule; }},
        {"Level", 0, [](const Finding& a, const Finding& b) { return levelRank(a.level) < levelRank(b.level); }},
    };
    for (const SortCase& sort : sorts) {
        SCOPED_TRACE(sort.name);
        clickHeader(list, &remote, sort.column);
        // Each case sorts a fresh copy of the table with a stable sort, so equal rows fall back to
        // the tree's order and not to the order that the previous click left.
        std::vector<Finding> sorted = kFindings;
        std::stable_sort(sorted.begin(), sorted.end(), sort.before);
        std::string rows;
        for (const Finding& f : sorted)
            rows += rowOf(f);
        EXPECT_EQ(listRows(list, &remote), rows);
    }

    // Ctrl+A and Ctrl+C typed into the list: every row, as shown (sorted by
    // level), cells separated by tabs.
    SetForegroundWindow(check);
    // SendInput types into whichever window has the foreground, and Windows may refuse or delay
    // SetForegroundWindow. The test stops here rather than type Ctrl+A and Ctrl+C into some other
    // program.
    bool inFront = false;
    for (int waited = 0; waited < 5000 && !inFront; waited += 50) {
        inFront = GetForegroundWindow() == check;
        if (!inFront)
            Sleep(50);
    }
    ASSERT_TRUE(inFront);
    // Emptied first, so that text left from before cannot pass for the copy and end the wait below
    // too early.
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    for (WORD key : {static_cast<WORD>('A'), static_cast<WORD>('C')}) {
        // Ctrl down, key down, key up, Ctrl up: the letter's whole stroke lies inside Ctrl's.
        // SendInput only queues the events, so the pause lets the list act on Ctrl+A before Ctrl+C
        // arrives.
        INPUT keys[4] = {};
        for (INPUT& input : keys)
            input.type = INPUT_KEYBOARD;
        keys[0].ki.wVk = VK_CONTROL;
        keys[1].ki.wVk = key;
        keys[2].ki.wVk = key;
        keys[2].ki.dwFlags = KEYEVENTF_KEYUP;
        keys[3].ki.wVk = VK_CONTROL;
        keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(4, keys, sizeof(INPUT));
        Sleep(300);
    }
    // The last click above sorted by Level, so the copy has to follow that order: both errors in
    // tree order, then the review.
    std::vector<Finding> byLevel = kFindings;
    std::stable_sort(byLevel.begin(), byLevel.end(),
                     [](const Finding& a, const Finding& b) { return levelRank(a.level) < levelRank(b.level); });
    std::string copied;
    // The copied columns are the window's six in the same order, but split by tabs and ended by
    // "\r\n", unlike the text that rowOf builds.
    for (const Finding& f : byLevel)
        copied += f.level + "\t" + labelOf(f.component) + "\t" + f.detail + "\t" + f.rule + "\t" + f.advice +
                  "\t" + f.component + "\r\n";
    std::string clipboard;
    for (int waited = 0; waited < 5000 && clipboard.empty(); waited += 100) {
        clipboard = clipboardText();
        if (clipboard.empty())
            Sleep(100);
    }
    EXPECT_EQ(clipboard, copied);

    // From the keyboard alone: the list's popup menu (Menu key, Shift+F10)
    // sorts by a column, selects every row and copies them.
    auto tap = [](std::initializer_list<WORD> chord) {
        // Two events for each key, a press and a release. Presses fill the array from the front
        // and releases from the back, so keys come up in reverse order: Shift+F10 becomes Shift
        // down, F10 down, F10 up, Shift up.
        std::vector<INPUT> input(chord.size() * 2);
        size_t i = 0;
        for (WORD key : chord) {
            input[i].type = INPUT_KEYBOARD;
            input[i].ki.wVk = key;
            INPUT& up = input[input.size() - 1 - i];
            up.type = INPUT_KEYBOARD;
            up.ki.wVk = key;
            up.ki.dwFlags = KEYEVENTF_KEYUP;
            ++i;
        }
        SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
        // The popup menu has to be open before the next key is typed, and nothing here reports
        // that it is, hence the fixed pause after each chord.
        Sleep(400);
    };
    // The Menu key opens the popup and the letter picks an entry from it. The list was last sorted
    // by Level, so choosing Rule starts ascending.
    tap({VK_APPS});
    tap({'R'});
    std::vector<Finding> byRule = kFindings;
    std::stable_sort(byRule.begin(), byRule.end(), [](const Finding& a, const Finding& b) { return a.rule < b.rule; });
    std::string ruleRows;
    std::string ruleCopy;
    for (const Finding& f : byRule) {
        ruleRows += rowOf(f);
        ruleCopy += f.level + "\t" + labelOf(f.component) + "\t" + f.detail + "\t" + f.rule + "\t" + f.advice +
                    "\t" + f.component + "\r\n";
    }
    EXPECT_EQ(listRows(list, &remote), ruleRows);
    // With these findings the rule order and the level order are the same, so the text copied
    // earlier equals the one expected now. Without emptying the clipboard, a menu entry that
    // copied nothing would still pass.
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    // The popup closes after each choice, so it is opened twice: once with the Menu key to select
    // the rows and once with Shift+F10 to copy them, which covers both ways in.
    tap({VK_APPS});
    tap({'A'});
    tap({VK_SHIFT, VK_F10});
    tap({'C'});
    EXPECT_EQ(clipboardText(), ruleCopy);

    // Resized: the columns fill the list's width, the last taking what the
    // others leave, the widest narrowed when all would not fit; the count
    // line stays under the list.
    for (int width : {1100, 1400, 700}) {
        SCOPED_TRACE(width);
        // The flags leave position, stacking order and activation alone, so the zeros are ignored
        // and just the size changes. Going from 1400 down to 700 tests shrinking as well as
        // growing.
        SetWindowPos(check, nullptr, 0, 0, width, 420, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT listClient = {};
        GetClientRect(list, &listClient);
        int others = 0;
        // These messages carry plain numbers both ways, so unlike the header's title and rectangle
        // they need no remote memory.
        for (int column = 0; column < 5; ++column)
            others += static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, column, 0));
        int last = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 5, 0));
        // The client width leaves out a vertical scroll bar if one is showing. An exact match
        // means that there is neither a gap after the last column nor anything to scroll sideways.
        EXPECT_EQ(others + last, listClient.right);
        EXPECT_GE(last, 120);
        RECT client = {}, countRect = {};
        GetClientRect(check, &client);
        HWND countLine = GetDlgItem(check, 3002);
        GetWindowRect(countLine, &countRect);
        // GetWindowRect answers in screen coordinates. Mapping the rectangle's two corners into
        // the check window makes its bottom comparable with the client area's.
        MapWindowPoints(nullptr, check, reinterpret_cast<POINT*>(&countRect), 2);
        EXPECT_TRUE(IsWindowVisible(countLine));
        EXPECT_EQ(countRect.bottom, client.bottom);
        EXPECT_GT(countRect.bottom - countRect.top, 10);
        EXPECT_EQ(windowText(countLine), kCount);
    }

    // Both checks in the log, each after a separator and a time stamp.
    // Lines end in "\r\n" like a report's; the stream stores each line
    // feed as a carriage return and line feed.
    std::string whole;
    // A log entry has one line per finding in the tree's order, whatever the window was sorted by:
    // level, rule, two spaces, path, then detail and advice as sentences.
    for (const Finding& f : kFindings)
        whole += f.level + " " + f.rule + "  " + f.component + ": " + f.detail + ". " + f.advice + "\r\n";
    whole += std::string(kCount) + "\r\n";
    std::string alone = "error name-missing  " + kButtons + " /  [push button]: " + kNoName + ". " + kUnnamed +
                        "\r\n1 component, 1 error, 0 warnings, 0 to review\r\n";
    std::string log = ts::readFile(dir + L"\\arbolens.log").value_or("");
    const std::string separator = ts::asStored("\n****************************************\n");
    size_t at = log.find(separator);
    // The entries are expected in the order the checks ran. On entry "at" is the separator of the
    // current entry, and the end of the loop moves it to the next, so a missing second entry stops
    // the test at the assertion.
    for (const std::string& text : {whole, alone}) {
        SCOPED_TRACE(ts::visible(log));
        ASSERT_NE(at, std::string::npos);
        size_t stamp = at + separator.size();
        size_t stampEnd = log.find("\r\n", stamp);
        ASSERT_NE(stampEnd, std::string::npos);
        // "Mon Dec 21 04:05:06 PM"
        std::string line = log.substr(stamp, stampEnd - stamp);
        // The form shown above has 22 characters: 3 + 1 + 3 + 1 + 2 for the date, a space, 8 for
        // the time, a space and 2 for AM or PM. The final "M" covers both halves of the day.
        EXPECT_EQ(line.size(), 22u) << line;
        EXPECT_TRUE(line.size() > 2 && line.substr(line.size() - 1) == "M") << line;
        // The four extra characters are the end of the stamp's line and the blank line after it.
        // The slice is as long as the expected text, so a failure prints just this entry.
        EXPECT_EQ(log.substr(stampEnd, 4 + ts::asStored(text + "\n").size()), "\r\n\r\n" + ts::asStored(text + "\n"));
        at = log.find(separator, stamp);
    }
    EXPECT_EQ(at, std::string::npos) << "more than two entries";

    // Posted, because the window goes away while handling it; the process handle then tells when
    // the program has really ended.
    PostMessageA(main, WM_COMMAND, 10103, 0);
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(inspector.info.hProcess, 30000));
    // Starts at a value other than the expected 0, so a failed GetExitCodeProcess cannot look like
    // a normal exit.
    DWORD code = 99;
    GetExitCodeProcess(inspector.info.hProcess, &code);
    EXPECT_EQ(0u, code);
    PostMessageA(javaWindow, WM_CLOSE, 0, 0);
    WaitForSingleObject(javaApp.info.hProcess, 30000);
}

// A close or a destroy that reaches arbolens while the check waits on the
// bridge: nothing is used after it is gone, every reference goes back once,
// and arbolens ends with exit code 0.
TEST(ArbolensCheck, ClosedOrDestroyedDuringTheCheck) {
    // Each message gets its own directory, processes and call log, so the second round starts from
    // nothing the first left behind.
    for (const char* message : {"close", "destroy"}) {
        SCOPED_TRACE(message);
        std::wstring dir = ts::makeScratchDir(std::wstring(L"check-e2e-") + ts::widen(message));
        ASSERT_TRUE(
            CopyFileW((ts::binDir() + L"\\arbolens.exe").c_str(), (dir + L"\\arbolens.exe").c_str(), FALSE));
        ASSERT_TRUE(CopyFileW((ts::simDir() + L"\\WINDOWSTESSEL-64.dll").c_str(),
                              (dir + L"\\WINDOWSTESSEL-64.dll").c_str(), FALSE));
        // The fixture asks for the message at the third getAccessibleRelationSet call. The window
        // holds six components, counting the form, so the tree is more than a single read and the
        // message can arrive in the middle of the walk.
        std::string fixture = std::string(R"({"deliver":[{"entry":"getAccessibleRelationSet","call":3,"message":")") +
                              message + R"("}],"windows":[{"class":"SunAwtFrame","title":"Check Close E2E","root":
            {"name":"Form","role":"frame","bounds":[0,0,400,300],"children":[
                {"name":"A"},{"name":"B","children":[{"role":"icon"},{"name":"C"}]},{"name":"D"}]}}]})";
        std::wstring fixturePath = dir + L"\\close.json";
        ASSERT_TRUE(ts::writeFile(fixturePath, fixture));
        ChildProcess javaApp;
        ASSERT_TRUE(
            ts::startProcess(ts::simDir() + L"\\sample_java_app.exe", L"close.json --seconds 60", dir, &javaApp));
        HWND javaWindow = waitForWindow("SunAwtFrame", "Check Close E2E", javaApp.info.dwProcessId);
        ASSERT_NE(nullptr, javaWindow);
        ChildProcess inspector;
        ASSERT_TRUE(ts::startProcess(dir + L"\\arbolens.exe", L"", dir, &inspector,
                                     {{L"HALVANE_SIM_FIXTURE", fixturePath},
                                      {L"HALVANE_SIM_CALL_LOG", dir + L"\\calls.log"}}));
        HWND main = waitForWindow("arbolens", "arbolens", inspector.info.dwProcessId);
        ASSERT_NE(nullptr, main);
        ASSERT_TRUE(command(main, 10101));
        // Posted, unlike the command before it: the main window is expected to disappear while
        // handling this one, so a send could come back as failed.
        PostMessageA(main, WM_COMMAND, 10203, 0);
        // No exit command follows here. The message delivered during the check has to end the
        // program by itself within 30 seconds.
        ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(inspector.info.hProcess, 30000));
        DWORD code = 99;
        GetExitCodeProcess(inspector.info.hProcess, &code);
        EXPECT_EQ(0u, code);
        std::string calls = ts::readFile(dir + L"\\calls.log").value_or("");
        // Shows that the message really was delivered during the run; an ordinary exit would
        // otherwise look the same. The log is read after the process has ended, so it is complete.
        EXPECT_NE(calls.find("deliver "), std::string::npos) << calls;
        for (const char* fault : {"STALE", "UNKNOWN", "BAD-RELEASE", "NOT-A-"})
            EXPECT_EQ(calls.find(fault), std::string::npos) << fault << "\n" << calls;
        PostMessageA(javaWindow, WM_CLOSE, 0, 0);
        WaitForSingleObject(javaApp.info.hProcess, 30000);
    }
}

}  // namespace
