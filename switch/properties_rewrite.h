// The two rewrites of the per-user properties file: text in, text out.
#pragma once

#include <stddef.h>

#include <string>

// Both take the file's bytes as stored and append the bytes to store to `out`.
// Lines are the ones Java reads: a line ends at LF, CR or CR LF, and a line
// whose content ends in an odd number of backslashes goes on in the next one,
// unless it is a comment. A line is managed when its key, as Java parses it,
// is "assistive_technologies" or "screen_magnifier_present"; whatever the
// rewrite does to a managed line it does to every line it spans.
// Kept lines keep their bytes, except that a lone LF becomes CR LF; lines the
// rewrite writes itself end in CR LF.
void rewriteForEnable(const char* text, size_t length, std::string* out);
void rewriteForDisable(const char* text, size_t length, std::string* out);
