// The one font of arbolens's own text: the desktop's message font, which the
// tree view already uses, so that the information and check windows and the
// status bar read alike.
#pragma once

#include <windows.h>

enum : int {
    kTextMargin = 6,  // pixels between a window's edge and the text in it
};

// The message font, made on first use; the stock GUI font when it cannot be
// made. Owned here until releaseMessageFont.
HFONT messageFont();

// Gives `control` the message font (WM_SETFONT, no redraw).
void useMessageFont(HWND control);

// Once no window uses the font any more (the loop has ended).
void releaseMessageFont();
