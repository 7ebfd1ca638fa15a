// The per-user properties file that Java virtual machines read at start-up:
// turning the Tessel's two keys on or commenting them out (the rewrites
// themselves are in properties_rewrite.h).
#pragma once

// Rewrites %USERPROFILE%\.accessibility.properties (or the file it links
// to) for enable (true) or disable (false). Prints its own messages; returns
// 0 on success, otherwise a C runtime error number (42, EILSEQ, for a UTF-16
// file), a Windows error code or 123. A file that cannot be written but
// already reads as wanted is a success, with a line on standard error.
int updatePropertiesFile(bool enable);
