// The stand-in's split of a raw command line into arguments, by the rules of
// the Windows C runtime: the program name ends at the first blank or tab
// outside quotes and takes no escapes; in the other arguments, 2n backslashes
// before a quote give n backslashes and the quote opens or closes a quoted
// part, 2n + 1 give n backslashes and a literal quote, other backslashes are
// literal, and a doubled quote inside a quoted part is one literal quote that
// keeps the part open.
#pragma once

#include <stddef.h>

// The bytes `texts` must hold for any split of `line`: every output byte
// consumes an input byte, and every argument after the first consumes at
// least one input byte as well as adding its terminator.
size_t splitBufferSize(const char* line);

// Writes the arguments of `line` into `texts`, each zero-terminated, one after
// another; returns their count (0 for an empty line). `textsSize` must be at
// least splitBufferSize(line); with less, nothing is written and -1 returned.
int splitCommandLine(const char* line, char* texts, size_t textsSize);
