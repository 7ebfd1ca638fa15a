/*
 * Turns a tree check's findings into the rows of a virtual list view and keeps their sort order,
 * texts and column widths. The state is in CheckListView: its order vector maps display positions
 * to row indexes, so sorting permutes integers and leaves the check untouched. A caller runs
 * resetCheckOrder before showCheckRows, which sets the count, measures the columns and lays them
 * out. After that the control asks for texts through onCheckListNotify; header clicks and keys
 * arrive the same way and lead to sorting or copying.
 */
#include "check_list.h"

#include <string.h>

#include <algorithm>

#include "resource.h"
#include "ui_font.h"

// Indexed by CheckColumn, so the titles must stand in the order of that enum.
const char* const kCheckColumnTitles[kCheckColumnCount] = {"Level",  "Component", "Problem",
                                                           "Rule",   "Advice",    "Path"};

// An invalid row or unknown column leaves an empty text rather than the previous one, which
// matters because callers pass the same string again for cell after cell.
void checkCellText(const TreeCheck* check, int row, int column, std::string* out) {
    out->clear();
    if (check == nullptr || row < 0 || static_cast<size_t>(row) >= check->rows.size())
        return;
    const CheckRow& finding = check->rows[static_cast<size_t>(row)];
    // finding.rule is used unchecked as an index into kCheckRules, so a row must carry a valid
    // rule index.
    const CheckRule& rule = kCheckRules[finding.rule];
    switch (column) {
    case kColumnLevel:
        *out = checkLevelName(rule.level);
        break;
    case kColumnComponent:
        *out = checkRowLabel(check, &finding);
        break;
    // A finding with a detail of its own shows that; otherwise the rule's general text stands in.
    case kColumnProblem:
        *out = finding.detail.empty() ? rule.checks : finding.detail;
        break;
    case kColumnRule:
        *out = rule.id;
        break;
    case kColumnAdvice:
        *out = rule.advice;
        break;
    case kColumnPath:
        *out = checkRowPath(check, &finding);
        break;
    default:
        break;
    }
}

// Starts with the identity permutation, so position 3 shows row 3. The view keeps the pointer:
// check must be non-null and outlive the view's use of it, and a change in the number of rows
// calls for another reset.
void resetCheckOrder(CheckListView* view, const TreeCheck* check) {
    view->check = check;
    view->order.resize(check->rows.size());
    for (size_t i = 0; i < view->order.size(); ++i)
        view->order[i] = static_cast<int>(i);
    view->sortColumn = -1;
    view->descending = false;
}

// The order is first put back to ascending row indexes and then sorted stably on the one column,
// so the outcome does not depend on earlier sorts. view->check must be set. The comparators return
// false for equal keys in both directions, as a strict ordering requires.
void sortCheckRows(CheckListView* view, int column, bool descending) {
    const TreeCheck* check = view->check;
    std::sort(view->order.begin(), view->order.end());  // tree order breaks ties
    if (column == kColumnLevel) {
        std::stable_sort(view->order.begin(), view->order.end(), [&](int a, int b) {
            CheckLevel la = kCheckRules[check->rows[a].rule].level;
            CheckLevel lb = kCheckRules[check->rows[b].rule].level;
            return descending ? lb < la : la < lb;
        });
    } else if (column == kColumnPath) {
        // Label by label: all paths at once would grow with depth times rows.
        std::stable_sort(view->order.begin(), view->order.end(), [&](int a, int b) {
            int compared = compareRowPaths(check, &check->rows[a], &check->rows[b]);
            return descending ? compared > 0 : compared < 0;
        });
    } else {
        // Each text once, not once per comparison.
        std::vector<std::string> texts(check->rows.size());
        // texts is indexed by row, and the values in order are row indexes, so the comparison can
        // look up a and b directly.
        for (size_t i = 0; i < texts.size(); ++i)
            checkCellText(check, static_cast<int>(i), column, &texts[i]);
        std::stable_sort(view->order.begin(), view->order.end(), [&](int a, int b) {
            int compared = lstrcmpiA(texts[a].c_str(), texts[b].c_str());
            return descending ? compared > 0 : compared < 0;
        });
    }
    view->sortColumn = column;
    view->descending = descending;
}

