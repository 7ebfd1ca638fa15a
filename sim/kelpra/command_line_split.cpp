/*
 * Splits a command line in one forward pass: a read position moves through the input while a write
 * position, passed by address to both helpers, packs the zero-terminated texts end to end. The
 * size check before the first write is the only bounds check.
 */
#include "command_line_split.h"

#include <string.h>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Quotes group blanks into the name; nothing is escaped, since a program path
// cannot hold a quote.
const char* splitProgramName(const char* p, char** out) {
    bool inQuotes = false;
    while (*p != '\0' && (inQuotes || !isBlank(*p))) {
        if (*p == '"')
            inQuotes = !inQuotes;
        else
            *(*out)++ = *p;
        p++;
    }
    *(*out)++ = '\0';
    return p;
}

const char* splitArgument(const char* p, char** out) {
    bool inQuotes = false;
    for (;;) {
        size_t backslashes = 0;
        while (*p == '\\') {
            backslashes++;
            p++;
        }
        if (*p == '"') {
            for (size_t i = 0; i < backslashes / 2; i++)
                *(*out)++ = '\\';
            // Three backslashes and a quote leave one backslash and a literal quote, without
            // opening or closing a quoted part.
            if (backslashes % 2 == 1) {
                *(*out)++ = '"';
                p++;
            } else if (inQuotes && p[1] == '"') {
                *(*out)++ = '"';
                p += 2;
            } else {
                inQuotes = !inQuotes;
                p++;
            }
            continue;
        }
        // No quote follows this run, so all of it is kept, even at the end of the line.
        for (size_t i = 0; i < backslashes; i++)
            *(*out)++ = '\\';
        if (*p == '\0' || (!inQuotes && isBlank(*p)))
            break;
        *(*out)++ = *p++;
    }
    *(*out)++ = '\0';
    return p;
}

}  // namespace

size_t splitBufferSize(const char* line) {
    return 2 * strlen(line) + 2;
}

int splitCommandLine(const char* line, char* texts, size_t textsSize) {
    if (textsSize < splitBufferSize(line))
        return -1;
    if (*line == '\0')
        return 0;
    char* out = texts;
    const char* p = splitProgramName(line, &out);
    int count = 1;
    for (;;) {
        // Trailing blanks add no argument, while a lone pair of quotes adds an empty one.
        while (isBlank(*p))
            p++;
        if (*p == '\0')
            break;
        p = splitArgument(p, &out);
        count++;
    }
    return count;
}
