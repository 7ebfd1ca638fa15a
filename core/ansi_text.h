// The one conversion of bridge text (UTF-16) into the 8-bit text of labels,
// reports and the log, and the one way to cut such text.
#pragma once

#include <stddef.h>
#include <wchar.h>

#include <string>

// Converts at most `maxUnits` UTF-16 units of `text`, stopping early at a
// zero unit, into the ANSI code page. Characters the code page lacks, and
// unpaired surrogates, become "?" (in code page 65001 the replacement
// character U+FFFD); nothing after them is lost. The result is cut to
// `outSize` - 1 bytes at a whole character and always terminated when
// `outSize` > 0. A null `text` gives an empty string. Returns the length of
// the result in bytes.
size_t wideToAnsi(const wchar_t* text, size_t maxUnits, char* out, size_t outSize);

// The same into code page `codePage` (wideToAnsi passes GetACP()).
size_t wideToCodePage(const wchar_t* text, size_t maxUnits, unsigned codePage, char* out, size_t outSize);

// Length of the longest prefix of the `length` bytes of `text` (text of code
// page `codePage` that starts at a character) that holds at most `limit`
// bytes and ends at a whole character: no lead byte of a double-byte code
// page without its trail byte, no part of a UTF-8 sequence in code page
// 65001.
size_t wholeCharacterPrefix(const char* text, size_t length, size_t limit, unsigned codePage);

// Appends the terminated ANSI text `text` to the terminated string of
// `length` bytes in `buffer` (`size` bytes in all), as far as whole
// characters fit; returns the new length.
size_t appendAnsiText(char* buffer, size_t size, size_t length, const char* text);

// The same for text of code page `codePage` (appendAnsiText passes GetACP()).
size_t appendCodePageText(char* buffer, size_t size, size_t length, const char* text, unsigned codePage);

// UTF-8 of at most `maxUnits` UTF-16 units of `text`, stopping early at a
// zero unit: nothing at or past `maxUnits` is read, so a fixed bridge buffer
// that lacks its terminator is safe. A surrogate without its partner (also a
// high one whose low one would lie at `maxUnits` or beyond) becomes U+FFFD,
// so the result is always well-formed UTF-8. A null `text` gives "".
std::string wideToUtf8(const wchar_t* text, size_t maxUnits);
// The same for the whole of `text`, up to a zero unit in it.
std::string wideToUtf8(const std::wstring& text);