// Positions out of range are skipped; no positions give an empty text, which copyToClipboard
// ignores.
std::string checkRowsText(const CheckListView* view, const std::vector<int>& positions) {
    std::string text;
    std::string cell;
    for (int position : positions) {
        if (position < 0 || static_cast<size_t>(position) >= view->order.size())
            continue;
        for (int column = 0; column < kCheckColumnCount; ++column) {
            checkCellText(view->check, view->order[position], column, &cell);
            // Tabs and line breaks delimit cells and rows in the result, so they cannot remain
            // inside a cell. Replacement is per character: "\r\n" becomes two blanks.
            for (char& c : cell) {
                if (c == '\t' || c == '\r' || c == '\n')
                    c = ' ';
            }
            if (column > 0)
                text += '\t';
            text += cell;
        }
        text += "\r\n";
    }
    return text;
}

// With natural widths 100, 300 and 500 before the last column, width 800 and minLast 120, room is
// 680 and total 900. The first try gives 680 / 3 = 226, more than 100, so that column keeps its
// 100; then 580 / 2 = 290 is no more than 300 and becomes the cap. The result is 100, 290, 290 and
// 120 for the last.
void fitColumnWidths(const int* natural, int count, int width, int minLast, int minColumn, int* out) {
    if (count <= 0)
        return;
    int others = count - 1;
    int room = width - minLast;
    int total = 0;
    for (int i = 0; i < others; ++i)
        total += natural[i];
    // When the columns fit, the cap is the widest natural width, so nothing is cut.
    int cap = 0;
    for (int i = 0; i < others; ++i)
        cap = std::max(cap, natural[i]);
    if (total > room) {
        // The common width t for which the columns, each min(natural, t),
        // fill the room: columns narrower than t keep their width.
        std::vector<int> sorted(natural, natural + others);
        // Ascending order settles the narrow columns first; what they leave unused raises the
        // share of those still to come.
        std::sort(sorted.begin(), sorted.end());
        int fixed = 0;
        cap = minColumn;
        for (int i = 0; i < others; ++i) {
            int left = others - i;
            // The division rounds down, so the capped columns may miss the room by a few pixels,
            // which the last column then gets.
            int t = (room - fixed) / left;
            if (t <= sorted[i]) {
                // A very narrow list can make t small or even negative; minColumn then holds, and
                // the columns together may exceed the width.
                cap = std::max(t, minColumn);
                break;
            }
            fixed += sorted[i];
        }
    }
    int used = 0;
    for (int i = 0; i < others; ++i) {
        // A column whose text needs less than minColumn keeps its natural width: 50 stays 50 with
        // a minimum of 60.
        out[i] = std::min(natural[i], std::max(cap, minColumn));
        used += out[i];
    }
    out[others] = std::max(width - used, minLast);
}

// --- The list view ---

