// The real arbolens.exe: File > Find... with the standard Find dialog (up,
// down, match case, "not found" in a message box), Find Next, and File >
// Save Tree As... through the standard Save As dialog. The dialogs are
// filled from this process as a user would fill them.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>

#include <string>
#include <vector>

#include "arbolens_session.h"
#include "test_support.h"

namespace {

const char kFindFixture[] = R"({"windows":[{"class":"SunAwtFrame","title":"Halvane Find","root":
  {"name":"Find Frame","role":"frame","children":[
    {"name":"OK","role":"push button"},
    {"name":"Options","role":"panel","children":[
      {"name":"ok box","role":"check box"},
      {"name":"Caf\u00e9","role":"label"}]},
    {"name":"Cancel","role":"push button"}]}}]})";

// A dialog (class "#32770") of the inspector's process with this title.
HWND dialogOf(DWORD processId, const char* title) {
    HWND window = nullptr;
    while ((window = FindWindowExA(nullptr, window, "#32770", title)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

HWND waitForDialog(DWORD processId, const char* title) {
    HWND found = nullptr;
    waitFor([&] { return (found = dialogOf(processId, title)) != nullptr; }, 10000);
    return found;
}

// The text of a message box: its static controls' texts.
std::string messageText(HWND box) {
    std::string text;
    HWND child = nullptr;
    while ((child = FindWindowExA(box, child, "Static", nullptr)) != nullptr) {
        char part[512] = "";
        GetWindowTextA(child, part, sizeof part);
        text += part;
    }
    return text;
}

// The dialog's file name field: the edit control of its own id, or the
// edit inside the file name combo box, whichever the dialog has.
HWND fileNameControl(HWND dialog) {
    HWND name = GetDlgItem(dialog, edt1);
    if (name != nullptr)
        return name;
    // The combo box may be an extended one, with a combo box inside.
    for (HWND box = GetDlgItem(dialog, cmb13); box != nullptr; box = FindWindowExA(box, nullptr, "ComboBox", nullptr)) {
        if ((name = FindWindowExA(box, nullptr, "Edit", nullptr)) != nullptr)
            return name;
    }
    // An explorer dialog keeps its controls in a child dialog.
    HWND inner = nullptr;
    while ((inner = FindWindowExA(dialog, inner, "#32770", nullptr)) != nullptr) {
        if ((name = fileNameControl(inner)) != nullptr)
            return name;
    }
    std::string seen;
    HWND child = nullptr;
    while ((child = FindWindowExA(dialog, child, nullptr, nullptr)) != nullptr) {
        char cls[64] = "";
        GetClassNameA(child, cls, sizeof cls);
        seen += std::string(cls) + ":" + std::to_string(GetDlgCtrlID(child)) + " ";
    }
    ADD_FAILURE() << "controls: " << seen;
    return nullptr;
}

struct FindCase {
    const char* text;
    bool down;
    bool matchCase;
    const char* selected;   // after the search; nullptr: "not found"
};

class TrackFind : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(session.start(kFindFixture, "Halvane Find", &why)) << why;
        processId = session.inspector.info.dwProcessId;
    }
    void TearDown() override { EXPECT_EQ(session.exit(), 0); }

    // Fills the Find dialog and presses Find Next.
    void findNext(HWND dialog, const FindCase& c) {
        sendTo(GetDlgItem(dialog, edt1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.text));
        sendTo(GetDlgItem(dialog, chx2), BM_SETCHECK, c.matchCase ? BST_CHECKED : BST_UNCHECKED, 0);
        sendTo(GetDlgItem(dialog, rad1), BM_SETCHECK, c.down ? BST_UNCHECKED : BST_CHECKED, 0);
        sendTo(GetDlgItem(dialog, rad2), BM_SETCHECK, c.down ? BST_CHECKED : BST_UNCHECKED, 0);
        // Posted: a "not found" box would hold a sent message until it closes.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    }

    ArbolensSession session;
    DWORD processId = 0;
};

TEST_F(TrackFind, FindDialogSearchesTheLabelsUpAndDownWithOrWithoutCase) {
    PostMessageA(session.mainWindow, WM_COMMAND, 10104, 0);
    HWND dialog = waitForDialog(processId, "Find");
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(GetDlgItem(dialog, edt1), nullptr);

    const FindCase cases[] = {
        {"ok", true, false, "OK [push button]"},
        {"ok", true, false, "ok box [check box]"},
        {"ok", true, false, nullptr},                 // the end: no wrap
        {"OK", false, true, "OK [push button]"},
        {"button", true, false, "Cancel [push button]"},
        {"CAF\xc9", false, false, "Caf\xe9 [label]"},
        {"CAF\xc9", false, true, nullptr},
        {"frame", false, false, "Find Frame [frame]"},
        {"nowhere", true, false, nullptr},
    };
    std::string selected = "";
    for (const FindCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.down ? " down" : " up") + (c.matchCase ? " case" : ""));
        findNext(dialog, c);
        if (c.selected != nullptr) {
            EXPECT_TRUE(waitFor([&] { return session.selectedLabel() == c.selected; }, 10000))
                << session.selectedLabel();
            selected = c.selected;
            continue;
        }
        HWND box = waitForDialog(processId, "arbolens");
        ASSERT_NE(box, nullptr) << "no message box";
        EXPECT_EQ(messageText(box), "\"" + std::string(c.text) + "\" not found.");
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(waitFor([&] { return dialogOf(processId, "arbolens") == nullptr; }, 10000));
        EXPECT_EQ(session.selectedLabel(), selected) << "the selection stays";
    }

    // Find Next repeats the last search downwards, whatever direction the
    // dialog last had: "o" upwards from the first item is not found, then
    // Find Next goes down from there.
    ASSERT_TRUE(session.select(session.itemLabelled("Find Frame [frame]")));
    findNext(dialog, {"o", false, false, nullptr});
    HWND box = waitForDialog(processId, "arbolens");
    ASSERT_NE(box, nullptr);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    waitFor([&] { return dialogOf(processId, "arbolens") == nullptr; }, 10000);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(waitFor([&] { return dialogOf(processId, "Find") == nullptr; }, 10000));
    ASSERT_TRUE(session.command(10105));
    EXPECT_EQ(session.selectedLabel(), "OK [push button]");
    ASSERT_TRUE(session.command(10105));
    EXPECT_EQ(session.selectedLabel(), "Options [panel]");
    ASSERT_TRUE(session.command(10105));
    EXPECT_EQ(session.selectedLabel(), "ok box [check box]");
}

