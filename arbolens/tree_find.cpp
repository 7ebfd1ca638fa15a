#include "tree_find.h"

#include <commdlg.h>
#include <string.h>

#include "inspector_state.h"
#include "tree_items.h"

namespace {

const int kFindTextSize = 256;

// The dialog's record lives as long as the dialog does: FindTextA keeps a
// pointer to it.
struct FindState {
    FINDREPLACEA request;
    char text[kFindTextSize];
    HWND dialog;
    UINT message;
    std::string lastText;   // the last search, for Find Next
    bool lastMatchCase;
};

FindState gFind = {};

unsigned char sameByte(unsigned char c) {
    return c;
}

void ensureMessage() {
    if (gFind.message == 0)
        gFind.message = RegisterWindowMessageA(FINDMSGSTRINGA);
}

void search(HWND mainWindow, const std::string& text, bool down, bool matchCase) {
    HWND treeView = gInspector.treeView;
    // Not in a tree that a walk is still building.
    if (treeView == nullptr || inspectorBusy())
        return;
    gFind.lastText = text;
    gFind.lastMatchCase = matchCase;
    std::vector<TreeLine> lines;
    readTreeLines(treeView, &lines);
    std::vector<std::string> labels;
    labels.reserve(lines.size());
    int from = -1;
    HTREEITEM selected = reinterpret_cast<HTREEITEM>(SendMessageA(treeView, TVM_GETNEXTITEM, TVGN_CARET, 0));
    for (size_t i = 0; i < lines.size(); ++i) {
        labels.push_back(lines[i].label);
        if (lines[i].item == selected)
            from = static_cast<int>(i);
    }
    int found = findLabel(labels, from, text, down, matchCase ? sameByte : foldAnsiCase);
    if (found >= 0) {
        HTREEITEM item = lines[static_cast<size_t>(found)].item;
        SendMessageA(treeView, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        SendMessageA(treeView, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
        return;
    }
    std::string message = "\"" + text + "\" not found.";
    HWND owner = gFind.dialog != nullptr ? gFind.dialog : mainWindow;
    MessageBoxA(owner, message.c_str(), "arbolens", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

unsigned char foldAnsiCase(unsigned char c) {
    char one[2] = {static_cast<char>(c), '\0'};
    CharLowerBuffA(one, 1);
    return static_cast<unsigned char>(one[0]);
}

bool labelContains(const std::string& label, const std::string& text, CaseFold fold) {
    if (text.size() > label.size())
        return false;
    for (size_t start = 0; start + text.size() <= label.size(); ++start) {
        size_t i = 0;
        while (i < text.size() && fold(static_cast<unsigned char>(label[start + i])) ==
                                      fold(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == text.size())
            return true;
    }
    return false;
}

int findLabel(const std::vector<std::string>& labels, int from, const std::string& text, bool down, CaseFold fold) {
    int count = static_cast<int>(labels.size());
    if (from < -1 || from >= count)
        from = -1;
    if (down) {
        for (int i = from + 1; i < count; ++i) {
            if (labelContains(labels[static_cast<size_t>(i)], text, fold))
                return i;
        }
        return -1;
    }
    for (int i = (from < 0 ? count : from) - 1; i >= 0; --i) {
        if (labelContains(labels[static_cast<size_t>(i)], text, fold))
            return i;
    }
    return -1;
}

UINT findMessage() {
    return gFind.message;
}

void onFind(HWND mainWindow) {
    ensureMessage();
    if (gFind.dialog != nullptr) {
        SetActiveWindow(gFind.dialog);
        return;
    }
    FINDREPLACEA* request = &gFind.request;
    memset(request, 0, sizeof *request);
    request->lStructSize = sizeof *request;
    request->hwndOwner = mainWindow;
    request->Flags = FR_DOWN | FR_HIDEWHOLEWORD | (gFind.lastMatchCase ? FR_MATCHCASE : 0);
    snprintf(gFind.text, sizeof gFind.text, "%s", gFind.lastText.c_str());
    request->lpstrFindWhat = gFind.text;
    request->wFindWhatLen = sizeof gFind.text;
    gFind.dialog = FindTextA(request);
}

void onFindNext(HWND mainWindow) {
    if (gFind.lastText.empty()) {
        onFind(mainWindow);
        return;
    }
    search(mainWindow, gFind.lastText, true, gFind.lastMatchCase);
}

void onFindDialogMessage(HWND mainWindow, LPARAM lParam) {
    const FINDREPLACEA* request = reinterpret_cast<const FINDREPLACEA*>(lParam);
    if (request == nullptr)
        return;
    if (request->Flags & FR_DIALOGTERM) {
        gFind.dialog = nullptr;
        return;
    }
    if (request->Flags & FR_FINDNEXT) {
        std::string text(request->lpstrFindWhat, strnlen(request->lpstrFindWhat, kFindTextSize));
        search(mainWindow, text, (request->Flags & FR_DOWN) != 0, (request->Flags & FR_MATCHCASE) != 0);
    }
}

bool isFindDialogMessage(MSG* message) {
    return gFind.dialog != nullptr && IsDialogMessageA(gFind.dialog, message) != 0;
}
