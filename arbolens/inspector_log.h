// The inspector's log, "arbolens.log" in the current directory: one start
// line, then every information report shown, each after a separator and a
// time stamp.
#pragma once

#include <windows.h>

#include <stdio.h>
#include <time.h>

// Opened once at start-up (mode "w", so every run starts an empty log) and
// never closed: the runtime closes it at process end. Null when the file
// could not be created; every writer then skips the log.
extern FILE* inspectorLog;

// Opens "arbolens.log" in the current directory unless the log is open
// already. 0 when the log is open afterwards, -1 otherwise.
int openInspectorLog();

// The local time as "Www Mmm dd hh:mm:ss AM\n" on a 12-hour clock. The text
// lives in one static 64-byte buffer that the next call overwrites.
const char* timeOfDayText();

// The same for a given broken-down local time (for a fixed clock in tests).
const char* timeOfDayTextAt(const struct tm* local);

// Writes the formatted text and a line feed to `stream`, then flushes. A
// null stream or format writes nothing. Text from outside the inspector
// goes in as an argument, never as the format.
void logLine(FILE* stream, const char* format, ...);

// Sets the text of control `controlId` of `window` to the formatted text and,
// when `stream` is open, appends it after a separator line and a time stamp.
// A null window or format does nothing at all.
void showAndLog(HWND window, int controlId, FILE* stream, const char* format, ...);

// Starts an entry that the caller writes piece by piece: the separator line
// and the time stamp. A null stream writes nothing.
void logEntryBegin(FILE* stream);

// Appends `text` (never a format) after a separator line and a time stamp,
// as showAndLog does, then flushes. A null stream or text writes nothing.
void logEntry(FILE* stream, const char* text);
