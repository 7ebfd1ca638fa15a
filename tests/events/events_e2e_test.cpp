// The Event Monitor through the real arbolens.exe: the simulator inside it
// plays the fixture's events on arbolens's own thread, this process reads
// the monitor's list, status line, clipboard and saved file.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>

#include <string>
#include <vector>

#include "arbolens_session.h"
#include "check_remote.h"
#include "sim_control_window.h"
#include "test_support.h"

namespace {

const char kFixture[] = R"({"windows": [{"title": "Halvane Events", "vm": 3, "bounds": [40, 40, 300, 200],
  "root": {"id": "root", "name": "Orders", "role": "frame", "children": [
    {"id": "ok", "name": "OK", "role": "push button", "actions": ["click"]},
    {"id": "panel", "name": "Details", "role": "panel", "childrenCount": 2, "children": [
      {"id": "name", "name": "Name", "role": "text"},
      {"id": "address", "name": "Address", "role": "panel", "children": [
        {"name": "Street", "role": "text"}, {"name": "Line", "role": "text"},
        {"id": "line2", "name": "Line", "role": "text"}]},
      {"id": "hidden", "name": "Hidden", "role": "text", "comment": "past childrenCount: not in the tree"}]}]}}],
  "events": [
    {"name": "each", "play": [
      {"event": "javaShutdown", "vm": 3},
      {"event": "focusGained", "vm": 3, "source": "ok"},
      {"event": "focusLost", "vm": 3, "source": "ok"},
      {"event": "caretUpdate", "vm": 3, "source": "name"},
      {"event": "mouseClicked", "vm": 3, "source": "ok"},
      {"event": "mouseEntered", "vm": 3, "source": "ok"},
      {"event": "mouseExited", "vm": 3, "source": "ok"},
      {"event": "mousePressed", "vm": 3, "source": "ok"},
      {"event": "mouseReleased", "vm": 3, "source": "ok"},
      {"event": "menuCanceled", "vm": 3, "source": "root"},
      {"event": "menuDeselected", "vm": 3, "source": "root"},
      {"event": "menuSelected", "vm": 3, "source": "root"},
      {"event": "popupMenuCanceled", "vm": 3, "source": "root"},
      {"event": "popupMenuWillBecomeInvisible", "vm": 3, "source": "root"},
      {"event": "popupMenuWillBecomeVisible", "vm": 3, "source": "root"},
      {"event": "nameChange", "vm": 3, "source": "ok", "old": "OK", "new": "Fine"},
      {"event": "descriptionChange", "vm": 3, "source": "ok", "old": "", "new": "Closes"},
      {"event": "stateChange", "vm": 3, "source": "ok", "old": "enabled", "new": "enabled,pressed"},
      {"event": "valueChange", "vm": 3, "source": "name", "old": "1", "new": "2"},
      {"event": "selectionChange", "vm": 3, "source": "panel"},
      {"event": "textChange", "vm": 3, "source": "name"},
      {"event": "caretChange", "vm": 3, "source": "name", "old": 4, "new": 7},
      {"event": "visibleDataChange", "vm": 3, "source": "panel"},
      {"event": "childChange", "vm": 3, "source": "panel", "old": null, "new": "name"},
      {"event": "activeDescendentChange", "vm": 3, "source": "panel", "old": "name", "new": "name"},
      {"event": "tableModelChange", "vm": 3, "source": "root", "old": "a", "new": "b"}]},
    {"name": "mouse", "play": [
      {"event": "mouseClicked", "vm": 3, "source": "ok"}, {"event": "mouseEntered", "vm": 3, "source": "ok"}]},
    {"name": "three", "play": [
      {"event": "focusGained", "vm": 3, "source": "ok"},
      {"event": "stateChange", "vm": 3, "source": "name", "old": "a\tb", "new": "\"q\" \u00e9"},
      {"event": "focusLost", "vm": 3, "source": "root"}]},
    {"name": "save", "play": [
      {"event": "focusGained", "vm": 3, "source": "ok"},
      {"event": "stateChange", "vm": 3, "source": "line2", "old": "a", "new": "b"},
      {"event": "focusGained", "vm": 3, "source": "hidden"},
      {"event": "javaShutdown", "vm": 3},
      {"event": "focusLost", "vm": 3, "source": "root"},
      {"event": "focusGained", "vm": 3, "source": "ok"}]},
    {"name": "caret", "play": [{"event": "caretUpdate", "vm": 3, "source": "line2"}]},
    {"name": "flood", "repeat": 3000, "play": [
      {"event": "nameChange", "vm": 3, "source": "ok", "old": "x", "new": "y"},
      {"event": "focusGained", "vm": 3, "source": "name"}]}
  ]})";

// Cells as the test helper joins them.
std::string row(std::initializer_list<const char*> cells) {
    std::string text;
    for (const char* cell : cells) {
        if (!text.empty())
            text += " | ";
        text += cell;
    }
    return text;
}

class EventMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(session.start(kFixture, "Halvane Events", &why, environment)) << why;
        processId = session.inspector.info.dwProcessId;
        baseline = session.simQuery(kSimQueryOutstanding);
    }
    void TearDown() override {
        if (session.mainWindow != nullptr) {
            EXPECT_EQ(session.simQuery(kSimQueryBadReleases), 0);
            EXPECT_EQ(session.simQuery(kSimQueryStaleUses), 0);
            EXPECT_EQ(session.simQuery(kSimQueryUnknownUses), 0);
            EXPECT_EQ(session.simEvents(kSimEventWrongThread), 0);
            EXPECT_EQ(session.simEvents(kSimEventCallbackThreads), 0);
        }
    }

    HWND findMonitor() {
        HWND window = nullptr;
        while ((window = FindWindowExA(nullptr, window, "ArbolensEvents", nullptr)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == processId)
                return window;
        }
        return nullptr;
    }
    HWND open() {
        EXPECT_TRUE(session.command(10205));
        HWND window = nullptr;
        waitFor([&] { return (window = findMonitor()) != nullptr; }, 10000);
        if (window != nullptr) {
            list = GetDlgItem(window, 4001);
            status = GetDlgItem(window, 4002);
        }
        return window;
    }
    int count() { return static_cast<int>(sendTo(list, LVM_GETITEMCOUNT, 0, 0)); }
    // "N events, M dropped": N + M.
    long long listedPlusDropped() {
        std::string text = windowText(status);
        std::string digits;
        long long total = 0;
        for (char c : text + " ") {
            if (c >= '0' && c <= '9') {
                digits += c;
            } else if (c != ',' && !digits.empty()) {
                total += atoll(digits.c_str());
                digits.clear();
            }
        }
        return total;
    }
    bool waitCount(int n) {
        return waitFor([&] { return count() == n; }, 15000);
    }
    // The label calls so far once no more come for 300 ms (the rows on
    // screen read), or -1 when they go on for 10 s.
    int labelCallsOnceSettled() {
        int calls = -1;
        bool settled = waitFor([&] {
            int now = session.simCalls("getAccessibleContextInfo");
            bool same = now == calls;
            calls = now;
            Sleep(300);
            return same;
        }, 10000);
        return settled ? calls : -1;
    }
    // Every row without its time cell, once every component cell shows its
    // label: a label asked for shows "..." until the monitor has read it.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        waitFor([&] {
            out = rowsNow();
            for (const std::string& line : out) {
                if (line.find(" | ... | ") != std::string::npos)
                    return false;
            }
            return true;
        }, 10000);
        return out;
    }
    std::vector<std::string> rowsNow() {
        RemoteBlock remote;
        std::vector<std::string> out;
        if (!openRemote(list, &remote))
            return out;
        std::string text = listRows(list, &remote);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            size_t bar = line.find(" | ");
            out.push_back(bar == std::string::npos ? line : line.substr(bar + 3));
            start = end + 1;
        }
        return out;
    }
    // Save As through its dialog, into the session's folder; the file's
    // bytes once it is there.
    testing::AssertionResult saveAs(const char* file, std::string* saved) {
        std::string path = ts::narrow(session.dir) + "\\" + file;
        PostMessageA(monitor, WM_COMMAND, 10501, 0);
        HWND dialog = nullptr;
        if (!waitFor([&] {
                HWND w = nullptr;
                while ((w = FindWindowExA(nullptr, w, "#32770", "Save As")) != nullptr) {
                    DWORD owner = 0;
                    GetWindowThreadProcessId(w, &owner);
                    if (owner == processId && IsWindowVisible(w)) {
                        dialog = w;
                        return true;
                    }
                }
                return false;
            }, 10000))
            return testing::AssertionFailure() << "no Save As dialog";
        HWND name = GetDlgItem(dialog, edt1);
        for (HWND box = GetDlgItem(dialog, cmb13); name == nullptr && box != nullptr;
             box = FindWindowExA(box, nullptr, "ComboBox", nullptr))
            name = FindWindowExA(box, nullptr, "Edit", nullptr);
        if (name == nullptr)
            return testing::AssertionFailure() << "no file name box";
        sendTo(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        if (!waitFor([&] {
                *saved = ts::readFile(ts::widen(path)).value_or("");
                return !saved->empty();
            }, 20000))
            return testing::AssertionFailure() << "nothing saved to " << path;
        return testing::AssertionSuccess();
    }
    int play(const char* script) {
        return session.simCommand(std::string("{\"play\": \"") + script + "\"}");
    }
    void toggleMouseKinds() {
        for (int kind = 4; kind <= 8; ++kind)   // mouse clicked .. mouse released
            sendTo(monitor, WM_COMMAND, 10520 + kind, 0);
    }

    std::vector<std::pair<std::wstring, std::wstring>> environment;   // for arbolens
    ArbolensSession session;
    DWORD processId = 0;
    int baseline = 0;
    HWND monitor = nullptr;
    HWND list = nullptr;
    HWND status = nullptr;
};