namespace {

int textWidth(HDC dc, const std::string& text) {
    // Starts at zero, so a failed measurement counts as width 0.
    SIZE size = {};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

int listWidth(HWND list) {
    RECT client = {};
    // The client area leaves out a vertical scroll bar, so the columns are not laid out beneath
    // one.
    GetClientRect(list, &client);
    return client.right - client.left;
}

// Reads each header item's format and changes just the two arrow bits, so alignment and other
// flags survive. A sortColumn of -1 matches no column and clears the arrows.
void showSortMark(HWND list, int sortColumn, bool descending) {
    HWND header = ListView_GetHeader(list);
    for (int column = 0; column < kCheckColumnCount && header != nullptr; ++column) {
        HDITEMA item = {};
        item.mask = HDI_FORMAT;
        SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (column == sortColumn)
            item.fmt |= descending ? HDF_SORTDOWN : HDF_SORTUP;
        SendMessageA(header, HDM_SETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
    }
}

// Fills view->natural for layoutCheckColumns. The title counts as well as the cells, so an empty
// list still gets columns wide enough for their titles. Rows are taken in display order up to
// kMeasuredRows.
void measureColumns(HWND list, CheckListView* view) {
    HDC dc = GetDC(list);
    if (dc == nullptr)
        return;
    // A device context from GetDC starts with a default font, so the list's own must be selected
    // for the widths to match what is drawn.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(list, WM_GETFONT, 0, 0)));
    std::string cell;
    size_t rows = std::min(view->order.size(), static_cast<size_t>(kMeasuredRows));
    for (int column = 0; column < kCheckColumnCount; ++column) {
        int width = textWidth(dc, kCheckColumnTitles[column]);
        for (size_t i = 0; i < rows; ++i) {
            checkCellText(view->check, view->order[i], column, &cell);
            width = std::max(width, textWidth(dc, cell));
        }
        view->natural[column] = width + kColumnPadding;
    }
    SelectObject(dc, old);
    ReleaseDC(list, dc);
}

// An empty text leaves the clipboard as it was, so Ctrl+C without a selection does not wipe it.
void copyToClipboard(HWND owner, const std::string& text) {
    if (text.empty() || !OpenClipboard(owner))
        return;
    EmptyClipboard();
    // The clipboard takes moveable memory, and CF_TEXT needs the terminating zero, hence the extra
    // byte.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    char* bytes = memory != nullptr ? static_cast<char*>(GlobalLock(memory)) : nullptr;
    if (bytes != nullptr) {
        memcpy(bytes, text.c_str(), text.size() + 1);
        GlobalUnlock(memory);
        // The clipboard owns the memory once it has taken it.
        if (SetClipboardData(CF_TEXT, memory) == nullptr)
            GlobalFree(memory);
    } else if (memory != nullptr) {
        GlobalFree(memory);
    }
    CloseClipboard();
}

bool ctrlDown() {
    // The high bit tells whether the key is down; the low bit is its toggle state.
    return (GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

// size counts the terminator, so a longer text is cut: "Advice" with size 5 becomes "Advi".
void fillText(const std::string& text, char* out, int size) {
    if (out == nullptr || size <= 0)
        return;
    size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    memcpy(out, text.data(), length);
    out[length] = '\0';
}

void fillText(const std::string& text, wchar_t* out, int size) {
    if (out == nullptr || size <= 0)
        return;
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out, size - 1);
    out[length > 0 ? length : 0] = L'\0';
}

}  // namespace

HWND createCheckList(HWND parent, int x, int y, int width, int height, HINSTANCE instance) {
    // The parent must pass this control's notifications to onCheckListNotify or the cells stay
    // blank, as the control stores no texts.
    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
                                x, y, width, height, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_CHECK_LIST)), instance, nullptr);
    if (list == nullptr)
        return nullptr;
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP,
                 LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    useMessageFont(list);
    for (int i = 0; i < kCheckColumnCount; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<char*>(kCheckColumnTitles[i]);
        // Provisional; layoutCheckColumns sets the real width.
        column.cx = 100;
        // Equal to the CheckColumn value, which lets the notifications use the subitem number as a
        // column directly.
        column.iSubItem = i;
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    return list;
}

// The count goes first, because a vertical scroll bar narrows the width to be shared out.
// Measuring comes before the layout, which reads view->natural.
void showCheckRows(HWND list, CheckListView* view) {
    SendMessageA(list, LVM_SETITEMCOUNT, view->order.size(), 0);
    showSortMark(list, view->sortColumn, view->descending);
    measureColumns(list, view);
    layoutCheckColumns(list, view);
}

// Works from the widths last measured, so a resize needs no new measuring of texts.
void layoutCheckColumns(HWND list, const CheckListView* view) {
    int widths[kCheckColumnCount];
    fitColumnWidths(view->natural, kCheckColumnCount, listWidth(list), kMinLastColumn, kMinColumn, widths);
    for (int column = 0; column < kCheckColumnCount; ++column)
        SendMessageA(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(widths[column], 0));
}

std::vector<int> selectedPositions(HWND list) {
    std::vector<int> positions;
    // The search begins after the given item, so -1 starts at the first row and the positions come
    // out ascending.
    int position = -1;
    while ((position = static_cast<int>(
                SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(position), LVNI_SELECTED))) >= 0) {
        if (!positions.empty() && position <= positions.back())
            break;  // a list view that wraps around
        positions.push_back(position);
    }
    return positions;
}

