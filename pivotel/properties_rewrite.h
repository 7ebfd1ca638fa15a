// The two rewrites of the per-user properties file: text in, text out.
#pragma once

#include <stddef.h>

// Where a rewrite puts the bytes to store, in order. Runs of the input that
// are kept come as pointers into it, as long as they are; a large file is
// mostly such runs, and nothing has to hold a second copy of it.
struct RewriteSink {
    void (*write)(void* context, const char* bytes, size_t length);
    void* context;
};

// Both take the file's bytes as stored and give the bytes to store to `sink`.
// Lines are the ones Java reads: a line ends at LF, CR or CR LF, and a line
// whose content ends in an odd number of backslashes goes on in the next one,
// unless it is a comment. A line is managed when its key, as Java parses it,
// is "assistive_technologies" or "screen_magnifier_present"; whatever the
// rewrite does to a managed line it does to every line it spans.
// Kept lines keep their bytes, except that a lone LF becomes CR LF; lines the
// rewrite writes itself end in CR LF.
//
// Java stops reading the file at the first line with a malformed \uXXXX
// escape (in its key or its value). Enable puts the lines Java still lacks
// before that line and keeps it and every line after it as kept lines;
// `note->stopLine` is then that line's number (from 1), else 0.
struct EnableNote {
    size_t stopLine;
};
void rewriteForEnable(const char* text, size_t length, const RewriteSink* sink, EnableNote* note);
void rewriteForDisable(const char* text, size_t length, const RewriteSink* sink);

// Whether Java, reading the bytes as they are (up to the first line it cannot
// read), sees the Tessel on and the magnifier present (`enable`), or neither
// key set at all.
bool readsAsWanted(const char* text, size_t length, bool enable);

// A UTF-16 byte-order mark: Java reads such a file as Latin-1 and finds none
// of its keys.
bool startsWithUtf16Mark(const char* text, size_t length);
