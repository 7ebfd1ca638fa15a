#include "ansi_text.h"

#include <windows.h>

#include <string.h>

#include <vector>

namespace {

// Length of the longest prefix of `bytes` (at most `limit` bytes) that does
// not end inside a multi-byte character of the code page.
size_t wholeCharacterPrefix(const char* bytes, size_t length, size_t limit, UINT codePage) {
    if (length <= limit)
        return length;
    if (codePage == CP_UTF8) {
        size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        return cut;
    }
    size_t i = 0;
    while (i < limit) {
        size_t step = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[i])) ? 2 : 1;
        if (i + step > limit)
            break;
        i += step;
    }
    return i;
}

}  // namespace

size_t wideToAnsi(const wchar_t* text, size_t maxUnits, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0)
        return 0;
    out[0] = '\0';
    if (text == nullptr)
        return 0;
    size_t units = wcsnlen(text, maxUnits);
    if (units == 0)
        return 0;
    if (units > 0x3FFFFFFF)
        units = 0x3FFFFFFF;

    // U+0000..U+007F are the same bytes in every ANSI code page (and in
    // UTF-8): plain ASCII text, most of what the bridge sends, needs no call.
    size_t ascii = 0;
    while (ascii < units && text[ascii] < 0x80)
        ++ascii;
    if (ascii == units) {
        size_t length = units < outSize - 1 ? units : outSize - 1;
        for (size_t i = 0; i < length; ++i)
            out[i] = static_cast<char>(text[i]);
        out[length] = '\0';
        return length;
    }

    UINT codePage = GetACP();
    // The UTF-8 code page takes no default character (and needs none).
    const char* defaultChar = codePage == CP_UTF8 ? nullptr : "?";
    // One pass into the local buffer covers every bridge text but the
    // longest; only those are measured first and converted on the heap.
    char local[4096];
    std::vector<char> heap;
    char* converted = local;
    int needed = WideCharToMultiByte(codePage, 0, text, static_cast<int>(units), local, sizeof local, defaultChar,
                                     nullptr);
    if (needed <= 0) {
        needed = WideCharToMultiByte(codePage, 0, text, static_cast<int>(units), nullptr, 0, defaultChar, nullptr);
        if (needed <= 0)
            return 0;
        heap.resize(needed);
        converted = heap.data();
        WideCharToMultiByte(codePage, 0, text, static_cast<int>(units), converted, needed, defaultChar, nullptr);
    }

    size_t length = wholeCharacterPrefix(converted, static_cast<size_t>(needed), outSize - 1, codePage);
    memcpy(out, converted, length);
    out[length] = '\0';
    return length;
}
