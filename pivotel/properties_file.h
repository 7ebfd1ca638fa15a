// The per-user properties file that Java virtual machines read at start-up:
// turning the Tessel's two keys on or commenting them out (the rewrites
// themselves are in properties_rewrite.h).
#pragma once

// Rewrites %USERPROFILE%\.accessibility.properties for enable (true) or
// disable (false). Prints its own failure messages; returns 0 on success,
// otherwise a C runtime error number, a Windows error code or 123.
int updatePropertiesFile(bool enable);
