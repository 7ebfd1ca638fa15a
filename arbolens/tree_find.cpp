/*
 * Runs a text search over the tree's item list and selects the hit in the tree view. A search
 * starts from a message of the modeless dialog or from Find Next, and both end in search(), which
 * tries the text as a locator when it looks like one and otherwise scans the labels from the
 * selected item with a FindPattern. gFind carries the last text, the open dialog and one postponed
 * request between these calls. onFind registers the dialog's message, so findMessage is 0 until it
 * has run.
 */
#include "tree_find.h"

#include <commdlg.h>
#include <stdio.h>
#include <string.h>

#include <string_view>
#include <utility>

#include "copy_locator.h"
#include "inspector_state.h"
#include "inspector_tree.h"
#include "resource.h"
#include "tree_items.h"

namespace {

// Bytes, terminator included: the dialog can hand over at most 255 bytes of text.
const int kFindTextSize = 256;

// A search the dialog asked for.
struct FindRequest {
    std::string text;
    bool down;
    bool matchCase;
};

// The dialog's record lives as long as the dialog does: FindTextA keeps a
// pointer to it.
struct FindState {
    FINDREPLACEA request;
    char text[kFindTextSize];
    // Null while no dialog is open; this decides between making one and activating the one there.
    HWND dialog;
    UINT message;
    std::string lastText;   // the last search, for Find Next
    bool lastMatchCase;
    bool hasPending;        // a dialog search put off while the inspector was busy
    FindRequest pending;    // the latest of them
};

FindState gFind = {};

void ensureMessage() {
    if (gFind.message == 0)
        gFind.message = RegisterWindowMessageA(FINDMSGSTRINGA);
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAsciiText(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // Plain char may be signed: without the cast a byte such as 0xE9 would be negative and
        // pass as ASCII.
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

// Bytes of ASCII text: each byte is a character in every ANSI code page.
bool asciiContains(const char* label, size_t length, const std::string& text, bool matchCase) {
    std::string_view haystack(label, length);
    if (matchCase)
        return haystack.find(text) != std::string_view::npos;
    // Only the label is folded here, so `text` must already be in lower case. With an 11-byte
    // label and a 2-byte text, the starts tried are 0 to 9.
    if (text.size() > length)
        return false;
    for (size_t start = 0; start + text.size() <= length; ++start) {
        size_t i = 0;
        while (i < text.size() && asciiLower(label[start + i]) == text[i])
            ++i;
        if (i == text.size())
            return true;
    }
    return false;
}

void toWide(const char* text, size_t length, unsigned codePage, std::wstring* out) {
    out->resize(length);
    // One unit per input byte is room enough, since a double-byte character becomes a single unit;
    // the second resize cuts the rest. Empty input skips the call, which rejects a length of 0,
    // and a failed conversion leaves `out` empty.
    int units = length == 0 ? 0
                            : MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), &(*out)[0],
                                                  static_cast<int>(length));
    out->resize(units > 0 ? static_cast<size_t>(units) : 0);
}

// Lower case per UTF-16 unit, in place: the length stays.
void foldWide(std::wstring* text) {
    if (!text->empty())
        CharLowerBuffW(&(*text)[0], static_cast<DWORD>(text->size()));
}

void search(HWND mainWindow, const std::string& text, bool down, bool matchCase) {
    HWND treeView = gInspector.treeView;
    if (treeView == nullptr)
        return;
    gFind.lastText = text;
    gFind.lastMatchCase = matchCase;
    FindPattern pattern;
    makeFindPattern(text.data(), text.size(), matchCase, GetACP(), &pattern);
    const TreeItems* items = shownTreeItems();
    HTREEITEM selected = reinterpret_cast<HTREEITEM>(SendMessageA(treeView, TVM_GETNEXTITEM, TVGN_CARET, 0));
    // A pasted locator selects the one component it names; any other text
    // (or a locator that names none) is looked for in the labels.
    int found = -1;
    // The locator lookup takes UTF-8 while the dialog gives ANSI, so the text goes through UTF-16,
    // each conversion asking for its size first.
    if (text.find('/') != std::string::npos && text.find(':') != std::string::npos) {
        int units = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring wide(static_cast<size_t>(units > 0 ? units : 0), L'\0');
        if (units > 0)
            MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], units);
        int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                        nullptr);
        std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
        if (bytes > 0)
            WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], bytes, nullptr,
                                nullptr);
        beginBusy();
        found = findLocatorItem(utf8);
        endBusy();
        // The index in `found` is used on this list, so the list is fetched again after the lookup
        // rather than kept from before it.
        items = shownTreeItems();
    }
    // The selected item itself is not tested, so repeating a search moves on from the last hit.
    // With nothing selected treeItemIndex gives -1, and the whole list is searched.
    if (found < 0)
        found = findTreeItem(items, treeItemIndex(items, selected), down, &pattern);
    if (found >= 0) {
        HTREEITEM item = items->items[static_cast<size_t>(found)].item;
        SendMessageA(treeView, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        SendMessageA(treeView, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
        return;
    }
    std::string message = "\"" + text + "\" not found.";
    // Owned by the dialog when it is open, so that the message box appears above it and blocks it.
    HWND owner = gFind.dialog != nullptr ? gFind.dialog : mainWindow;
    MessageBoxA(owner, message.c_str(), "arbolens", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

void makeFindPattern(const char* text, size_t length, bool matchCase, unsigned codePage, FindPattern* pattern) {
    pattern->matchCase = matchCase;
    pattern->codePage = codePage;
    toWide(text, length, codePage, &pattern->text);
    if (!matchCase)
        foldWide(&pattern->text);
    pattern->isAscii = isAsciiText(text, length);
    pattern->ascii.clear();
    if (pattern->isAscii) {
        for (size_t i = 0; i < length; ++i)
            pattern->ascii += matchCase ? text[i] : asciiLower(text[i]);
    }
}

bool labelMatches(const FindPattern* pattern, const char* label, size_t length, std::wstring* scratch) {
    if (pattern->text.empty())
        return true;
    // Both sides must be ASCII for the byte comparison. In code page 932 the bytes 83 5C are one
    // character, and a search for a backslash (5C) would wrongly hit its second byte; such a label
    // goes through UTF-16 instead.
    if (pattern->isAscii && isAsciiText(label, length))
        return asciiContains(label, length, pattern->ascii, pattern->matchCase);
    toWide(label, length, pattern->codePage, scratch);
    if (!pattern->matchCase)
        foldWide(scratch);
    return scratch->find(pattern->text) != std::wstring::npos;
}

int findTreeItem(const TreeItems* items, int from, bool down, const FindPattern* pattern) {
    int count = static_cast<int>(treeItemCount(items));
    if (from < -1 || from >= count)
        from = -1;
    std::wstring scratch;
    size_t length = 0;
    if (down) {
        for (int i = from + 1; i < count; ++i) {
            const char* label = treeItemLabel(items, static_cast<size_t>(i), &length);
            if (labelMatches(pattern, label, length, &scratch))
                return i;
        }
        return -1;
    }
    // With 5 items and `from` 2, going up tests 1 and 0, going down 3 and 4. A `from` of 7 was
    // turned into -1 above, so going up then starts at item 4.
    for (int i = (from < 0 ? count : from) - 1; i >= 0; --i) {
        const char* label = treeItemLabel(items, static_cast<size_t>(i), &length);
        if (labelMatches(pattern, label, length, &scratch))
            return i;
    }
    return -1;
}

UINT findMessage() {
    return gFind.message;
}

void onFind(HWND mainWindow) {
    ensureMessage();
    // An open dialog still uses gFind.request, so the record is cleared and refilled only when
    // there is none.
    if (gFind.dialog != nullptr) {
        SetActiveWindow(gFind.dialog);
        return;
    }
    FINDREPLACEA* request = &gFind.request;
    memset(request, 0, sizeof *request);
    request->lStructSize = sizeof *request;
    request->hwndOwner = mainWindow;
    request->Flags = FR_DOWN | FR_HIDEWHOLEWORD | (gFind.lastMatchCase ? FR_MATCHCASE : 0);
    // Starts the dialog with the last search, cut to 255 bytes if it was longer.
    snprintf(gFind.text, sizeof gFind.text, "%s", gFind.lastText.c_str());
    request->lpstrFindWhat = gFind.text;
    request->wFindWhatLen = sizeof gFind.text;
    // Returns at once with the dialog's window, and the searches arrive later as messages. On
    // failure the handle is null, so the next Find tries again.
    gFind.dialog = FindTextA(request);
}

void onFindNext(HWND mainWindow) {
    if (gFind.lastText.empty()) {
        onFind(mainWindow);
        return;
    }
    search(mainWindow, gFind.lastText, true, gFind.lastMatchCase);
}

void onFindFromDialog(HWND mainWindow) {
    if (!gFind.hasPending)
        return;
    // Cleared before the search, so a request runs once; a second deferred command finds nothing
    // pending and returns.
    gFind.hasPending = false;
    FindRequest request = std::move(gFind.pending);
    search(mainWindow, request.text, request.down, request.matchCase);
}

void onFindDialogMessage(HWND mainWindow, LPARAM lParam) {
    const FINDREPLACEA* request = reinterpret_cast<const FINDREPLACEA*>(lParam);
    if (request == nullptr)
        return;
    if (request->Flags & FR_DIALOGTERM) {
        // The window is going away: from here isFindDialogMessage must not pass its handle on, and
        // the next Find makes a new dialog.
        gFind.dialog = nullptr;
        return;
    }
    if ((request->Flags & FR_FINDNEXT) == 0)
        return;
    // Copied out of the dialog's buffer, because the user can edit that text before a postponed
    // search runs.
    FindRequest asked = {std::string(request->lpstrFindWhat, strnlen(request->lpstrFindWhat, kFindTextSize)),
                         (request->Flags & FR_DOWN) != 0, (request->Flags & FR_MATCHCASE) != 0};
    // Not in a tree that a walk is still building: the latest request waits
    // and runs once the job is over, like a command.
    if (inspectorBusy()) {
        gFind.pending = asked;
        gFind.hasPending = true;
        deferCommand(IDM_FIND_FROM_DIALOG);
        return;
    }
    search(mainWindow, asked.text, asked.down, asked.matchCase);
}

bool isFindDialogMessage(MSG* message) {
    return gFind.dialog != nullptr && IsDialogMessageA(gFind.dialog, message) != 0;
}
