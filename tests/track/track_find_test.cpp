// The real arbolens.exe: File > Find... with the standard Find dialog (up,
// down, match case, "not found" in a message box), Find Next, and File >
// Save Tree As... through the standard Save As dialog. The dialogs are
// filled from this process as a user would fill them.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>

#include <set>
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
    std::vector<HWND> dialogs = shownWindowsOf(processId, "#32770", title);
    return dialogs.empty() ? nullptr : dialogs.front();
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

// A visible dialog of the inspector's process that has a button `id` (a
// message box asking Yes or No has IDYES), or null.
HWND boxWithButton(DWORD processId, int id) {
    for (HWND dialog : shownWindowsOf(processId, "#32770")) {
        if (GetDlgItem(dialog, id) != nullptr)
            return dialog;
    }
    return nullptr;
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

class TrackFind : public SessionTest {
protected:
    TrackFind() : SessionTest(kFindFixture, "Halvane Find") {}

    // Fills the Find dialog and presses Find Next.
    void findNext(HWND dialog, const FindCase& c) {
        sendTo(GetDlgItem(dialog, edt1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.text));
        sendTo(GetDlgItem(dialog, chx2), BM_SETCHECK, c.matchCase ? BST_CHECKED : BST_UNCHECKED, 0);
        sendTo(GetDlgItem(dialog, rad1), BM_SETCHECK, c.down ? BST_UNCHECKED : BST_CHECKED, 0);
        sendTo(GetDlgItem(dialog, rad2), BM_SETCHECK, c.down ? BST_CHECKED : BST_UNCHECKED, 0);
        // Posted: a "not found" box would hold a sent message until it closes.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    }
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

// --- Save Tree As through the dialog: the bytes, the refusals, the paths ---

const char kSaveFixture[] = R"({"windows":[{"class":"SunAwtFrame","title":"Halvane Save","root":
  {"name":"Saved Frame","role":"frame","children":[
    {"name":"Two\r\nLines","role":"label"},
    {"name":"Tab\there","role":"label"},
    {"name":"Bell\u0007","role":"label"},
    {"name":"Caf\u00e9","role":"label"},
    {"name":"Chain","role":"panel","children":[
      {"generate":{"shape":"chain","depth":43,"name":"Level","role":"panel"}}]},
    {"name":"Cancel","role":"push button"}]}}]})";

class TrackSave : public SessionTest {
protected:
    TrackSave() : SessionTest(kSaveFixture, "Halvane Save") {}

    // File > Save Tree As..., the name typed into the dialog, then Save.
    void saveAs(const std::wstring& path) {
        PostMessageA(session.mainWindow, WM_COMMAND, 10106, 0);
        HWND dialog = waitForDialog(processId, "Save As");
        ASSERT_NE(dialog, nullptr);
        HWND name = fileNameControl(dialog);
        ASSERT_NE(name, nullptr);
        DWORD_PTR result = 0;
        SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_NORMAL, 30000, &result);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    }

    // Answers Yes when the dialog asks whether to replace the file.
    void confirmReplace() {
        HWND ask = nullptr;
        ASSERT_TRUE(waitFor([&] { return (ask = boxWithButton(processId, IDYES)) != nullptr; }, 10000));
        PostMessageA(ask, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(ask, IDYES)));
    }

    // The inspector's failure box: its text, then closed.
    std::string failureText() {
        HWND box = waitForDialog(processId, "arbolens");
        if (box == nullptr)
            return "(no message box)";
        std::string text = messageText(box);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        waitFor([&] { return dialogOf(processId, "arbolens") == nullptr; }, 10000);
        return text;
    }

    bool dialogsGone() {
        return waitFor([&] { return dialogOf(processId, "Save As") == nullptr && boxWithButton(processId, IDOK) == nullptr; },
                       10000);
    }
};