void sortCheckListBy(HWND list, CheckListView* view, int column) {
    if (column < 0 || column >= kCheckColumnCount || view->check == nullptr)
        return;
    // A newly clicked column starts ascending; further clicks on it alternate the direction.
    bool descending = view->sortColumn == column && !view->descending;
    sortCheckRows(view, column, descending);
    showSortMark(list, column, descending);
    // The rows have moved under the selection: it would name others now.
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    // The row count is unchanged, so the control has to be told to fetch and draw the texts again.
    InvalidateRect(list, nullptr, TRUE);
}

void copySelectedRows(HWND list, const CheckListView* view) {
    copyToClipboard(GetParent(list), checkRowsText(view, selectedPositions(list)));
}

void selectAllRows(HWND list) {
    ListView_SetItemState(list, -1, LVIS_SELECTED, LVIS_SELECTED);
}

// Keys and codes not answered here return false, so the caller can process them. A text request
// for an invalid position still returns true, with the control's buffer untouched.
bool onCheckListNotify(HWND list, CheckListView* view, const NMHDR* header, LRESULT* result) {
    *result = 0;
    switch (header->code) {
    case LVN_GETDISPINFOA:
    case LVN_GETDISPINFOW: {
        // Both forms have the item where the A form has it; only the text differs.
        NMLVDISPINFOA* info = reinterpret_cast<NMLVDISPINFOA*>(const_cast<NMHDR*>(header));
        int position = info->item.iItem;
        if ((info->item.mask & LVIF_TEXT) == 0 || position < 0 ||
            static_cast<size_t>(position) >= view->order.size())
            return true;
        checkCellText(view->check, view->order[position], info->item.iSubItem, &view->cell);
        if (header->code == LVN_GETDISPINFOA)
            fillText(view->cell, info->item.pszText, info->item.cchTextMax);
        else
            fillText(view->cell, reinterpret_cast<NMLVDISPINFOW*>(info)->item.pszText, info->item.cchTextMax);
        return true;
    }
    case LVN_GETINFOTIPA:
    case LVN_GETINFOTIPW: {
        NMLVGETINFOTIPA* tip = reinterpret_cast<NMLVGETINFOTIPA*>(const_cast<NMHDR*>(header));
        if (tip->iItem < 0 || static_cast<size_t>(tip->iItem) >= view->order.size())
            return true;
        // The tip is the row's path, whichever column the pointer is over.
        checkCellText(view->check, view->order[tip->iItem], kColumnPath, &view->cell);
        if (header->code == LVN_GETINFOTIPA)
            fillText(view->cell, tip->pszText, tip->cchTextMax);
        else
            fillText(view->cell, reinterpret_cast<NMLVGETINFOTIPW*>(tip)->pszText, tip->cchTextMax);
        return true;
    }
    case LVN_COLUMNCLICK:
        // A column click carries the column in iSubItem; iItem is not a row here.
        sortCheckListBy(list, view, reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem);
        return true;
    case LVN_KEYDOWN: {
        WORD key = reinterpret_cast<const NMLVKEYDOWN*>(header)->wVKey;
        // Virtual key codes of letters equal their uppercase ASCII codes.
        if (key == 'A' && ctrlDown()) {
            selectAllRows(list);
            return true;
        }
        if (key == 'C' && ctrlDown()) {
            copySelectedRows(list, view);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}
