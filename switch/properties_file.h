// The per-user properties file that Java virtual machines read at start-up:
// turning the Tessel's two keys on or commenting them out.
#pragma once

#include <stddef.h>

#include <string>

// The rewrites work on the file's text as the C runtime's text mode reads it
// (each line ends in "\n", the last one possibly without). They append the new
// text to `out`; a line is always judged and written whole, whatever its length.
void rewriteForEnable(const char* text, size_t length, std::string* out);
void rewriteForDisable(const char* text, size_t length, std::string* out);

// Rewrites %USERPROFILE%\.accessibility.properties for enable (true) or
// disable (false). Prints its own failure messages; returns 0 on success,
// otherwise a C runtime error number, a Windows error code or 123.
int updatePropertiesFile(bool enable);