// Every item one line: control characters escaped, the indentation stopped
// at 40 levels and the level written below that. The file appears whole,
// an unrelated "<name>.saving" keeps its bytes, and no temporary is left.
TEST_F(TrackSave, BytesOfTheFileWithEscapesAndCappedIndentation) {
    std::wstring folder = session.dir + L"\\out";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    std::wstring path = folder + L"\\saved tree.txt";
    ASSERT_TRUE(ts::writeFile(path + L".saving", "someone else's"));

    std::string expected =
        "Saved Frame [frame]\r\n"
        "  Two\\r\\nLines [label]\r\n"
        "  Tab\\there [label]\r\n"
        "  Bell\\x07 [label]\r\n"
        "  Caf\xe9 [label]\r\n"
        "  Chain [panel]\r\n";
    // Level k of the chain is k + 2 levels below the frame.
    for (int k = 0; k <= 37; ++k)
        expected += std::string(static_cast<size_t>(k + 2) * 2, ' ') + "Level " + std::to_string(k) + " [panel]\r\n";
    const std::string indent80(80, ' ');
    expected += indent80 + "Level 38 [panel]\r\n";
    expected += indent80 + "(level 41) Level 39 [panel]\r\n";
    expected += indent80 + "(level 42) Level 40 [panel]\r\n";
    expected += indent80 + "(level 43) Level 41 [panel]\r\n";
    expected += indent80 + "(level 44) Level 42 [panel]\r\n";
    expected += "  Cancel [push button]\r\n";

    saveAs(path);
    EXPECT_TRUE(waitFor([&] { return ts::readFile(path).value_or("") == expected; }, 10000))
        << ts::visible(ts::readFile(path).value_or("<none>"));
    EXPECT_TRUE(dialogsGone());
    EXPECT_EQ(ts::readFile(path + L".saving").value_or("<none>"), "someone else's");
    EXPECT_EQ(ts::namesIn(folder), (std::set<std::wstring>{L"saved tree.txt", L"saved tree.txt.saving"}));
}

// A folder whose name is outside the ANSI code page, chosen in the dialog.
TEST_F(TrackSave, FolderNamedOutsideTheCodePage) {
    std::wstring folder = session.dir + L"\\\u4f60\u597d \u0100\u20ac";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    std::wstring path = folder + L"\\\u6811.txt";
    saveAs(path);
    EXPECT_TRUE(waitFor([&] { return ts::readFile(path).has_value(); }, 10000)) << "nothing saved";
    EXPECT_EQ(ts::readFile(path).value_or("").rfind("Saved Frame [frame]\r\n  Two\\r\\nLines [label]\r\n", 0), 0u);
    EXPECT_TRUE(dialogsGone());
    EXPECT_EQ(ts::namesIn(folder), (std::set<std::wstring>{L"\u6811.txt"}));
}

// A read-only file: the dialog asks to replace it, the inspector leaves it
// and says so.
TEST_F(TrackSave, ReadOnlyTargetIsLeftAndSaidSo) {
    std::wstring folder = session.dir + L"\\kept";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    std::wstring path = folder + L"\\kept.txt";
    ASSERT_TRUE(ts::writeFile(path, "keep me\r\n"));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    saveAs(path);
    confirmReplace();
    EXPECT_EQ(failureText(), "The tree could not be saved to " + ts::narrow(path) +
                                 ".\r\nThe file is read-only; it was left as it was.");
    EXPECT_TRUE(dialogsGone());
    EXPECT_EQ(ts::readFile(path).value_or("<none>"), "keep me\r\n");
    EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(ts::namesIn(folder), (std::set<std::wstring>{L"kept.txt"}));
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// --- Searches asked for while a refresh runs ---

// Each refresh makes one getAccessibleContextInfo call per item (about 604),
// 2 ms each. Inside the second refresh the simulator pumps the queue, so the
// Find dialog's click posted behind the refresh reaches the inspector while
// it is busy; inside the third it posts Find Next (F3) and pumps.
const char kBusyFindFixture[] = R"({"windows":[{"class":"SunAwtFrame","title":"Halvane Busy Find","root":
  {"name":"Busy Frame","role":"frame","children":[
    {"name":"Many","role":"panel","children":[{"generate":{"shape":"wide","width":600,"name":"Node","role":"label"}}]},
    {"name":"Target","role":"push button"}]}}],
  "deliver":[{"entry":"getAccessibleContextInfo","call":1000,"command":10199,"mode":"post"},
             {"entry":"getAccessibleContextInfo","call":1500,"command":10105,"mode":"post"}]})";

