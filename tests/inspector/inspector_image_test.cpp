// What arbolens.exe carries: its menus (language 1033), version resource,
// GUI subsystem and the 640 KB stack reserve, read from the built file.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The tests below open this path as a data file, for its version data or as plain bytes, so none
// of them starts the program.
std::wstring arbolensPath() {
    return ts::binDir() + L"\\arbolens.exe";
}

// The menu as text: one line per item, "popup NAME" / "  ID TEXT" /
// "  separator", nested popups indented further; " checked" after an item
// that starts checked.
void describeMenu(HMENU menu, int depth, std::string* out) {
    // GetMenuItemCount gives -1 on failure, in which case the loop adds nothing and the text
    // comparison fails.
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING | MIIM_STATE;
        info.dwTypeData = text;
        // Set anew for each item, because GetMenuItemInfoA overwrites cch with the length of the
        // text it found. A size left over from a short label would cut the next one.
        info.cch = sizeof text - 1;
        GetMenuItemInfoA(menu, i, TRUE, &info);
        // Two spaces per level: an item inside a popup's popup is at depth 2 and starts after four
        // spaces, like 10400 under "Do &Action".
        out->append(static_cast<size_t>(depth) * 2, ' ');
        // Popups are recognised by their submenu handle and not by their text, so the unnamed
        // outer popup of POPUPMENU still comes out as popup "".
        if (info.hSubMenu != nullptr) {
            *out += "popup \"" + std::string(text) + "\"\n";
            describeMenu(info.hSubMenu, depth + 1, out);
        } else if (info.fType & MFT_SEPARATOR) {
            *out += "separator\n";
        } else {
            *out += std::to_string(info.wID) + " \"" + text + "\"" + (info.fState & MFS_CHECKED ? " checked" : "") +
                    "\n";
        }
    }
}

// One menu resource and the exact text describeMenu must give for it, so a changed ID, label,
// order or check mark fails the comparison.
struct MenuCase {
    const char* name;
    const char* expected;
};

