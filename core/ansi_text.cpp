#include "ansi_text.h"

#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <vector>

namespace {

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

size_t wholeCharacterPrefix(const char* text, size_t length, size_t limit, unsigned codePage) {
    if (length <= limit)
        return length;
    if (codePage == CP_UTF8) {
        // Back from the first byte left out to the start of its sequence:
        // the bytes from there on belong to the character that does not fit.
        // A sequence is at most 4 bytes; more continuation bytes in a row
        // are no UTF-8, and any cut is as good as another there.
        size_t cut = limit;
        for (int back = 0; back < 4 && cut > 0 && isContinuationByte(text[cut]); ++back)
            --cut;
        return isContinuationByte(text[cut]) ? limit : cut;
    }
    // A trail byte of a double-byte code page can look like a lead byte, so
    // characters are counted from the start.
    size_t i = 0;
    while (i < limit) {
        size_t step = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[i])) ? 2 : 1;
        if (i + step > limit)
            break;
        i += step;
    }
    return i;
}

size_t appendCodePageText(char* buffer, size_t size, size_t length, const char* text, unsigned codePage) {
    if (buffer == nullptr || size == 0 || length >= size)
        return length;
    size_t room = size - 1 - length;
    size_t add = wholeCharacterPrefix(text, strlen(text), room, codePage);
    memcpy(buffer + length, text, add);
    buffer[length + add] = '\0';
    return length + add;
}

size_t appendAnsiText(char* buffer, size_t size, size_t length, const char* text) {
    return appendCodePageText(buffer, size, length, text, GetACP());
}

size_t wideToAnsi(const wchar_t* text, size_t maxUnits, char* out, size_t outSize) {
    return wideToCodePage(text, maxUnits, GetACP(), out, outSize);
}

size_t wideToCodePage(const wchar_t* text, size_t maxUnits, unsigned codePage, char* out, size_t outSize) {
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

// Encoded here rather than by WideCharToMultiByte: no call, no count pass,
// and the surrogate rule is ours rather than the code page's.
std::string wideToUtf8(const wchar_t* text, size_t maxUnits) {
    std::string out;
    if (text == nullptr)
        return out;
    size_t units = 0;
    while (units < maxUnits && text[units] != L'\0')
        ++units;
    out.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = static_cast<uint16_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string wideToUtf8(const std::wstring& text) {
    return wideToUtf8(text.data(), text.size());
}
