// The real arbolens.exe driven from the keyboard alone, with keys typed
// through SendInput: every menu's mnemonics and F10, Shift+F10 and the Menu
// key on the tree, Enter and Escape in the information and check windows,
// Ctrl+A in the report, and where the keyboard focus is after start,
// Refresh Tree and closing a window.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "arbolens_session.h"
#include "test_support.h"

namespace {

const char kKeysFixture[] = R"({"windows":[{"class":"SunAwtFrame","title":"Halvane Keys",
  "bounds":[60,80,360,260],"root":
  {"name":"Keys Frame","role":"frame","bounds":[60,80,360,260],"children":[
    {"name":"OK","role":"push button","bounds":[100,200,80,24]},
    {"name":"Notes","role":"label","bounds":[100,240,120,20]}]}}]})";

using Chords = std::vector<std::vector<WORD>>;

void type(const Chords& chords) {
    for (const std::vector<WORD>& chord : chords) {
        std::vector<INPUT> input(chord.size() * 2);
        for (size_t i = 0; i < chord.size(); ++i) {
            input[i].type = INPUT_KEYBOARD;
            input[i].ki.wVk = chord[i];
            INPUT& up = input[input.size() - 1 - i];
            up.type = INPUT_KEYBOARD;
            up.ki.wVk = chord[i];
            up.ki.dwFlags = KEYEVENTF_KEYUP;
        }
        SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
        // Menus open between keys: the next key must find them open.
        Sleep(300);
    }
}

class TrackKeyboard : public SessionTest {
protected:
    TrackKeyboard() : SessionTest(kKeysFixture, "Halvane Keys") {}

    // The window with the keyboard focus in arbolens's thread.
    HWND focus() {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(session.mainWindow, nullptr), &info);
        return info.hwndFocus;
    }
    bool focusBecomes(HWND wanted) {
        return waitFor([&] { return focus() == wanted; }, 5000);
    }
    HWND waitForOne(const char* className) {
        HWND found = nullptr;
        waitFor(
            [&] {
                std::vector<HWND> all = windows(className);
                found = all.empty() ? nullptr : all.front();
                return found != nullptr;
            },
            10000);
        return found;
    }
    bool noneOf(const char* className) {
        return waitFor([&] { return windows(className).empty(); }, 10000);
    }
    void closeAll(const char* className) {
        for (HWND window : windows(className))
            PostMessageA(window, WM_CLOSE, 0, 0);
        noneOf(className);
    }
    bool inFront() {
        SetForegroundWindow(session.mainWindow);
        return waitFor([&] { return GetForegroundWindow() == session.mainWindow; }, 5000);
    }
    bool selectOk() {
        return session.select(session.itemLabelled("OK [push button]"));
    }
};

bool outlineShown(ArbolensSession* session) {
    HWND outline = session->highlight();
    return outline != nullptr && IsWindowVisible(outline);
}

TEST_F(TrackKeyboard, TheTreeHasTheFocusAfterStartRefreshAndClosingAWindow) {
    EXPECT_TRUE(focusBecomes(session.treeView));

    ASSERT_TRUE(inFront());
    type({{VK_F5}});
    ASSERT_TRUE(selectOk());
    EXPECT_TRUE(focusBecomes(session.treeView));

    // Activated again after another program was in front.
    SetForegroundWindow(session.javaWindow);
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == session.javaWindow; }, 5000));
    ASSERT_TRUE(inFront());
    EXPECT_TRUE(focusBecomes(session.treeView));

    struct CloseCase {
        const char* className;
        int command;
    };
    const CloseCase cases[] = {{"AccessInfoWin", 10201}, {"ArbolensCheck", 10203}};
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.className);
        ASSERT_TRUE(session.command(c.command));
        HWND window = waitForOne(c.className);
        ASSERT_NE(window, nullptr);
        SetForegroundWindow(window);
        ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == window; }, 5000));
        // The window's own control has the keys as soon as it is active.
        HWND control = GetDlgItem(window, c.command == 10201 ? 2001 : 3001);
        EXPECT_TRUE(focusBecomes(control));
        type({{VK_ESCAPE}});
        EXPECT_TRUE(noneOf(c.className));
        EXPECT_TRUE(waitFor([&] { return GetForegroundWindow() == session.mainWindow; }, 5000));
        EXPECT_TRUE(focusBecomes(session.treeView));
    }
}