TEST(ArbolensImage, MenusInUsEnglish) {
    // Mapped as data only: resources can be read, but no code of the program runs and its imports
    // are not loaded.
    HMODULE image = LoadLibraryExW(arbolensPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    const MenuCase cases[] = {
        {"ARBOLENSMENU",
         "popup \"&File\"\n"
         "  10101 \"Re&fresh Tree\tF5\"\n"
         "  10104 \"F&ind...\tCtrl+F\"\n"
         "  10105 \"Find &Next\tF3\"\n"
         "  10106 \"&Save Tree As...\tCtrl+S\"\n"
         "  separator\n"
         "  10103 \"E&xit\"\n"
         "popup \"&Panels\"\n"
         "  10201 \"&Display Accessibility Information\"\n"
         "  10203 \"&Check Accessibility\"\n"
         "  10208 \"Check &Options...\"\n"
         "  10205 \"&Event Monitor\tCtrl+E\"\n"
         "popup \"&Track\"\n"
         "  10301 \"&Highlight Selection\" checked\n"
         "  10302 \"Follow &Focus\"\n"
         "  10303 \"Follow &Mouse\"\n"
         "  separator\n"
         "  10304 \"&Inspect Under Mouse\tCtrl+Shift+F8\"\n"},
        {"POPUPMENU",
         "popup \"\"\n  10202 \"&Display Accessibility Information\"\n  10204 \"&Check Accessibility\"\n"
         "  10206 \"Copy &Locator\tCtrl+Shift+C\"\n"
         "  separator\n  popup \"Do &Action\"\n    10400 \"(no actions)\"\n  10207 \"Request &Focus\"\n"},
        {"CHECKMENU",
         "popup \"\"\n"
         "  10501 \"&Go to Component\tEnter\"\n"
         "  10502 \"&Copy\tCtrl+C\"\n"
         "  10503 \"Select &All\tCtrl+A\"\n"
         "  separator\n"
         "  10510 \"Sort by &Level\"\n"
         "  10511 \"Sort by C&omponent\"\n"
         "  10512 \"Sort by &Problem\"\n"
         "  10513 \"Sort by &Rule\"\n"
         "  10514 \"Sort by A&dvice\"\n"
         "  10515 \"Sort by Pa&th\"\n"},
        {"EVENTMONITORMENU",
         "popup \"&File\"\n"
         "  10501 \"&Save As...\tCtrl+S\"\n"
         "  separator\n"
         "  10502 \"&Close\"\n"
         "popup \"&Edit\"\n"
         "  10503 \"&Copy\tCtrl+C\"\n"
         "  10506 \"Select &All\tCtrl+A\"\n"
         "  separator\n"
         "  10505 \"&Pause\tCtrl+P\"\n"
         "  10504 \"C&lear\tDel\"\n"
         "popup \"&Scope\"\n"
         "  10510 \"&All Java Windows\"\n"
         "  10511 \"Selected Component's &Window\"\n"
         "  10512 \"Selected Component and &Descendants\"\n"},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Asks for US English explicitly, since LoadMenuA below leaves the choice of language to
        // the system.
        EXPECT_NE(FindResourceExA(image, MAKEINTRESOURCEA(4), c.name, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
                  nullptr);
        HMENU menu = LoadMenuA(image, c.name);
        ASSERT_NE(menu, nullptr);
        std::string text;
        describeMenu(menu, 0, &text);
        EXPECT_EQ(text, c.expected);
        // A menu that is not attached to a window has to be destroyed by its owner; this takes its
        // submenus along.
        DestroyMenu(menu);
    }
    // The window procedure asks for the popup by another spelling.
    HMENU popup = LoadMenuA(image, "PopupMenu");
    // Resource names are matched without regard to case, so this finds the same resource as
    // POPUPMENU.
    EXPECT_NE(popup, nullptr);
    DestroyMenu(popup);
    FreeLibrary(image);
}

// Every item and popup of every menu has one mnemonic, before any tab, and
// no two entries of one menu share it: items added later keep the keyboard
// working as well.
void checkMnemonics(HMENU menu, const std::string& where) {
    // Belongs to this call alone, so mnemonics need to differ only within one menu: F can serve
    // both "&File" and "Re&fresh Tree" inside it.
    std::string seen;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_SUBMENU | MIIM_STRING | MIIM_STATE;
        info.dwTypeData = text;
        info.cch = sizeof text - 1;
        GetMenuItemInfoA(menu, i, TRUE, &info);
        if (info.fType & MFT_SEPARATOR)
            continue;
        // A greyed placeholder ("(no actions)") cannot be chosen at all.
        if ((info.fState & MFS_DISABLED) != 0 && info.hSubMenu == nullptr)
            continue;
        std::string label = text;
        // Without a tab, find returns npos and substr keeps the whole label. "F&ind...\tCtrl+F"
        // becomes "F&ind...", with the ampersand at 1 and the key I.
        std::string shown = label.substr(0, label.find('\t'));
        size_t amp = shown.find('&');
        // The context menus are wrapped in one unnamed popup that the user never sees as an entry,
        // so only its contents are checked.
        if (shown.empty() && info.hSubMenu != nullptr) {
            checkMnemonics(info.hSubMenu, where + " > (popup)");
            continue;
        }
        SCOPED_TRACE(where + " > " + label);
        // A failed ASSERT leaves just this call: the rest of this menu is skipped, while the
        // calling menu and the later resources are still checked.
        ASSERT_NE(amp, std::string::npos);
        // An ampersand at the very end marks no letter. In "Exit&" it is at 4, and 5 is not below
        // the size of 5.
        ASSERT_LT(amp + 1, shown.size());
        // A doubled ampersand, which Windows draws as a literal one, fails here too.
        EXPECT_EQ(shown.find('&', amp + 1), std::string::npos);
        // Windows ignores case in mnemonics, so both cases count as one key. The cast keeps
        // toupper from getting a negative value for characters above 127.
        char key = static_cast<char>(toupper(static_cast<unsigned char>(shown[amp + 1])));
        EXPECT_EQ(seen.find(key), std::string::npos) << "mnemonic " << key << " twice";
        seen += key;
        if (info.hSubMenu != nullptr)
            checkMnemonics(info.hSubMenu, where + " > " + label);
    }
}

TEST(ArbolensImage, EveryMenuEntryHasItsOwnMnemonic) {
    HMODULE image = LoadLibraryExW(arbolensPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    for (const char* name : {"ARBOLENSMENU", "POPUPMENU", "CHECKMENU", "EVENTMONITORMENU"}) {
        HMENU menu = LoadMenuA(image, name);
        ASSERT_NE(menu, nullptr);
        checkMnemonics(menu, name);
        DestroyMenu(menu);
    }
    FreeLibrary(image);
}

// The main window's keys: key, modifiers and command, in the table's order.
TEST(ArbolensImage, AcceleratorTable) {
    HMODULE image = LoadLibraryExW(arbolensPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    HACCEL keys = LoadAcceleratorsA(image, "ARBOLENSKEYS");
    ASSERT_NE(keys, nullptr);
    ACCEL entries[16] = {};
    // The buffer has room for more than the expected entries, so an eighth key would show up as a
    // count of 8 instead of being cut off.
    int count = CopyAcceleratorTableA(keys, entries, 16);
    struct Key {
        BYTE flags;
        WORD key;
        WORD command;
    };
    const Key expected[] = {
        {FVIRTKEY, VK_F5, 10101},
        {FVIRTKEY | FCONTROL, 'F', 10104},
        {FVIRTKEY, VK_F3, 10105},
        {FVIRTKEY | FCONTROL, 'S', 10106},
        {FVIRTKEY | FCONTROL | FSHIFT, VK_F8, 10304},
        {FVIRTKEY | FCONTROL | FSHIFT, 'C', 10209},
        {FVIRTKEY | FCONTROL, 'E', 10205},
    };
    // Must be fatal, as the loop below uses count to index the expected table.
    ASSERT_EQ(count, 7);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        // The table's last entry carries an end mark in the resource's flags.
        EXPECT_EQ(entries[i].fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT), expected[i].flags);
        EXPECT_EQ(entries[i].key, expected[i].key);
        EXPECT_EQ(entries[i].cmd, expected[i].command);
    }
    DestroyAcceleratorTable(keys);
    FreeLibrary(image);
}

// A string name in the version resource and the value it must have, compared exactly.
struct VersionCase {
    const char* key;
    const char* expected;
};

TEST(ArbolensImage, VersionResource) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(arbolensPath().c_str(), &ignored);
    // A size of 0 means that the file or its version resource could not be read.
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(arbolensPath().c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // VerQueryValueA returns pointers into data, so the vector must stay alive and unchanged while
    // fixed, translation and value are in use.
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // Each half holds two 16-bit numbers, the higher one first: 11 and 0 here, 9 and 1 below,
    // together version 11.0.9.1.
    EXPECT_EQ(fixed->dwFileVersionMS, (11u << 16) | 0u);
    EXPECT_EQ(fixed->dwFileVersionLS, (9u << 16) | 1u);
    EXPECT_EQ(fixed->dwProductVersionMS, (11u << 16) | 0u);
    EXPECT_EQ(fixed->dwProductVersionLS, (9u << 16) | 1u);

    // The strings are filed under their language and code page. Both are taken from the resource
    // itself, so the lookups below follow what the file declares.
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    char prefix[64];
    // The block name is eight hex digits, padded with zeros: language 1033 is written 0409.
    snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
    const VersionCase cases[] = {
        {"ProductName", "Halvane Platform 11"},
        {"FileDescription", "Halvane Platform binary"},
        {"InternalName", "arbolens"},
        {"OriginalFilename", "arbolens.exe"},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.key);
        char* value = nullptr;
        ASSERT_TRUE(VerQueryValueA(data.data(), (std::string(prefix) + c.key).c_str(),
                                   reinterpret_cast<void**>(&value), &length));
        EXPECT_STREQ(value, c.expected);
    }
}

TEST(ArbolensImage, GuiProgramWithItsStackReserve) {
    // A failed read becomes an empty string, which the size check below turns into a test failure.
    std::string bytes = ts::readFile(arbolensPath()).value_or("");
    // Also makes sure that the DOS header lies inside the bytes before it is read.
    ASSERT_GT(bytes.size(), 0x200u);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    // e_lfanew comes from the file, so the end of the NT headers is checked against the size
    // before anything is read through it.
    ASSERT_LT(static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64), bytes.size());
    const IMAGE_NT_HEADERS64* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.data() + dos->e_lfanew);
    ASSERT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    // 640 * 1024 bytes. The limits tests give their thread the same reserve through
    // kInspectorStack, so the two numbers have to change together.
    EXPECT_EQ(nt->OptionalHeader.SizeOfStackReserve, 655360u);
}

}  // namespace