// The clipboard's Unicode text, "" when it holds none.
std::wstring clipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return text;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const wchar_t* locked = data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    if (locked != nullptr) {
        text.assign(locked, wcsnlen(locked, GlobalSize(data) / sizeof(wchar_t)));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

void setClipboardText(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

// Copied lines with each time cell replaced by "T", once it was found to be
// seconds to the millisecond; every line must end with CR LF.
testing::AssertionResult copiedTimesAsT(const std::wstring& copied, std::wstring* out) {
    out->clear();
    for (size_t start = 0; start < copied.size();) {
        size_t end = copied.find(L"\r\n", start);
        size_t tab = copied.find(L'\t', start);
        if (end == std::wstring::npos || tab == std::wstring::npos || tab > end)
            return testing::AssertionFailure() << "a line without CR LF or a tab at " << start;
        std::wstring t = copied.substr(start, tab - start);
        size_t dot = t.find(L'.');
        if (dot == std::wstring::npos || dot == 0 || t.size() != dot + 4 || t.find_first_not_of(L"0123456789.") != std::wstring::npos)
            return testing::AssertionFailure() << "no time at " << start;
        *out += L"T" + copied.substr(tab, end + 2 - tab);
        start = end + 2;
    }
    return testing::AssertionSuccess();
}

TEST_F(EventMonitorTest, SettersOnlyWhileAMonitorIsOpenAndEveryReferenceBackAfter) {
    ASSERT_TRUE(play("three") == 0);
    Sleep(300);
    EXPECT_EQ(session.simEvents(kSimEventSetterCalls), 0);
    EXPECT_EQ(session.simEvents(kSimEventFired), 0);
    monitor = open();
    ASSERT_NE(monitor, nullptr);
    char title[64] = "";
    GetWindowTextA(monitor, title, sizeof title);
    EXPECT_STREQ(title, "Event Monitor");
    EXPECT_EQ(session.simEvents(kSimEventCallbacks), 26);
    EXPECT_EQ(session.simEvents(kSimEventSetterCalls), 26);
    ASSERT_EQ(play("three"), 0);
    ASSERT_TRUE(waitCount(3));
    EXPECT_EQ(session.simQuery(kSimQueryOutstanding), baseline + 3);   // one source per row
    sendTo(monitor, WM_CLOSE, 0, 0);
    EXPECT_TRUE(waitFor([&] { return findMonitor() == nullptr; }, 10000));
    EXPECT_EQ(session.simEvents(kSimEventCallbacks), 0);
    EXPECT_EQ(session.simEvents(kSimEventSetterClears), 26);
    EXPECT_EQ(session.simQuery(kSimQueryOutstanding), baseline);
    // Opened again: installed again, and removed at exit.
    monitor = open();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(session.simEvents(kSimEventCallbacks), 26);
}

TEST_F(EventMonitorTest, EachKindReachesTheListWithItsTexts) {
    monitor = open();
    ASSERT_NE(monitor, nullptr);
    toggleMouseKinds();
    int labelCalls = session.simCalls("getAccessibleContextInfo");
    ASSERT_EQ(play("each"), 0);
    ASSERT_TRUE(waitCount(26)) << count();
    const std::vector<std::string> expected = {
        row({"Java shutdown", "", "", "", "3"}),
        row({"focus gained", "OK [push button]", "", "", "3"}),
        row({"focus lost", "OK [push button]", "", "", "3"}),
        row({"caret update", "Name [text]", "", "", "3"}),
        row({"mouse clicked", "OK [push button]", "", "", "3"}),
        row({"mouse entered", "OK [push button]", "", "", "3"}),
        row({"mouse exited", "OK [push button]", "", "", "3"}),
        row({"mouse pressed", "OK [push button]", "", "", "3"}),
        row({"mouse released", "OK [push button]", "", "", "3"}),
        row({"menu canceled", "Orders [frame]", "", "", "3"}),
        row({"menu deselected", "Orders [frame]", "", "", "3"}),
        row({"menu selected", "Orders [frame]", "", "", "3"}),
        row({"popup menu canceled", "Orders [frame]", "", "", "3"}),
        row({"popup menu will become invisible", "Orders [frame]", "", "", "3"}),
        row({"popup menu will become visible", "Orders [frame]", "", "", "3"}),
        row({"name change", "OK [push button]", "OK", "Fine", "3"}),
        row({"description change", "OK [push button]", "", "Closes", "3"}),
        row({"state change", "OK [push button]", "enabled", "enabled,pressed", "3"}),
        row({"value change", "Name [text]", "1", "2", "3"}),
        row({"selection change", "Details [panel]", "", "", "3"}),
        row({"text change", "Name [text]", "", "", "3"}),
        row({"caret change", "Name [text]", "4", "7", "3"}),
        row({"visible data change", "Details [panel]", "", "", "3"}),
        row({"child change", "Details [panel]", "(none)", "(component)", "3"}),
        row({"active descendant change", "Details [panel]", "(component)", "(component)", "3"}),
        row({"table model change", "Orders [frame]", "a", "b", "3"}),
    };
    EXPECT_EQ(rows(), expected);
    // Each row's label was read once, whatever asked for it since: 25 rows
    // have a source.
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(session.simCalls("getAccessibleContextInfo") - labelCalls, 25);
    // The time: seconds since the monitor opened, to the millisecond.
    RemoteBlock remote;
    ASSERT_TRUE(openRemote(list, &remote));
    std::string first = listRows(list, &remote);
    std::string time = first.substr(0, first.find(" | "));
    ASSERT_GE(time.size(), 5u) << time;
    EXPECT_EQ(time[time.size() - 4], '.') << time;
    EXPECT_EQ(windowText(status), "26 events, 0 dropped");
}

TEST_F(EventMonitorTest, UncheckedKindsNeverAppearAndCostOnlyTheirReleases) {
    monitor = open();
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(play("three"), 0);
    ASSERT_TRUE(waitCount(3));
    rows();   // the labels read, so that no read comes in what is counted
    int calls = session.simTotalCalls();
    int releases = session.simCalls("releaseJavaObject");
    // Mouse events are unchecked at start.
    ASSERT_EQ(play("mouse"), 0);
    ASSERT_TRUE(waitFor([&] { return session.simEvents(kSimEventFired) == 5; }, 10000));
    Sleep(200);
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(session.simCalls("releaseJavaObject") - releases, 4);   // event and source, twice
    EXPECT_EQ(session.simTotalCalls() - calls, 4);
    // Unchecking a kind takes it out of what comes next.
    sendTo(monitor, WM_COMMAND, 10520 + 1, 0);   // focus gained
    ASSERT_EQ(play("three"), 0);
    ASSERT_TRUE(waitCount(5));
    std::vector<std::string> shown = rows();
    EXPECT_EQ(shown[3], row({"state change", "Name [text]", "a\tb", "\"q\" \xe9", "3"}));
    EXPECT_EQ(shown[4], row({"focus lost", "Orders [frame]", "", "", "3"}));
}

TEST_F(EventMonitorTest, ScopesKeepTheSelectedComponentsWindowOrSubtree) {
    monitor = open();
    ASSERT_NE(monitor, nullptr);
    toggleMouseKinds();
    ASSERT_TRUE(session.select(session.itemLabelled("Details [panel]")));
    sendTo(monitor, WM_COMMAND, 10512, 0);   // the selected component and its descendants
    ASSERT_EQ(play("each"), 0);
    ASSERT_TRUE(waitFor([&] { return session.simEvents(kSimEventPending) == 0; }, 10000));
    Sleep(300);
    const std::vector<std::string> subtree = {
        row({"caret update", "Name [text]", "", "", "3"}),
        row({"value change", "Name [text]", "1", "2", "3"}),
        row({"selection change", "Details [panel]", "", "", "3"}),
        row({"text change", "Name [text]", "", "", "3"}),
        row({"caret change", "Name [text]", "4", "7", "3"}),
        row({"visible data change", "Details [panel]", "", "", "3"}),
        row({"child change", "Details [panel]", "(none)", "(component)", "3"}),
        row({"active descendant change", "Details [panel]", "(component)", "(component)", "3"}),
    };
    EXPECT_EQ(rows(), subtree);
    sendTo(monitor, WM_COMMAND, 10504, 0);   // Clear
    EXPECT_EQ(count(), 0);
    sendTo(monitor, WM_COMMAND, 10511, 0);   // the selected component's window
    ASSERT_EQ(play("each"), 0);
    ASSERT_TRUE(waitCount(25)) << count();   // all but the shutdown, which has no source
    EXPECT_EQ(session.simQuery(kSimQueryOutstanding), baseline + 25);
}

TEST_F(EventMonitorTest, PauseClearCopyAndSave) {
    monitor = open();
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(play("three"), 0);
    ASSERT_TRUE(waitCount(3));
    sendTo(monitor, WM_COMMAND, 10505, 0);   // Pause
    ASSERT_EQ(play("three"), 0);
    ASSERT_TRUE(waitFor([&] { return windowText(status) == "Paused: 3 new events (3 events, 0 dropped)"; }, 10000))
        << windowText(status);
    EXPECT_EQ(count(), 3);
    sendTo(monitor, WM_COMMAND, 10505, 0);   // go on
    ASSERT_TRUE(waitCount(6));
    EXPECT_EQ(windowText(status), "6 events, 0 dropped");

    // Ctrl+C: the selected rows, tab-separated.
    LVITEMA state = {};
    state.state = LVIS_SELECTED;
    state.stateMask = LVIS_SELECTED;
    RemoteBlock remote;
    ASSERT_TRUE(openRemote(list, &remote));
    for (int i : {4, 5}) {
        SIZE_T moved = 0;
        WriteProcessMemory(remote.process, remote.base, &state, sizeof state, &moved);
        sendTo(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote.base));
    }
    sendTo(monitor, WM_COMMAND, 10503, 0);
    std::string copied;
    ASSERT_TRUE(waitFor([&] {
        if (!OpenClipboard(nullptr))
            return false;
        HANDLE data = GetClipboardData(CF_TEXT);
        copied = data != nullptr ? static_cast<const char*>(GlobalLock(data)) : "";
        if (data != nullptr)
            GlobalUnlock(data);
        CloseClipboard();
        return !copied.empty();
    }, 5000));
    // Times vary: each line is checked from its first tab on.
    std::vector<std::string> copiedLines;
    for (size_t start = 0; start < copied.size();) {
        size_t end = copied.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        std::string line = copied.substr(start, end - start);
        copiedLines.push_back(line.substr(line.find('\t')));
        start = end + 2;
    }
    const std::vector<std::string> expectedCopy = {"\tstate change\tName [text]\ta b\t\"q\" \xe9\t3",
                                                   "\tfocus lost\tOrders [frame]\t\t\t3"};
    EXPECT_EQ(copiedLines, expectedCopy);

    // Save As: one JSON object a line, UTF-8.
    std::string saved;
    ASSERT_TRUE(saveAs("events.jsonl", &saved));
    // Each line from its "event" key on (the times vary), by hand.
    std::vector<std::string> lines;
    for (size_t start = 0; start < saved.size();) {
        size_t end = saved.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "every line ends with LF";
        std::string line = saved.substr(start, end - start);
        EXPECT_EQ(line.rfind("{\"t\":", 0), 0u) << line;
        lines.push_back(line.substr(line.find(",\"event\"")));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], ",\"event\":\"focus gained\",\"vm\":3,\"component\":\"OK [push button]\","
                        "\"locator\":\"Halvane Events/frame:Orders/push button:OK\",\"old\":null,\"new\":null}");
    EXPECT_EQ(lines[1], ",\"event\":\"state change\",\"vm\":3,\"component\":\"Name [text]\","
                        "\"locator\":\"Halvane Events/frame:Orders/panel:Details/text:Name\",\"old\":\"a\\tb\","
                        "\"new\":\"\\\"q\\\" \xc3\xa9\"}");
    EXPECT_EQ(lines[2], ",\"event\":\"focus lost\",\"vm\":3,\"component\":\"Orders [frame]\","
                        "\"locator\":\"Halvane Events/frame:Orders\",\"old\":null,\"new\":null}");

    sendTo(monitor, WM_COMMAND, 10504, 0);   // Clear
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(windowText(status), "0 events, 0 dropped");
    EXPECT_EQ(session.simQuery(kSimQueryOutstanding), baseline);
}

