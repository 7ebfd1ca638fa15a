// File > Find... and Find Next: the standard Find dialog over the labels of
// the tree, in display order. The search reads the inspector's own list of
// items (tree_items.h), never the tree view item by item.
#pragma once

#include <windows.h>

#include <stddef.h>

#include <string>

struct TreeItems;

// What one search looks for. Labels are ANSI text of `codePage`; both sides
// are compared as UTF-16, character by character, so that a byte inside a
// double-byte character never matches, and case is folded per character.
struct FindPattern {
    std::wstring text;   // folded to lower case unless matchCase
    std::string ascii;   // the same, when every character is ASCII: labels of ASCII alone are compared as bytes
    bool isAscii;
    bool matchCase;
    unsigned codePage;
};

// Builds the pattern for `length` bytes of `text` (ANSI of `codePage`).
void makeFindPattern(const char* text, size_t length, bool matchCase, unsigned codePage, FindPattern* pattern);

// True when the `length` bytes of `label` contain the pattern (an empty text
// is in every label). `scratch` holds the converted label; pass the same one
// for a whole search.
bool labelMatches(const FindPattern* pattern, const char* label, size_t length, std::wstring* scratch);

// Index of the next item after `from` (down) or before it (up) whose label
// contains the pattern; `from` = -1 (or any position outside the list)
// starts before the first item going down and after the last going up. -1
// when there is none: the search does not wrap.
int findTreeItem(const TreeItems* items, int from, bool down, const FindPattern* pattern);

// The registered FINDMSGSTRING message, 0 before the first Find.
UINT findMessage();

void onFind(HWND mainWindow);
void onFindNext(HWND mainWindow);
// The dialog's Find Next, put off because the inspector was busy.
void onFindFromDialog(HWND mainWindow);
// A FINDMSGSTRING message from the dialog.
void onFindDialogMessage(HWND mainWindow, LPARAM lParam);
// Keyboard messages of the modeless dialog; true when it took the message.
bool isFindDialogMessage(MSG* message);