// Each mnemonic of the menu bar and its menus, and F10, with the tree
// holding the focus; each row says what its command visibly does.
TEST_F(TrackKeyboard, MnemonicsAndF10ReachEveryCommand) {
    struct KeyCase {
        const char* name;
        Chords keys;
        std::function<bool()> done;  // true once the command has shown its effect
    };
    int refreshes = session.simCalls("getAccessibleChildFromContext");
    auto dialogShown = [this](const char* title) {
        return [this, title] {
            HWND dialog = nullptr;
            waitFor([&] { return (dialog = FindWindowA("#32770", title)) != nullptr && IsWindowVisible(dialog); },
                    10000);
            if (dialog == nullptr)
                return false;
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return waitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 10000);
        };
    };
    auto flagBecomes = [this](const char* name, DWORD wanted) {
        return [this, name, wanted] {
            return waitFor(
                [&] {
                    DWORD value = 99;
                    DWORD size = sizeof value;
                    return RegGetValueA(HKEY_CURRENT_USER, session.settingsKey.c_str(), name, RRF_RT_REG_DWORD,
                                        nullptr, &value, &size) == ERROR_SUCCESS &&
                           value == wanted;
                },
                5000);
        };
    };
    auto windowShown = [this](const char* className) {
        return [this, className] {
            bool shown = waitForOne(className) != nullptr;
            closeAll(className);
            return shown;
        };
    };
    const KeyCase cases[] = {
        {"Alt+F, F: Refresh Tree", {{VK_MENU, 'F'}, {'F'}},
         [&] {
             return waitFor([&] { return session.simCalls("getAccessibleChildFromContext") > refreshes; }, 10000);
         }},
        {"Alt+F, I: Find", {{VK_MENU, 'F'}, {'I'}}, dialogShown("Find")},
        {"Alt+F, N: Find Next without a search opens Find", {{VK_MENU, 'F'}, {'N'}}, dialogShown("Find")},
        {"Alt+F, S: Save Tree As", {{VK_MENU, 'F'}, {'S'}}, dialogShown("Save As")},
        {"Alt+P, D: Display Accessibility Information", {{VK_MENU, 'P'}, {'D'}}, windowShown("AccessInfoWin")},
        {"Alt+P, C: Check Accessibility", {{VK_MENU, 'P'}, {'C'}}, windowShown("ArbolensCheck")},
        {"F10, Right, Down, Enter", {{VK_F10}, {VK_RIGHT}, {VK_DOWN}, {VK_RETURN}}, windowShown("AccessInfoWin")},
        {"F10, P, D", {{VK_F10}, {'P'}, {'D'}}, windowShown("AccessInfoWin")},
        {"Alt+T, H: Highlight Selection off", {{VK_MENU, 'T'}, {'H'}},
         [&] { return waitFor([&] { return !outlineShown(&session); }, 5000); }},
        {"Alt+T, H: Highlight Selection on", {{VK_MENU, 'T'}, {'H'}},
         [&] { return waitFor([&] { return outlineShown(&session); }, 5000); }},
        // The follow modes say so in the settings as they change.
        {"Alt+T, F: Follow Focus on", {{VK_MENU, 'T'}, {'F'}}, flagBecomes("Follow Focus", 1)},
        {"Alt+T, F: Follow Focus off", {{VK_MENU, 'T'}, {'F'}}, flagBecomes("Follow Focus", 0)},
        {"Alt+T, M: Follow Mouse on", {{VK_MENU, 'T'}, {'M'}}, flagBecomes("Follow Mouse", 1)},
        {"Alt+T, M: Follow Mouse off", {{VK_MENU, 'T'}, {'M'}}, flagBecomes("Follow Mouse", 0)},
        {"Alt+T, I: Inspect Under Mouse", {{VK_MENU, 'T'}, {'I'}}, windowShown("AccessInfoWin")},
    };
    // Inspect Under Mouse needs the pointer over a component: the button.
    SetCursorPos(140, 212);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(selectOk());
        ASSERT_TRUE(inFront());
        ASSERT_TRUE(focusBecomes(session.treeView));
        type(c.keys);
        EXPECT_TRUE(c.done());
    }
    ASSERT_TRUE(inFront());
    type({{VK_MENU, 'F'}, {'X'}});
    EXPECT_EQ(session.inspector.waitExit(30000), 0);
    session.mainWindow = nullptr;
}