// Every line of `saved` with its time replaced by "T", once the time was
// found to be seconds to the millisecond, never decreasing.
testing::AssertionResult timesAsT(const std::string& saved, std::string* out) {
    out->clear();
    double last = 0;
    for (size_t start = 0; start < saved.size();) {
        size_t end = saved.find('\n', start);
        if (end == std::string::npos)
            return testing::AssertionFailure() << "a line without LF at " << start;
        std::string line = saved.substr(start, end + 1 - start);
        size_t comma = line.find(',');
        std::string t = line.substr(0, comma).substr(std::min<size_t>(5, line.size()));
        size_t dot = t.find('.');
        if (line.rfind("{\"t\":", 0) != 0 || comma == std::string::npos || dot == std::string::npos ||
            dot == 0 || t.size() != dot + 4 || t.find_first_not_of("0123456789.") != std::string::npos)
            return testing::AssertionFailure() << "no time in " << line;
        if (atof(t.c_str()) < last)
            return testing::AssertionFailure() << "time going back in " << line;
        last = atof(t.c_str());
        *out += "{\"t\":T" + line.substr(comma);
        start = end + 1;
    }
    return testing::AssertionSuccess();
}

// Save As writes each component's locator after its label: one deep in the
// tree among siblings of the same name, the window's root, and none for a
// source that the tree does not show or an event without one. A source met
// again costs no climb.
TEST_F(EventMonitorTest, SaveAsWritesTheLocatorOfEachComponentInTheTree) {
    monitor = open();
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(play("save"), 0);
    ASSERT_TRUE(waitCount(6));
    std::string saved;
    ASSERT_TRUE(saveAs("located.jsonl", &saved));
    std::string lines;
    ASSERT_TRUE(timesAsT(saved, &lines));
    EXPECT_EQ(lines,
              "{\"t\":T,\"event\":\"focus gained\",\"vm\":3,\"component\":\"OK [push button]\","
              "\"locator\":\"Halvane Events/frame:Orders/push button:OK\",\"old\":null,\"new\":null}\n"
              "{\"t\":T,\"event\":\"state change\",\"vm\":3,\"component\":\"Line [text]\","
              "\"locator\":\"Halvane Events/frame:Orders/panel:Details/panel:Address/text:Line[2]\","
              "\"old\":\"a\",\"new\":\"b\"}\n"
              "{\"t\":T,\"event\":\"focus gained\",\"vm\":3,\"component\":\"Hidden [text]\",\"old\":null,"
              "\"new\":null}\n"
              "{\"t\":T,\"event\":\"Java shutdown\",\"vm\":3,\"component\":null,\"old\":null,\"new\":null}\n"
              "{\"t\":T,\"event\":\"focus lost\",\"vm\":3,\"component\":\"Orders [frame]\","
              "\"locator\":\"Halvane Events/frame:Orders\",\"old\":null,\"new\":null}\n"
              "{\"t\":T,\"event\":\"focus gained\",\"vm\":3,\"component\":\"OK [push button]\","
              "\"locator\":\"Halvane Events/frame:Orders/push button:OK\",\"old\":null,\"new\":null}\n");

    // 200 events of one source: one climb (three parents up to the root's
    // none), then one isSameObject each.
    sendTo(monitor, WM_COMMAND, 10504, 0);   // Clear
    ASSERT_EQ(session.simCommand("{\"play\": \"caret\", \"repeat\": 200}"), 0);
    ASSERT_TRUE(waitCount(200));
    int parents = session.simCalls("getAccessibleParentFromContext");
    ASSERT_TRUE(saveAs("many.jsonl", &saved));
    ASSERT_TRUE(timesAsT(saved, &lines));
    std::string expected;
    for (int i = 0; i < 200; ++i)
        expected += "{\"t\":T,\"event\":\"caret update\",\"vm\":3,\"component\":\"Line [text]\","
                    "\"locator\":\"Halvane Events/frame:Orders/panel:Details/panel:Address/text:Line[2]\","
                    "\"old\":null,\"new\":null}\n";
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(session.simCalls("getAccessibleParentFromContext") - parents, 4);
    EXPECT_EQ(session.simQuery(kSimQueryOutstanding), baseline + 200);
}

