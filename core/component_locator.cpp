/*
 * Writes and reads locator text, and hashes role and name pairs. The append functions escape and
 * join pieces onto the caller's string, while parseLocator reverses this in two passes: it first
 * cuts the text at unescaped slashes, then takes each piece apart and unescapes it last.
 * siblingKey is independent of that path and works on UTF-16 input, not on locator text.
 */
#include "component_locator.h"

#include <stdio.h>

void appendLocatorText(std::string* out, const char* text, size_t length) {
    // Going byte by byte is fine for UTF-8: bytes of a multi-byte character are all 0x80 or above,
    // so none can equal one of the three escaped characters.
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '/' || c == '[' || c == '\\')
            *out += '\\';
        *out += c;
    }
}

void appendLocatorStep(std::string* out, const std::string& role, const std::string& name, int ordinal,
                       int sameSiblings) {
    *out += '/';
    appendLocatorText(out, role.data(), role.size());
    *out += ':';
    appendLocatorText(out, name.data(), name.size());
    if (sameSiblings > 1) {
        char number[24];
        snprintf(number, sizeof number, "[%d]", ordinal);
        *out += number;
    }
}

namespace {

// Splits at unescaped "/" into raw pieces, escapes kept.
int splitSteps(const std::string& text, std::vector<std::string>* pieces) {
    std::string piece;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            if (i + 1 >= text.size())
                return -1;
            // The backslash stays in the piece because parseStep must still tell an escaped "["
            // from one that opens an ordinal.
            piece += c;
            piece += text[++i];
        } else if (c == '/') {
            pieces->push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    // Pushed even when empty, so there is at least one piece and parseLocator can read pieces[0].
    // A trailing "/" thus yields an empty step, which parseStep rejects for lack of a ":".
    pieces->push_back(piece);
    return 0;
}

std::string unescaped(const std::string& piece, size_t begin, size_t end) {
    std::string text;
    for (size_t i = begin; i < end; ++i) {
        if (piece[i] == '\\' && i + 1 < end)
            ++i;
        text += piece[i];
    }
    return text;
}

int parseStep(const std::string& piece, LocatorStep* step) {
    // The role ends at the first unescaped ":"; a "[" in a name is always
    // escaped, so an unescaped one starts the ordinal.
    size_t colon = std::string::npos;
    size_t open = std::string::npos;
    for (size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == '\\')
            ++i;
        else if (piece[i] == ':' && colon == std::string::npos)
            colon = i;
        else if (piece[i] == '[' && colon != std::string::npos)
            open = i;
    }
    if (colon == std::string::npos)
        return -1;
    step->role = unescaped(piece, 0, colon);
    step->ordinal = 0;
    size_t end = piece.size();
    if (open != std::string::npos) {
        // For "a:b[2]", end is 6 and open is 3, so digits is 1. The limit of nine digits keeps the
        // value at or below 999999999, which fits an int.
        size_t digits = end - 1 - (open + 1);
        if (piece[end - 1] != ']' || digits == 0 || digits > 9)
            return -1;
        int ordinal = 0;
        for (size_t i = open + 1; i < end - 1; ++i) {
            if (piece[i] < '0' || piece[i] > '9')
                return -1;
            ordinal = ordinal * 10 + (piece[i] - '0');
        }
        // Zero is refused because ordinal 0 already means that the step has none.
        if (ordinal < 1)
            return -1;
        step->ordinal = ordinal;
        end = open;
    }
    step->name = unescaped(piece, colon + 1, end);
    return 0;
}

}  // namespace

int parseLocator(const std::string& text, ParsedLocator* parsed) {
    // After a failure the title and the steps before the bad one may remain here, so use the
    // result only when 0 is returned.
    parsed->title.clear();
    parsed->steps.clear();
    std::vector<std::string> pieces;
    if (splitSteps(text, &pieces) != 0)
        return -1;
    parsed->title = unescaped(pieces[0], 0, pieces[0].size());
    for (size_t i = 1; i < pieces.size(); ++i) {
        LocatorStep step;
        if (parseStep(pieces[i], &step) != 0)
            return -1;
        parsed->steps.push_back(step);
    }
    return 0;
}

namespace {

const uint64_t kFnvOffset = 14695981039346656037ull;
const uint64_t kFnvPrime = 1099511628211ull;

uint64_t hashUnits(uint64_t hash, const wchar_t* text, size_t capacity) {
    // The capacity is tested before the unit is read, so an array filled without a terminator is
    // not overrun.
    for (size_t i = 0; i < capacity && text[i] != L'\0'; ++i) {
        uint16_t unit = static_cast<uint16_t>(text[i]);
        hash = (hash ^ (unit & 0xFF)) * kFnvPrime;
        hash = (hash ^ (unit >> 8)) * kFnvPrime;
    }
    return hash;
}

}  // namespace

uint64_t siblingKey(const wchar_t* role, size_t roleCapacity, const wchar_t* name, size_t nameCapacity) {
    uint64_t hash = hashUnits(kFnvOffset, role, roleCapacity);
    // A separator that no UTF-16 unit pair makes: role "ab" + name "c" and
    // role "a" + name "bc" differ.
    hash = (hash ^ 0x1FF) * kFnvPrime;
    hash = hashUnits(hash, name, nameCapacity);
    // Mixed once more so that nearby texts spread over a table's slots.
    hash ^= hash >> 33;
    // The multiplier is odd and each xor-shift can be undone, so this mixing adds no collisions.
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return hash;
}
