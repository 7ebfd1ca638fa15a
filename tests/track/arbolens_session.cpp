/*
 * Runs a sample Java application and a copy of arbolens.exe from a scratch folder, and drives the
 * inspector from outside through window messages. start prepares the files and the environment,
 * waits for the Java window and hands over to startInspector, which finds the main window and tree
 * and refreshes until the tree has items. The other methods rely on the handles and process id set
 * there. The sim methods instead talk to a hidden control window inside the inspector's process.
 * exit clears mainWindow, which tells TearDown and the destructor that no exit command is due.
 */
#include "arbolens_session.h"

#include <string.h>

#include "bridge_binding.h"
#include "bridge_types.h"
#include "inspector_remote.h"
#include "report_records.h"
#include "sim_control_window.h"
#include "test_support.h"

// The timeout keeps a hung window from blocking the test. A result of 0 can mean either no answer
// in time or an answer of 0. Tree view messages are not marshalled between processes, so lParam
// may carry an item handle but not a pointer to this process's memory.
LRESULT sendTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, timeoutMs, &result))
        return 0;
    return static_cast<LRESULT>(result);
}

std::vector<HWND> shownWindowsOf(DWORD processId, const char* className, const char* title) {
    std::vector<HWND> found;
    HWND window = nullptr;
    // Passing the previous match resumes the search after it. A null class name or title matches
    // any window.
    while ((window = FindWindowExA(nullptr, window, className, title)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId && IsWindowVisible(window))
            found.push_back(window);
    }
    return found;
}

void SessionTest::SetUp() {
    std::string why;
    ASSERT_TRUE(session.start(fixtureText, javaTitle, &why)) << why;
    processId = session.inspector.info.dwProcessId;
}

void SessionTest::TearDown() {
    // TearDown runs even after a failed SetUp. With no main window there is nothing to exit, and
    // the start error already reported stands alone.
    if (session.mainWindow != nullptr) {
        EXPECT_EQ(session.exit(), 0);
    }
}

std::vector<HWND> SessionTest::windows(const char* className) {
    return shownWindowsOf(processId, className);
}