TEST(TrackBusyFind, FindNextFromTheDialogAndF3WaitForTheRefresh) {
    ArbolensSession session;
    std::string why;
    ASSERT_TRUE(session.start(kBusyFindFixture, "Halvane Busy Find", &why, {{L"HALVANE_SIM_LATENCY_US", L"2000"}}))
        << why;
    DWORD processId = session.inspector.info.dwProcessId;
    int perRefresh = session.simCalls("getAccessibleContextInfo");
    ASSERT_GT(perRefresh, 500);
    ASSERT_LT(perRefresh, 750) << "the deliveries must fall into the second and third refresh";

    PostMessageA(session.mainWindow, WM_COMMAND, 10104, 0);
    HWND dialog = waitForDialog(processId, "Find");
    ASSERT_NE(dialog, nullptr);
    sendTo(GetDlgItem(dialog, edt1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("target"));
    // The refresh first, then the click: the click waits in the queue until
    // the simulator pumps it, some 0.8 s into the refresh.
    PostMessageA(session.mainWindow, WM_COMMAND, 10101, 0);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    EXPECT_TRUE(waitFor([&] { return session.selectedLabel() == "Target [push button]"; }, 30000))
        << "selected: " << session.selectedLabel();
    EXPECT_GT(session.simCalls("getAccessibleContextInfo"), 1000) << "the click came during the refresh";
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(waitFor([&] { return dialogOf(processId, "Find") == nullptr; }, 10000));

    // Nothing selected, so that Find Next starts at the top (a refresh keeps
    // the selection); F3, delivered in the third refresh, runs once it is
    // over.
    sendTo(session.treeView, TVM_SELECTITEM, TVGN_CARET, 0);
    ASSERT_EQ(session.selectedLabel(), "");
    ASSERT_TRUE(session.command(10101));
    EXPECT_GT(session.simCalls("getAccessibleContextInfo"), 1500);
    EXPECT_TRUE(waitFor([&] { return session.selectedLabel() == "Target [push button]"; }, 30000))
        << "selected: " << session.selectedLabel();
    EXPECT_EQ(dialogOf(processId, "arbolens"), nullptr) << "found, so no message box";
    EXPECT_EQ(session.exit(), 0);
}

// --- The save is a job: polling and the hot key wait while it runs ---

const char kSaveJobFixture[] = R"({"windows":[{"class":"SunAwtFrame","title":"Halvane Save Job",
  "bounds":[100,100,400,300],"root":
  {"name":"Job Frame","role":"frame","bounds":[100,100,400,300],"children":[
    {"id":"name","name":"Name","role":"text","bounds":[120,120,100,20]},
    {"id":"save","name":"Save","role":"push button","bounds":[120,150,80,24]}]},
  "focus":["name","save"]}]})";

TEST(TrackSaveJob, FollowFocusAndTheHotKeyWaitWhileTheSaveDialogIsOpen) {
    ArbolensSession session;
    std::string why;
    ASSERT_TRUE(session.start(kSaveJobFixture, "Halvane Save Job", &why)) << why;
    DWORD processId = session.inspector.info.dwProcessId;
    SetWindowPos(session.mainWindow, nullptr, 640, 420, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    SetPropA(session.javaWindow, "HalvaneSimFocus", reinterpret_cast<HANDLE>(1));
    ASSERT_TRUE(session.command(10302));
    SetForegroundWindow(session.javaWindow);
    ASSERT_TRUE(waitFor([&] { return session.selectedLabel() == "Name [text]"; }, 5000));

    PostMessageA(session.mainWindow, WM_COMMAND, 10106, 0);
    HWND dialog = waitForDialog(processId, "Save As");
    ASSERT_NE(dialog, nullptr);
    SetWindowPos(dialog, nullptr, 640, 0, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    // The Java window in front with its focus moved, and the hot key over
    // its Save button: neither is acted on while the dialog is open.
    SetForegroundWindow(session.javaWindow);
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == session.javaWindow; }, 5000));
    SetPropA(session.javaWindow, "HalvaneSimFocus", reinterpret_cast<HANDLE>(2));
    SetCursorPos(160, 162);
    pressChord({VK_CONTROL, VK_SHIFT, VK_F8});
    Sleep(1500);
    EXPECT_EQ(session.selectedLabel(), "Name [text]") << "a tick ran during the save";
    EXPECT_TRUE(shownWindowsOf(processId, "AccessInfoWin").empty()) << "the hot key ran during the save";

    // Once the dialog is gone, the hot key put off runs.
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(waitFor([&] { return dialogOf(processId, "Save As") == nullptr; }, 10000));
    EXPECT_TRUE(waitFor([&] { return shownWindowsOf(processId, "AccessInfoWin").size() == 1; }, 10000));
    EXPECT_EQ(session.selectedLabel(), "Save [push button]");
    EXPECT_EQ(session.exit(), 0);
}

// A folder of the name the dialog returns (the default extension added to
// the name typed, so the dialog does not open the folder): left as it is,
// and said so.
TEST_F(TrackSave, FolderOfThatNameIsLeftAndSaidSo) {
    std::wstring base = session.dir + L"\\folders";
    ASSERT_TRUE(CreateDirectoryW(base.c_str(), nullptr));
    std::wstring folder = base + L"\\tree.txt";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    saveAs(base + L"\\tree");
    confirmReplace();   // the dialog asks, as for a file
    EXPECT_EQ(failureText(), "The tree could not be saved to " + ts::narrow(folder) +
                                 ".\r\nA folder has this name; it was left as it was.");
    EXPECT_TRUE(dialogsGone());
    EXPECT_NE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_TRUE(ts::namesIn(folder).empty());
    EXPECT_EQ(ts::namesIn(base), (std::set<std::wstring>{L"tree.txt"}));
}
