/*
 * One lazily made font handle is shared by every control here, so it must outlive them: releasing
 * it clears the handle, and a later request would make the font anew.
 */
#include "ui_font.h"

namespace {

HFONT gFont = nullptr;
bool gFontOwned = false;  // false: the stock object, never deleted

}  // namespace

HFONT messageFont() {
    if (gFont != nullptr)
        return gFont;
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        gFont = CreateFontIndirectA(&metrics.lfMessageFont);
    // Set before the stock fallback below, so only a created font is deleted.
    gFontOwned = gFont != nullptr;
    if (gFont == nullptr)
        gFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    return gFont;
}

void useMessageFont(HWND control) {
    if (control != nullptr)
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(messageFont()), FALSE);
}

void releaseMessageFont() {
    if (gFontOwned)
        DeleteObject(gFont);
    gFont = nullptr;
    gFontOwned = false;
}
