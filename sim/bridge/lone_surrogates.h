// Unpaired surrogates in fixture text. A real bridge's UTF-16 can hold a lone
// surrogate, but the JSON reader rejects the escape "\ud800" on its own. So a
// fixture's text is rewritten before it is parsed: every \uXXXX escape of a
// surrogate that is not half of a proper pair becomes the UTF-8 of a stand-in
// character, U+10F800 plus the surrogate's offset from U+D800 (the last 2048
// code points of plane 16, private use), and the conversion of parsed text
// to UTF-16 turns those characters back into the lone unit.
#pragma once

#include <stddef.h>

#include <string>

// `json` (`length` bytes) with the lone-surrogate escapes inside its strings
// replaced; everything else, malformed text included, is copied unchanged.
std::string escapeLoneSurrogates(const char* json, size_t length);

// Turns the stand-in characters of `text` back into lone surrogate units.
void restoreLoneSurrogates(std::wstring* text);
