/*
 * Runs a modal dialog that edits a set of rules and a flag, kept in gChoice for the life of the
 * process. Opening the dialog copies gChoice into the controls, OK builds a new choice from them,
 * and Cancel drops the edits. Row number, rule index and bit number in the rules mask are one and
 * the same, which showChoice and readChoice rely on to translate between boxes and bits.
 */
#include "check_options_dialog.h"

#include <commctrl.h>

#include "inspector_state.h"
#include "resource.h"

namespace {

// Process-wide: one inspector, one choice.
CheckChoice gChoice = defaultCheckChoice();

struct Column {
    const char* title;
    int width;  // dialog units
};

const Column kColumns[] = {{"Rule", 110}, {"Level", 40}, {"What it finds", 250}};

void setRow(HWND list, int row, int column, const char* text) {
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text);
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void showChoice(HWND dialog, const CheckChoice* choice) {
    HWND list = GetDlgItem(dialog, IDC_OPTIONS_RULES);
    // Bit n of the mask belongs to row n: a mask of 5 ticks rows 0 and 2.
    for (int rule = 0; rule < kCheckRuleCount; ++rule)
        ListView_SetCheckState(list, rule, (choice->rules & (1u << rule)) != 0);
    CheckDlgButton(dialog, IDC_OPTIONS_HIDDEN, choice->includeHidden ? BST_CHECKED : BST_UNCHECKED);
}

CheckChoice readChoice(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_OPTIONS_RULES);
    CheckChoice choice = {0, IsDlgButtonChecked(dialog, IDC_OPTIONS_HIDDEN) == BST_CHECKED};
    // The mask starts at 0, so with no box ticked the choice holds no rules.
    for (int rule = 0; rule < kCheckRuleCount; ++rule) {
        if (ListView_GetCheckState(list, rule))
            choice.rules |= 1u << rule;
    }
    return choice;
}

// The check box style must be set and the rows must exist before showChoice can tick them.
void onInitDialog(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_OPTIONS_RULES);
    ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    for (size_t i = 0; i < sizeof kColumns / sizeof kColumns[0]; ++i) {
        RECT units = {0, 0, kColumns[i].width, 0};
        // Turns dialog units into pixels, so the widths follow the dialog's font.
        MapDialogRect(dialog, &units);
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<char*>(kColumns[i].title);
        column.cx = units.right;
        column.iSubItem = static_cast<int>(i);
        SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    for (int rule = 0; rule < kCheckRuleCount; ++rule) {
        const CheckRule& entry = kCheckRules[rule];
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = rule;
        item.pszText = const_cast<char*>(entry.id);
        int row = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        // Going on after a failed insertion would put later rules in rows that no longer match
        // their indexes.
        if (row < 0)
            break;
        setRow(list, row, 1, checkLevelName(entry.level));
        setRow(list, row, 2, entry.checks);
    }
    showChoice(dialog, &gChoice);
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

}  // namespace

// Points at gChoice itself, so a later setCheckChoice shows through it; copy the value to keep it.
const CheckChoice* currentCheckChoice() {
    return &gChoice;
}

void setCheckChoice(const CheckChoice* choice) {
    gChoice = *choice;
}

INT_PTR showCheckOptions(HWND owner) {
    // The list view class must be registered before the dialog creates its controls, or the dialog
    // cannot be shown.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    return DialogBoxParamA(gInspector.instance, MAKEINTRESOURCEA(IDD_CHECK_OPTIONS), owner, checkOptionsDialogProc,
                           0);
}

INT_PTR CALLBACK checkOptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        onInitDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            CheckChoice choice = readChoice(dialog);
            setCheckChoice(&choice);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_OPTIONS_DEFAULTS: {
            // Changes the controls alone; the stored choice stays as it is until OK.
            CheckChoice defaults = defaultCheckChoice();
            showChoice(dialog, &defaults);
            return TRUE;
        }
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}
