#include "lone_surrogates.h"

namespace {

// The highest surrogate, DFFF, maps to 0x10F800 + 0x7FF = 0x10FFFF, the last code point Unicode
// has, so the base cannot be raised.
const unsigned kStandInBase = 0x10F800;

bool isSurrogate(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

bool isHighSurrogate(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(unsigned unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The unit of the escape "\uXXXX" at `at`, or -1 when there is none.
long escapedUnit(const char* json, size_t length, size_t at) {
    // The length test also covers a start at the very end of the input, which happens when the
    // caller looks for a second escape after the last one.
    if (at + 6 > length || json[at] != '\\' || json[at + 1] != 'u')
        return -1;
    long unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        char c = json[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// Writes the four-byte form only, so the code point must be at least 0x10000. D800 becomes
// U+10F800 and is written as F4 8F A0 80.
void appendUtf8(std::string* out, unsigned codePoint) {
    out->push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out->push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
}

}  // namespace

std::string escapeLoneSurrogates(const char* json, size_t length) {
    std::string out;
    out.reserve(length);
    bool inString = false;
    size_t i = 0;
    while (i < length) {
        char c = json[i];
        if (!inString) {
            inString = c == '"';
            out.push_back(c);
            ++i;
            continue;
        }
        if (c == '"') {
            inString = false;
            out.push_back(c);
            ++i;
            continue;
        }
        if (c != '\\') {
            out.push_back(c);
            ++i;
            continue;
        }
        long unit = escapedUnit(json, length, i);
        if (unit < 0 || !isSurrogate(static_cast<unsigned>(unit))) {
            // Any other escape, "\\" and "\"" included, goes as it is.
            size_t take = i + 1 < length ? 2 : 1;
            // Both bytes go together so that an escaped quote does not end the string and the
            // second backslash of an escaped pair does not start a new escape.
            out.append(json + i, take);
            i += take;
            continue;
        }
        long next = escapedUnit(json, length, i + 6);
        if (isHighSurrogate(static_cast<unsigned>(unit)) && next >= 0 && isLowSurrogate(static_cast<unsigned>(next))) {
            out.append(json + i, 12);
            i += 12;
            continue;
        }
        appendUtf8(&out, kStandInBase + static_cast<unsigned>(unit) - 0xD800);
        i += 6;
    }
    return out;
}

void restoreLoneSurrogates(std::wstring* text) {
    // U+10F800..U+10FFFF are the pairs whose high unit is DBFE or DBFF.
    size_t to = 0;
    for (size_t from = 0; from < text->size(); ++from) {
        wchar_t unit = (*text)[from];
        if ((unit == 0xDBFE || unit == 0xDBFF) && from + 1 < text->size() && isLowSurrogate((*text)[from + 1])) {
            // DBFE DC00 gives offset 0 and so D800; DBFF DFFF gives 0x400 + 0x3FF = 0x7FF and so
            // DFFF. Writing in place works because `to` never gets ahead of `from`.
            unsigned offset = (static_cast<unsigned>(unit) - 0xDBFE) * 0x400 + ((*text)[from + 1] - 0xDC00);
            (*text)[to++] = static_cast<wchar_t>(0xD800 + offset);
            ++from;
            continue;
        }
        (*text)[to++] = unit;
    }
    text->resize(to);
}