TEST_F(EventMonitorTest, EnterAndDoubleClickSelectTheComponentInTheTree) {
    monitor = open();
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(play("three"), 0);
    ASSERT_TRUE(waitCount(3));
    RemoteBlock remote;
    ASSERT_TRUE(openRemote(list, &remote));
    // Row 1 (Name) by a double click on it, row 2 (Orders) by Enter.
    RECT rect = listRowRect(list, &remote, 1);
    PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rect.left + 20, (rect.top + rect.bottom) / 2));
    PostMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(rect.left + 20, (rect.top + rect.bottom) / 2));
    PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(rect.left + 20, (rect.top + rect.bottom) / 2));
    PostMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(rect.left + 20, (rect.top + rect.bottom) / 2));
    EXPECT_TRUE(waitFor([&] { return session.selectedLabel() == "Name [text]"; }, 10000)) << session.selectedLabel();
    LVITEMA state = {};
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SIZE_T moved = 0;
    WriteProcessMemory(remote.process, remote.base, &state, sizeof state, &moved);
    sendTo(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(remote.base));
    sendTo(list, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(waitFor([&] { return session.selectedLabel() == "Orders [frame]"; }, 10000)) << session.selectedLabel();
    EXPECT_EQ(session.title(), "arbolens");
}

// The list follows its end, unless the user scrolled up: then it stays.
TEST_F(EventMonitorTest, TheListFollowsItsEndUnlessScrolledUp) {
    monitor = open();
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(session.simCommand("{\"play\": \"three\", \"repeat\": 40}"), 0);
    ASSERT_TRUE(waitCount(120));
    auto lastVisible = [&] {
        int top = static_cast<int>(sendTo(list, LVM_GETTOPINDEX, 0, 0));
        int perPage = static_cast<int>(sendTo(list, LVM_GETCOUNTPERPAGE, 0, 0));
        return top + perPage >= count();
    };
    EXPECT_TRUE(waitFor(lastVisible, 5000));
    ASSERT_LT(static_cast<int>(sendTo(list, LVM_GETCOUNTPERPAGE, 0, 0)), 120) << "the window shows every row";
    sendTo(list, LVM_ENSUREVISIBLE, 0, FALSE);
    EXPECT_EQ(sendTo(list, LVM_GETTOPINDEX, 0, 0), 0);
    ASSERT_EQ(play("three"), 0);
    ASSERT_TRUE(waitCount(123));
    Sleep(400);
    EXPECT_EQ(sendTo(list, LVM_GETTOPINDEX, 0, 0), 0);
    // Back at the end, it follows again.
    sendTo(list, LVM_ENSUREVISIBLE, 122, FALSE);
    ASSERT_EQ(play("three"), 0);
    ASSERT_TRUE(waitCount(126));
    EXPECT_TRUE(waitFor(lastVisible, 5000));
}

