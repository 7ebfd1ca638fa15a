/*
 * Appends text to a JSON document as a quoted string in one pass over its bytes. ASCII goes
 * through a switch of escapes, while a byte from 0x80 up is handed to a UTF-8 check that decides
 * whether a whole sequence is copied or one byte replaced. UTF-16 text is converted first and then
 * takes the same path.
 */
#include "json_text.h"

#include <stdio.h>

#include "ansi_text.h"

namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0.
size_t utf8Sequence(const std::string& text, size_t at) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    // C0 and C1 could only begin overlong forms and 80 to BF only continue a sequence, so they get
    // 0 like F5 and above.
    size_t length = c < 0x80                  ? 1
                    : c >= 0xC2 && c <= 0xDF ? 2
                    : c >= 0xE0 && c <= 0xEF ? 3
                    : c >= 0xF0 && c <= 0xF4 ? 4
                                             : 0;
    // Keeps the loop below inside the string: E2 82 at the very end needs three bytes, has two,
    // and counts as malformed.
    if (length == 0 || at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 0;
    }
    unsigned char next = static_cast<unsigned char>(text[at + 1 < text.size() ? at + 1 : at]);
    // Overlong forms, surrogates and code points above U+10FFFF.
    if ((c == 0xE0 && next < 0xA0) || (c == 0xED && next > 0x9F) || (c == 0xF0 && next < 0x90) ||
        (c == 0xF4 && next > 0x8F))
        return 0;
    return length;
}

}  // namespace

void appendJsonString(std::string* out, const std::string& text) {
    *out += '"';
    for (size_t at = 0; at < text.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            size_t length = utf8Sequence(text, at);
            // Only the one byte is used up, so E2 82 41 gives two replacement characters and then
            // "A".
            if (length == 0) {
                *out += "\xEF\xBF\xBD";
            } else {
                out->append(text, at, length);
                // The loop's own increment makes the last step.
                at += length - 1;
            }
            continue;
        }
        switch (c) {
        case '"':
            *out += "\\\"";
            break;
        case '\\':
            *out += "\\\\";
            break;
        case '\n':
            *out += "\\n";
            break;
        case '\r':
            *out += "\\r";
            break;
        case '\t':
            *out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                snprintf(escaped, sizeof escaped, "\\u%04x", c);
                *out += escaped;
            } else {
                *out += static_cast<char>(c);
            }
        }
    }
    *out += '"';
}

void appendJsonString(std::string* out, const std::wstring& text) {
    appendJsonString(out, wideToUtf8(text));
}
