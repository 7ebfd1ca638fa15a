// The text report on one accessible context: everything the bridge can tell
// about it, written as 8-bit ANSI text into a buffer that the caller owns.
#pragma once

#include <stdint.h>

#include "bridge_types.h"
#include "compiler_attributes.h"

// Written, or its first free-room bytes, when a piece no longer fits; its
// line breaks are bare line feeds, unlike the report's own "\r\n".
extern const char kTruncationNotice[];

enum : unsigned int {
    kTruncationNoticeLength = 59,
    kTruncationNoticeSize = 60,   // with its terminator
    kPieceStagingSize = 5120,     // one formatted piece, terminator included
};

// Appends one printf-style piece to the zero-terminated text in `buffer`
// (`capacity` bytes in all, terminator included). "%ls" and "%lc" take
// UTF-16 text and are converted like every other bridge text (wideToAnsi);
// a "%ls" argument must be terminated, and no argument may point into
// `buffer` (the piece is formatted in place). While more than the notice
// size is free, the piece goes in (cut to the free room, without notice)
// and the result is 1; otherwise as much of the truncation notice as fits
// goes in and the result is 0. 0 and nothing written for a null buffer or
// format, and for a buffer that holds no terminator within its capacity.
int appendPiece(char* buffer, unsigned int capacity, const char* format, ...)
    HALVANE_PRINTF_FORMAT(3, 4);

// Builds the report on `object` of virtual machine `vm` into `buffer`
// (`capacity` bytes). (x, y) is the screen point that the heading names and
// whose text index the text section shows; a negative coordinate means none.
// Object 0 gives the version block only. Java objects obtained on the way
// are released before it returns; `object` stays the caller's. Returns
// `buffer`, or null (nothing written) for a null buffer or a capacity below 1.
char* reportContextAt(VmId vm, ObjectRef object, int32_t x, int32_t y, char* buffer, int32_t capacity);

// The same for the point (0, 0).
char* reportContext(VmId vm, ObjectRef object, char* buffer, int32_t capacity);