// A label is never read while the list view asks for a cell (its painting
// among others): the cell shows "..." and the monitor reads the label after,
// once, then shows it. Row 0 is off screen, so nothing asked for it before.
TEST_F(EventMonitorTest, LabelsAreReadAfterTheListViewAskedForThem) {
    monitor = open();
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(session.simCommand("{\"play\": \"three\", \"repeat\": 40}"), 0);
    ASSERT_TRUE(waitCount(120));
    ASSERT_TRUE(waitFor([&] {
        return sendTo(list, LVM_GETTOPINDEX, 0, 0) + sendTo(list, LVM_GETCOUNTPERPAGE, 0, 0) >= 120;
    }, 5000));
    ASSERT_GT(sendTo(list, LVM_GETTOPINDEX, 0, 0), 1) << "row 0 is on screen";
    // The rows on screen read: no more label calls come.
    int calls = labelCallsOnceSettled();
    ASSERT_GE(calls, 0) << "the label reads never settled";
    RemoteBlock remote;
    ASSERT_TRUE(openRemote(list, &remote));
    EXPECT_EQ(listCell(list, &remote, 0, 2), "...");
    EXPECT_EQ(listCell(list, &remote, 0, 1), "focus gained");
    EXPECT_TRUE(waitFor([&] { return listCell(list, &remote, 0, 2) == "OK [push button]"; }, 5000))
        << listCell(list, &remote, 0, 2);
    EXPECT_EQ(session.simCalls("getAccessibleContextInfo") - calls, 1);
}

// Copy of rows whose labels were never read (off screen) reads each once,
// then puts every selected row on the clipboard; a copy of rows all read
// is done before the command returns, with no bridge call.
TEST_F(EventMonitorTest, CopyReadsTheMissingLabelsThenPutsTheRowsOnTheClipboard) {
    monitor = open();
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(session.simCommand("{\"play\": \"three\", \"repeat\": 40}"), 0);
    ASSERT_TRUE(waitCount(120));
    ASSERT_TRUE(waitFor([&] {
        return sendTo(list, LVM_GETTOPINDEX, 0, 0) + sendTo(list, LVM_GETCOUNTPERPAGE, 0, 0) >= 120;
    }, 5000));
    ASSERT_GT(sendTo(list, LVM_GETTOPINDEX, 0, 0), 3) << "rows 0 to 2 are on screen";
    int calls = labelCallsOnceSettled();
    ASSERT_GE(calls, 0) << "the label reads never settled";
    RemoteBlock remote;
    ASSERT_TRUE(openRemote(list, &remote));
    ASSERT_EQ(listCell(list, &remote, 0, 2), "...");
    LVITEMA state = {};
    state.state = LVIS_SELECTED;
    state.stateMask = LVIS_SELECTED;
    for (int i : {0, 1, 2, 119}) {
        SIZE_T moved = 0;
        WriteProcessMemory(remote.process, remote.base, &state, sizeof state, &moved);
        sendTo(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote.base));
    }
    const std::wstring expected =
        L"T\tfocus gained\tOK [push button]\t\t\t3\r\n"
        L"T\tstate change\tName [text]\ta b\t\"q\" \u00e9\t3\r\n"
        L"T\tfocus lost\tOrders [frame]\t\t\t3\r\n"
        L"T\tfocus lost\tOrders [frame]\t\t\t3\r\n";
    setClipboardText(L"before");
    sendTo(monitor, WM_COMMAND, 10503, 0);
    std::wstring copied;
    ASSERT_TRUE(waitFor([&] {
        copied = clipboardText();
        return !copied.empty() && copied != L"before";
    }, 10000));
    std::wstring lines;
    ASSERT_TRUE(copiedTimesAsT(copied, &lines));
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(session.simCalls("getAccessibleContextInfo") - calls, 3);
    EXPECT_EQ(windowText(status), "120 events, 0 dropped");

    // Now every label is known: on the clipboard when the command returns.
    setClipboardText(L"before");
    calls = session.simCalls("getAccessibleContextInfo");
    sendTo(monitor, WM_COMMAND, 10503, 0);
    EXPECT_EQ(clipboardText(), copied);
    EXPECT_EQ(session.simCalls("getAccessibleContextInfo") - calls, 0);
}