// Shift+F10 and the Menu key open the tree's popup menu about the selected
// item, whose commands then act on it; without a selection its commands are
// greyed, like the Panels menu's "Display Accessibility Information".
TEST_F(TrackKeyboard, ShiftF10AndTheMenuKeyOpenThePopupAtTheSelection) {
    struct PopupCase {
        const char* name;
        Chords keys;
        const char* opens;  // class of the window the command opens
    };
    const PopupCase cases[] = {
        {"Shift+F10, D", {{VK_SHIFT, VK_F10}, {'D'}}, "AccessInfoWin"},
        {"Menu key, C", {{VK_APPS}, {'C'}}, "ArbolensCheck"},
    };
    for (const PopupCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(selectOk());
        ASSERT_TRUE(inFront());
        ASSERT_TRUE(focusBecomes(session.treeView));
        type({c.keys.front()});
        HWND menu = waitForOne("#32768");
        ASSERT_NE(menu, nullptr);
        // At the item, inside the tree, not at the pointer.
        RECT menuRect = {};
        GetWindowRect(menu, &menuRect);
        RECT treeRect = {};
        GetWindowRect(session.treeView, &treeRect);
        POINT corner = {menuRect.left, menuRect.top};
        EXPECT_TRUE(PtInRect(&treeRect, corner));
        type({c.keys.back()});
        HWND opened = waitForOne(c.opens);
        EXPECT_NE(opened, nullptr);
        if (std::string(c.opens) == "AccessInfoWin" && opened != nullptr) {
            std::vector<char> text(20480);
            GetDlgItemTextA(opened, 2001, text.data(), static_cast<int>(text.size()));
            EXPECT_NE(std::string(text.data()).find("Name:  OK\r\n"), std::string::npos) << text.data();
        }
        closeAll(c.opens);
        EXPECT_TRUE(noneOf("#32768"));
    }

    // Nothing selected: the popup opens with its commands greyed; the Panels
    // menu's Display command is greyed too.
    ASSERT_TRUE(session.command(10101));
    sendTo(session.treeView, TVM_SELECTITEM, TVGN_CARET, 0);
    ASSERT_EQ(session.selectedLabel(), "");
    ASSERT_TRUE(inFront());
    type({{VK_SHIFT, VK_F10}});
    ASSERT_NE(waitForOne("#32768"), nullptr);
    type({{'D'}});
    type({{VK_ESCAPE}});
    EXPECT_TRUE(noneOf("#32768"));
    ASSERT_TRUE(inFront());
    type({{VK_MENU, 'P'}, {'D'}});
    type({{VK_ESCAPE}, {VK_ESCAPE}});
    Sleep(1000);
    EXPECT_TRUE(windows("AccessInfoWin").empty());
}

// Enter in the check window does what a double-click does: the main window
// comes forward with the row's component selected. Escape closes the
// window; Ctrl+A selects the whole report as soon as its window is open.
TEST_F(TrackKeyboard, EnterEscapeAndCtrlAInTheWindows) {
    ASSERT_TRUE(session.command(10203));
    HWND check = waitForOne("ArbolensCheck");
    ASSERT_NE(check, nullptr);
    HWND list = GetDlgItem(check, 3001);
    ASSERT_GT(sendTo(list, LVM_GETITEMCOUNT, 0, 0), 0);
    SetForegroundWindow(check);
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == check; }, 5000));
    ASSERT_TRUE(focusBecomes(list));
    sendTo(session.treeView, TVM_SELECTITEM, TVGN_CARET, 0);
    type({{VK_HOME}, {VK_RETURN}});
    EXPECT_TRUE(waitFor([&] { return GetForegroundWindow() == session.mainWindow; }, 5000));
    EXPECT_NE(session.selectedLabel(), "");
    EXPECT_TRUE(focusBecomes(session.treeView));
    EXPECT_TRUE(IsWindow(check));
    SetForegroundWindow(check);
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == check; }, 5000));
    type({{VK_ESCAPE}});
    EXPECT_TRUE(noneOf("ArbolensCheck"));

    ASSERT_TRUE(selectOk());
    ASSERT_TRUE(session.command(10201));
    HWND info = waitForOne("AccessInfoWin");
    ASSERT_NE(info, nullptr);
    SetForegroundWindow(info);
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == info; }, 5000));
    HWND text = GetDlgItem(info, 2001);
    type({{VK_CONTROL, 'A'}});
    LRESULT length = sendTo(text, WM_GETTEXTLENGTH, 0, 0);
    ASSERT_GT(length, 0);
    EXPECT_TRUE(waitFor(
        [&] {
            LRESULT selection = sendTo(text, EM_GETSEL, 0, 0);
            return LOWORD(selection) == 0 && HIWORD(selection) == length;
        },
        5000));
    type({{VK_ESCAPE}});
    EXPECT_TRUE(noneOf("AccessInfoWin"));
}

}  // namespace
