// Where arbocheck's output goes: standard output, or a file that is replaced
// whole (written beside it, then moved over it), so a reader never sees half
// a report and a failed run leaves the old file as it was.
#pragma once

#include <string>

// Writes `bytes` (UTF-8) to standard output; on a console, as UTF-16 so that
// every character shows. 0 on success.
int writeStandardOutput(const std::string& bytes);
int writeStandardError(const std::string& bytes);

// Replaces `path` with `bytes`. 0 on success; otherwise -1, the file as it
// was, no temporary file left, and the reason in `error` (UTF-8).
int replaceFile(const std::wstring& path, const std::string& bytes, std::string* error);