// Answers to SendMessageTimeout(WM_NULL), 100 ms at most, every 10 ms from
// a thread of this process until stopped.
struct Prober {
    HWND window;
    volatile LONG stop;
    DWORD slowestMs;
    int answered;
    int missed;
    HANDLE thread;
};

DWORD WINAPI probeLoop(void* parameter) {
    Prober* p = static_cast<Prober*>(parameter);
    while (InterlockedCompareExchange(&p->stop, 0, 0) == 0) {
        ULONGLONG start = GetTickCount64();
        DWORD_PTR result = 0;
        BOOL ok = SendMessageTimeoutA(p->window, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, 100, &result);
        DWORD took = static_cast<DWORD>(GetTickCount64() - start);
        if (!IsWindow(p->window))
            break;
        if (ok && took <= 100)
            ++p->answered;
        else
            ++p->missed;
        p->slowestMs = took > p->slowestMs ? took : p->slowestMs;
        Sleep(10);
    }
    return 0;
}

class SlowBridgeMonitorTest : public EventMonitorTest {
protected:
    SlowBridgeMonitorTest() { environment = {{L"HALVANE_SIM_LATENCY_US", L"50"}}; }
};

// Ctrl+A, Ctrl+C of 10,000 rows whose labels were never read, with 50 us
// per bridge call: the monitor answers within 100 ms throughout the copy
// while the status line counts; a refresh meanwhile makes the copy wait,
// Clear waits for its end (and then answers too), and closing the monitor
// drops it (the clipboard untouched, every reference given back).
TEST_F(SlowBridgeMonitorTest, CopyOfTenThousandRowsKeepsTheWindowAnswering) {
    struct Case {
        const char* what;
        bool toMain;   // the message goes to the main window, else to the monitor
        UINT message;
        WPARAM command;
        bool probedAfter;   // the answers counted after the message too
    } cases[] = {
        {"alone", false, 0, 0, true},
        {"refresh meanwhile", true, WM_COMMAND, 10101, true},
        {"clear meanwhile", false, WM_COMMAND, 10504, true},
        // Destroying a shown window takes seconds here (no window manager).
        {"close meanwhile", false, WM_CLOSE, 0, false},
    };
    std::wstring expected;
    for (int i = 0; i < 5000; ++i)
        expected += L"T\tname change\tOK [push button]\tx\ty\t3\r\nT\tfocus gained\tName [text]\t\t\t3\r\n";
    monitor = open();
    ASSERT_NE(monitor, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sendTo(monitor, WM_COMMAND, 10504, 0);   // Clear
        ASSERT_EQ(session.simCommand("{\"play\": \"flood\", \"repeat\": 5000}"), 0);
        ASSERT_TRUE(waitFor([&] { return windowText(status) == "10,000 events, 0 dropped"; }, 60000))
            << windowText(status);
        setClipboardText(L"before");
        // Select All is the list view's alone (no bridge call): Wine's takes
        // up to 0.2 s for 10,000 rows, before the copy.
        sendTo(monitor, WM_COMMAND, 10506, 0);
        Prober probe = {monitor, 0, 0, 0, 0, nullptr};
        probe.thread = CreateThread(nullptr, 0, probeLoop, &probe, 0, nullptr);
        ASSERT_NE(probe.thread, nullptr);
        PostMessageA(monitor, WM_COMMAND, 10503, 0);
        std::string progress;
        EXPECT_TRUE(waitFor([&] { return (progress = windowText(status)).rfind("Copying: ", 0) == 0; }, 10000))
            << progress;
        const std::string tail = " of 10,000 events (10,000 events, 0 dropped)";
        EXPECT_TRUE(progress.size() > tail.size() && progress.compare(progress.size() - tail.size(), tail.size(), tail) == 0)
            << progress;
        bool closed = c.message == WM_CLOSE;
        bool cleared = c.command == 10504;
        auto stopProbe = [&] {
            InterlockedExchange(&probe.stop, 1);
            WaitForSingleObject(probe.thread, 5000);
            CloseHandle(probe.thread);
            EXPECT_EQ(probe.missed, 0) << "slowest " << probe.slowestMs << " ms";
            EXPECT_GT(probe.answered, 0);
        };
        if (!c.probedAfter)
            stopProbe();
        if (c.message != 0)
            PostMessageA(c.toMain ? session.mainWindow : monitor, c.message, c.command, 0);
        EXPECT_TRUE(waitFor([&] {
            return closed ? findMonitor() == nullptr : windowText(status).rfind("Copying: ", 0) != 0;
        }, 60000)) << windowText(status);
        if (cleared) {
            // Then Clear: the list empty at once, its 10,000 references
            // given back in slices.
            EXPECT_TRUE(waitCount(0));
            EXPECT_TRUE(waitFor([&] { return session.simQuery(kSimQueryOutstanding) == baseline; }, 20000));
            Sleep(100);
        }
        if (c.probedAfter)
            stopProbe();
        if (closed) {
            Sleep(300);
            EXPECT_EQ(clipboardText(), L"before");
            EXPECT_EQ(session.simQuery(kSimQueryOutstanding), baseline);
            continue;
        }
        std::wstring lines;
        ASSERT_TRUE(waitFor([&] { return clipboardText() != L"before"; }, 10000));
        ASSERT_TRUE(copiedTimesAsT(clipboardText(), &lines));
        EXPECT_TRUE(lines == expected) << lines.size() / 40 << " lines or so";
        EXPECT_EQ(windowText(status), cleared ? "0 events, 0 dropped" : "10,000 events, 0 dropped");
    }
}