ArbolensSession::~ArbolensSession() {
    if (inspector.info.hProcess != nullptr && mainWindow != nullptr)
        PostMessageA(mainWindow, WM_COMMAND, 10103, 0);
    inspector.waitExit(10000);
    HWND java = nullptr;
    while ((java = FindWindowExA(nullptr, java, nullptr, nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(java, &owner);
        // The process check keeps an application that was never started from matching. GetParent
        // returns the owner of an owned popup, so dialogs are passed over and the first unowned
        // window gets the close.
        if (javaApp.info.hProcess != nullptr && owner == javaApp.info.dwProcessId && GetParent(java) == nullptr) {
            PostMessageA(java, WM_CLOSE, 0, 0);
            break;
        }
    }
    javaApp.waitExit(10000);
    // Still empty when start failed before choosing a key; the delete must not run then, as it
    // would have no subkey below HKEY_CURRENT_USER to aim at.
    if (!settingsKey.empty())
        RegDeleteTreeA(HKEY_CURRENT_USER, settingsKey.c_str());
}

bool ArbolensSession::start(const std::string& fixture, const char* javaTitle, std::string* why,
                            const std::vector<std::pair<std::wstring, std::wstring>>& environment) {
    dir = ts::makeScratchDir(L"track");
    fixturePath = dir + L"\\fixture.json";
    // The library goes next to the copied program because the loader looks in the program's own
    // folder first.
    if (!ts::writeFile(fixturePath, fixture) ||
        !CopyFileW((ts::binDir() + L"\\arbolens.exe").c_str(), (dir + L"\\arbolens.exe").c_str(), FALSE) ||
        !CopyFileW((ts::simDir() + L"\\WINDOWSTESSEL-64.dll").c_str(), (dir + L"\\WINDOWSTESSEL-64.dll").c_str(),
                   FALSE)) {
        *why = "cannot prepare the scratch folder";
        return false;
    }
    if (!ts::startProcess(ts::simDir() + L"\\sample_java_app.exe", L"\"" + fixturePath + L"\" --seconds 600", dir,
                          &javaApp)) {
        *why = "cannot start the sample application";
        return false;
    }
    // The assignment inside the condition keeps the handle of the window that ended the wait.
    if (!waitFor([&] { return (javaWindow = FindWindowA(nullptr, javaTitle)) != nullptr; }, 60000)) {
        *why = "the sample application showed no window";
        return false;
    }
    // Kept in the member so that a later startInspector call gives the new process the same
    // fixture and settings key.
    this->environment = environment;
    this->environment.push_back({L"HALVANE_SIM_FIXTURE", fixturePath});
    // The folder's last part names the settings key: a folder ending in \track7 gives
    // ...\arbolens-tests\track7. Sessions in different folders thus do not share settings.
    std::wstring leaf = dir.substr(dir.find_last_of(L'\\') + 1);
    settingsKey = "Software\\Halvane\\arbolens-tests\\" + ts::narrow(leaf);
    RegDeleteTreeA(HKEY_CURRENT_USER, settingsKey.c_str());
    this->environment.push_back({L"HALVANE_ARBOLENS_SETTINGS", ts::widen(settingsKey)});
    return startInspector(why);
}

// Needs dir and environment from start. It replaces the process, mainWindow and treeView together,
// so handles and tree items taken from an earlier inspector are no longer valid.
bool ArbolensSession::startInspector(std::string* why) {
    inspector.reset();
    if (!ts::startProcess(dir + L"\\arbolens.exe", L"", dir, &inspector, environment)) {
        *why = "cannot start arbolens.exe";
        return false;
    }
    mainWindow = findInspectorWindow(inspector.info.dwProcessId, 60000);
    if (mainWindow == nullptr) {
        *why = "arbolens showed no main window";
        return false;
    }
    treeView = inspectorTreeView(mainWindow);
    // A refresh that arrives while arbolens still binds the bridge finds no
    // Java window: repeat until the tree has items.
    bool filled = waitFor(
        [&] {
            // The result is ignored: the item count on the next line decides whether another
            // refresh is needed.
            command(10101, 60000);
            return sendTo(treeView, TVM_GETCOUNT, 0, 0) > 0;
        },
        60000);
    if (!filled)
        *why = "Refresh Tree found no Java window";
    return filled;
}

// True means that the window handled the message in time, not that the command achieved anything;
// the window's own answer is dropped.
bool ArbolensSession::command(int id, DWORD timeoutMs) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(mainWindow, WM_COMMAND, static_cast<WPARAM>(id), 0, SMTO_NORMAL, timeoutMs, &result) !=
           0;
}

std::vector<TreeItemInfo> ArbolensSession::items() {
    std::vector<TreeItemInfo> result;
    readTree(treeView, &result);
    return result;
}

// Reads the whole tree anew on each call. With duplicate labels the first in readTree's order
// wins; nullptr means that none matched.
HTREEITEM ArbolensSession::itemLabelled(const std::string& label) {
    for (const TreeItemInfo& item : items()) {
        if (item.label == label)
            return item.item;
    }
    return nullptr;
}

bool ArbolensSession::select(HTREEITEM item) {
    return sendTo(treeView, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) != 0;
}

// Gives "" when nothing is selected or the tree does not answer. The selection and the items are
// read in separate steps, so a tree rebuilt in between can yield "(unknown item)".
std::string ArbolensSession::selectedLabel() {
    HTREEITEM selected = reinterpret_cast<HTREEITEM>(sendTo(treeView, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (selected == nullptr)
        return "";
    for (const TreeItemInfo& item : items()) {
        if (item.item == selected)
            return item.label;
    }
    return "(unknown item)";
}

// Filters by process because another running arbolens may own a window of the same class.
// Visibility is not checked, so a hidden highlight is returned too.
HWND ArbolensSession::highlight() {
    HWND window = nullptr;
    while ((window = FindWindowExA(nullptr, window, "ArbolensHighlight", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == inspector.info.dwProcessId)
            return window;
    }
    return nullptr;
}

std::string ArbolensSession::title() {
    char text[512] = "";
    // For another process's window this reads the stored caption without sending a message, so a
    // busy inspector cannot block it. Titles are cut at 511 characters plus the zero.
    GetWindowTextA(mainWindow, text, sizeof text);
    return text;
}

long long ArbolensSession::exit() {
    // Posted rather than sent, so the call does not wait for a reply from a window that is going
    // away; the process exit is awaited instead.
    PostMessageA(mainWindow, WM_COMMAND, 10103, 0);
    long long code = inspector.waitExit(30000);
    mainWindow = nullptr;
    return code;
}

namespace {

HWND simControlWindow(DWORD processId) {
    HWND window = nullptr;
    // Message-only windows are not among the desktop's children, so the search has to start from
    // HWND_MESSAGE.
    while ((window = FindWindowExA(HWND_MESSAGE, window, "HalvaneSimControl", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId)
            return window;
    }
    return nullptr;
}

}  // namespace

int ArbolensSession::simQuery(WPARAM what) {
    HWND control = simControlWindow(inspector.info.dwProcessId);
    DWORD_PTR result = 0;
    if (control == nullptr ||
        !SendMessageTimeoutA(control, kSimControlQuery, what, 0, SMTO_NORMAL, 30000, &result))
        return -1;
    // Going through the signed LRESULT keeps negative answers negative. An answer of -1 looks the
    // same as a missing control window or a timeout.
    return static_cast<int>(static_cast<LRESULT>(result));
}

int ArbolensSession::simEvents(WPARAM what) {
    HWND control = simControlWindow(inspector.info.dwProcessId);
    DWORD_PTR result = 0;
    if (control == nullptr ||
        !SendMessageTimeoutA(control, kSimControlEvents, what, 0, SMTO_NORMAL, 30000, &result))
        return -1;
    return static_cast<int>(static_cast<LRESULT>(result));
}

int ArbolensSession::simCommand(const std::string& json) {
    HWND control = simControlWindow(inspector.info.dwProcessId);
    if (control == nullptr)
        return -1;
    // WM_COPYDATA carries the bytes into the other process. The count leaves out the terminating
    // zero, unlike in simCalls, so the receiver has to go by the length.
    COPYDATASTRUCT data = {kSimCopyEventCommand, static_cast<DWORD>(json.size()), const_cast<char*>(json.data())};
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(control, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 30000, &result))
        return -1;
    return static_cast<int>(static_cast<LRESULT>(result));
}

int ArbolensSession::simCalls(const char* entry) {
    HWND control = simControlWindow(inspector.info.dwProcessId);
    if (control == nullptr)
        return -1;
    COPYDATASTRUCT data = {kSimCopyCallCount, static_cast<DWORD>(strlen(entry) + 1), const_cast<char*>(entry)};
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(control, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 30000, &result))
        return -1;
    return static_cast<int>(static_cast<LRESULT>(result));
}

int ArbolensSession::simTotalCalls() {
    int total = 0;
    for (const char* name : kBridgeEntryNames) {
        int calls = simCalls(name);
        // One failed query voids the whole sum, so a partial total is never mistaken for a real
        // count.
        if (calls < 0)
            return -1;
        total += calls;
    }
    return total;
}

void pressChord(std::initializer_list<WORD> keys) {
    // Wine resynchronises the desktop's key state with the X keyboard when
    // a window of the prefix gains the X focus, which comes some time after
    // SetForegroundWindow: modifiers sent just before are then lost, and the
    // chord reaches no hot key. So the modifiers go first and are seen down
    // (sent again if not) before the last key is pressed.
    std::vector<WORD> order(keys);
    auto send = [](WORD key, bool up) {
        INPUT one = {};
        one.type = INPUT_KEYBOARD;
        one.ki.wVk = key;
        one.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        SendInput(1, &one, sizeof one);
    };
    auto modifiersDown = [&] {
        // Covers all keys but the last: of {VK_CONTROL, VK_SHIFT, 'T'} the first two are checked.
        // A single key has no modifiers, so the test passes at once.
        for (size_t i = 0; i + 1 < order.size(); ++i) {
            // The high bit means the key is down now; the low bit is masked out.
            if ((GetAsyncKeyState(order[i]) & 0x8000) == 0)
                return false;
        }
        return true;
    };
    // Ten rounds of up to 100 ms each. If the modifiers are still not seen, the chord is sent
    // anyway, and the failure shows up as a hot key that does not fire.
    for (int attempt = 0; attempt < 10 && !order.empty(); ++attempt) {
        for (size_t i = 0; i + 1 < order.size(); ++i)
            send(order[i], false);
        if (waitFor(modifiersDown, 100))
            break;
    }
    // Walks backwards, so {A, B, C} ends as C down, C up, B up, A up: the last key is pressed
    // while the modifiers are held. Testing before the decrement stops the unsigned index at 0 and
    // skips an empty list.
    for (size_t i = order.size(); i-- > 0;) {
        if (i + 1 == order.size())
            send(order[i], false);
        send(order[i], true);
    }
}
