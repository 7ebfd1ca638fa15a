// One run of the real arbolens.exe for the tracking tests: a scratch folder
// with the program and the bridge simulator beside it, the sample application
// showing a fixture's windows, and helpers that drive the inspector by
// messages from this process.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "test_support.h"
#include "tree_reader.h"

struct ArbolensSession {
    std::wstring dir;            // scratch folder: fixture, arbolens.exe, simulator, log
    std::wstring fixturePath;
    ts::ChildProcess javaApp;
    ts::ChildProcess inspector;
    HWND mainWindow = nullptr;
    HWND treeView = nullptr;

    // The window the sample application shows for the fixture's first
    // top-level window (found at start by its title).
    HWND javaWindow = nullptr;

    // Where this arbolens keeps its settings, under HKCU: a key of its own
    // (HALVANE_ARBOLENS_SETTINGS), so that no session sees another's
    // placements or Track checks. Deleted when the session ends.
    std::string settingsKey;
    std::vector<std::pair<std::wstring, std::wstring>> environment;

    // The bridge simulator inside this arbolens, through its control
    // window: a counter (kSimQuery...), the calls of one entry, the calls of
    // all 96. -1 when the simulator cannot be asked.
    int simQuery(WPARAM what);
    int simCalls(const char* entry);
    int simTotalCalls();
    // An event counter (kSimEvent...), and an event command such as
    // {"play": "NAME"} (0 when done); -1 when the simulator cannot be asked.
    int simEvents(WPARAM what);
    int simCommand(const std::string& json);

    ~ArbolensSession();

    // Writes the fixture, starts the sample application (waiting for the
    // window titled `javaTitle`) and arbolens (waiting for its main window),
    // then chooses Refresh Tree until the tree has items. `environment` adds
    // NAME=VALUE pairs for arbolens. False, with `why` set, on failure.
    bool start(const std::string& fixture, const char* javaTitle, std::string* why,
               const std::vector<std::pair<std::wstring, std::wstring>>& environment = {});

    // Starts arbolens (again, after exit) with the same fixture, settings
    // and environment, and refreshes until the tree has items.
    bool startInspector(std::string* why);

    // Sends a command (menu id) and waits until it has been handled.
    bool command(int id, DWORD timeoutMs = 30000);

    std::vector<TreeItemInfo> items();
    // The first item with that label, or null.
    HTREEITEM itemLabelled(const std::string& label);
    // Selects it as the user would (the tree sends its notifications).
    bool select(HTREEITEM item);
    // Label of the selected item, "" when nothing is selected.
    std::string selectedLabel();

    // The outline window of this arbolens, or null.
    HWND highlight();
    std::string title();

    // File > Exit; the exit code, or -1.
    long long exit();
};

// Each test with an arbolens of its own: started in SetUp on the fixture
// text `fixture` (the sample application's window titled `javaTitle`), and
// ended in TearDown with File > Exit, which must give 0, unless the test
// ended it itself.
class SessionTest : public ::testing::Test {
protected:
    SessionTest(const char* fixture, const char* javaTitle) : fixtureText(fixture), javaTitle(javaTitle) {}
    void SetUp() override;
    void TearDown() override;

    // The shown top-level windows of this arbolens of class `className`.
    std::vector<HWND> windows(const char* className);

    ArbolensSession session;
    DWORD processId = 0;   // arbolens's; set again by a test that restarts it

private:
    const char* fixtureText;
    const char* javaTitle;
};

// The shown top-level windows of process `processId` of class `className`
// (and with title `title`, when given), in Z order.
std::vector<HWND> shownWindowsOf(DWORD processId, const char* className, const char* title = nullptr);

// Types a key chord through SendInput: the keys pressed in the order given,
// then released in reverse (e.g. {VK_CONTROL, 'F'}).
void pressChord(std::initializer_list<WORD> keys);

// Sends with a timeout, so that a hung inspector fails the test instead of
// hanging it. The result, or 0.
LRESULT sendTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs = 30000);

// Waits up to `timeoutMs` until `condition` holds; its last value.
template <typename Condition>
bool waitFor(Condition condition, DWORD timeoutMs) {
    DWORD begin = GetTickCount();
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount() - begin > timeoutMs)
            return condition();
        Sleep(25);
    }
}