// Events that come while a refresh, a report or a check waits on the
// bridge, and while the monitor closes: nothing is used after its release,
// and every event is either in the list or counted as dropped.
TEST_F(EventMonitorTest, EventsDuringRefreshReportCheckAndClose) {
    monitor = open();
    ASSERT_NE(monitor, nullptr);
    ASSERT_TRUE(session.select(session.itemLabelled("OK [push button]")));
    struct Case {
        const char* what;
        int command;
    } cases[] = {{"refresh", 10101}, {"report", 10201}, {"check", 10203}};
    int fired = 0;
    int labelCalls = session.simCalls("getAccessibleContextInfo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(play("flood"), 0);
        PostMessageA(session.mainWindow, WM_COMMAND, static_cast<WPARAM>(c.command), 0);
        ASSERT_TRUE(waitFor([&] { return session.simEvents(kSimEventPending) == 0; }, 60000));
        fired += 6000;
        EXPECT_EQ(session.simEvents(kSimEventFired), fired);
        // Shown + dropped = fired, once the list has taken what came.
        EXPECT_TRUE(waitFor([&] { return listedPlusDropped() == fired; }, 15000)) << windowText(status);
        if (c.command == 10101)
            ASSERT_TRUE(session.select(session.itemLabelled("OK [push button]")));
    }
    // 18,000 events: the list holds the last 10,000; labels were read for
    // the rows on screen only (and by the refresh, the report and the check).
    EXPECT_EQ(windowText(status), "10,000 events, 8,000 dropped");
    EXPECT_LT(session.simCalls("getAccessibleContextInfo") - labelCalls, 2000);
    int held = session.simQuery(kSimQueryOutstanding);
    int rowsHeld = count();
    ASSERT_EQ(play("flood"), 0);
    sendTo(monitor, WM_CLOSE, 0, 0);
    EXPECT_TRUE(waitFor([&] { return findMonitor() == nullptr; }, 10000));
    ASSERT_TRUE(waitFor([&] { return session.simEvents(kSimEventPending) == 0; }, 60000));
    EXPECT_EQ(session.simEvents(kSimEventCallbacks), 0);
    EXPECT_EQ(session.simQuery(kSimQueryOutstanding), held - rowsHeld);
}

// Exit and closing the main window, also in the middle of a flood, and the
// main window closed or destroyed inside a callback (at a release that a
// callback makes): the simulator's last line says what was left outstanding.
TEST(EventMonitorExit, EveryReferenceBackAtExitAndAtClose) {
    struct Case {
        const char* what;
        int command;            // posted once the flood runs; 0: none
        const char* delivery;   // what the simulator does inside a later release, or ""
    } cases[] = {
        {"exit", 10103, ""},
        {"close", WM_CLOSE, ""},
        {"close inside a callback", 0, R"({"entry": "releaseJavaObject", "call": 300, "message": "close"})"},
        {"destroy inside a callback", 0, R"({"entry": "releaseJavaObject", "call": 300, "message": "destroy"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string fixture = kFixture;
        if (c.delivery[0] != '\0')
            fixture = std::string("{\"deliver\": [") + c.delivery + "], " + fixture.substr(1);
        ArbolensSession session;
        std::string why;
        // Relative: the simulator opens it in arbolens's folder.
        ASSERT_TRUE(session.start(fixture, "Halvane Events", &why, {{L"HALVANE_SIM_CALL_LOG", L"calls.log"}})) << why;
        ASSERT_TRUE(session.command(10205));
        ASSERT_EQ(session.simCommand("{\"play\": \"flood\"}"), 0);
        Sleep(100);
        if (c.command == WM_CLOSE)
            PostMessageA(session.mainWindow, WM_CLOSE, 0, 0);
        else if (c.command != 0)
            PostMessageA(session.mainWindow, WM_COMMAND, static_cast<WPARAM>(c.command), 0);
        EXPECT_EQ(session.inspector.waitExit(60000), 0);
        session.mainWindow = nullptr;
        std::string calls = ts::readFile(session.dir + L"\\calls.log").value_or("");
        if (c.delivery[0] != '\0')
            EXPECT_NE(calls.find("deliver "), std::string::npos) << "the delivery never came";
        EXPECT_NE(calls.find("simulator: unloaded with 0 references outstanding, 0 bad releases, 0 stale uses, "
                             "0 unknown uses"),
                  std::string::npos)
            << calls.substr(calls.size() > 400 ? calls.size() - 400 : 0);
    }
}

}  // namespace
