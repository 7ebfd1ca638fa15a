// The one conversion of bridge text (UTF-16) into the 8-bit text of labels,
// reports and the log.
#pragma once

#include <stddef.h>
#include <wchar.h>

// Converts at most `maxUnits` UTF-16 units of `text`, stopping early at a
// zero unit, into the ANSI code page. Characters the code page lacks become
// "?"; nothing after them is lost. The result is cut to `outSize` - 1 bytes
// (never inside a double-byte character) and always terminated when
// `outSize` > 0. A null `text` gives an empty string. Returns the length of
// the result in bytes.
size_t wideToAnsi(const wchar_t* text, size_t maxUnits, char* out, size_t outSize);
