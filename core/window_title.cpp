/*
 * Climbs from a window to its root ancestor, then measures and copies that root's title.
 */
#include "window_title.h"

std::wstring topLevelTitle(HWND window) {
    HWND top = GetAncestor(window, GA_ROOT);
    if (top == nullptr)
        top = window;
    int length = GetWindowTextLengthW(top);
    if (length <= 0)
        return L"";
    std::wstring title(static_cast<size_t>(length) + 1, L'\0');
    int copied = GetWindowTextW(top, &title[0], length + 1);
    // Drops the terminator's slot, plus any excess if the title shrank after it was measured.
    title.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return title;
}