// Keys as typed, with arbolens in front: Ctrl+F opens Find, Ctrl+S Save As.
TEST_F(TrackFind, CtrlFAndCtrlSOpenTheirDialogs) {
    SetForegroundWindow(session.mainWindow);
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == session.mainWindow; }, 5000));
    pressChord({VK_CONTROL, 'F'});
    HWND find = waitForDialog(processId, "Find");
    ASSERT_NE(find, nullptr);
    PostMessageA(find, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(waitFor([&] { return dialogOf(processId, "Find") == nullptr; }, 10000));

    SetForegroundWindow(session.mainWindow);
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == session.mainWindow; }, 5000));
    pressChord({VK_CONTROL, 'S'});
    HWND save = waitForDialog(processId, "Save As");
    ASSERT_NE(save, nullptr);
    PostMessageA(save, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(waitFor([&] { return dialogOf(processId, "Save As") == nullptr; }, 10000));
}

TEST_F(TrackFind, FindNextWithoutASearchOpensTheDialog) {
    ASSERT_TRUE(session.command(10105));
    EXPECT_NE(waitForDialog(processId, "Find"), nullptr);
}

TEST_F(TrackFind, SaveTreeAsWritesEveryLabelIndentedWithCrLf) {
    std::string path = ts::narrow(session.dir) + "\\saved tree.txt";
    // Collapsed or not, every item is written.
    sendTo(session.treeView, TVM_EXPAND, TVE_COLLAPSE,
           reinterpret_cast<LPARAM>(session.itemLabelled("Options [panel]")));

    PostMessageA(session.mainWindow, WM_COMMAND, 10106, 0);
    HWND dialog = waitForDialog(processId, "Save As");
    ASSERT_NE(dialog, nullptr);
    HWND name = fileNameControl(dialog);
    ASSERT_NE(name, nullptr);
    sendTo(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));

    const std::string expected =
        "Find Frame [frame]\r\n"
        "  OK [push button]\r\n"
        "  Options [panel]\r\n"
        "    ok box [check box]\r\n"
        "    Caf\xe9 [label]\r\n"
        "  Cancel [push button]\r\n";
    EXPECT_TRUE(waitFor([&] { return ts::readFile(ts::widen(path)).value_or("") == expected; }, 10000))
        << ts::visible(ts::readFile(ts::widen(path)).value_or("<none>"));
    EXPECT_TRUE(waitFor([&] { return dialogOf(processId, "Save As") == nullptr; }, 10000));
}

}  // namespace
