// File > Find... and Find Next: the standard Find dialog over the labels of
// the tree, in display order.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Folds one byte for a search without regard to case; identity for a
// case-sensitive search.
using CaseFold = unsigned char (*)(unsigned char);

// The ANSI code page's own lower case of one byte (accented letters too).
unsigned char foldAnsiCase(unsigned char c);

// True when `label` contains `text` (an empty text is in every label).
bool labelContains(const std::string& label, const std::string& text, CaseFold fold);

// Index of the next label after `from` (down) or before it (up) that
// contains `text`; `from` = -1 starts before the first label going down and
// after the last going up. -1 when there is none: the search does not wrap.
int findLabel(const std::vector<std::string>& labels, int from, const std::string& text, bool down, CaseFold fold);

// The registered FINDMSGSTRING message, 0 before the first Find.
UINT findMessage();

void onFind(HWND mainWindow);
void onFindNext(HWND mainWindow);
// A FINDMSGSTRING message from the dialog.
void onFindDialogMessage(HWND mainWindow, LPARAM lParam);
// Keyboard messages of the modeless dialog; true when it took the message.
bool isFindDialogMessage(MSG* message);
