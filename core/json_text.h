// Strings of the JSON that arbocheck's reports and the Event Monitor's saved
// lines write by hand: no document is built, and nothing that can fail to
// allocate runs in a destructor.
#pragma once

#include <string>

// Appends `text` as a JSON string, quotes included. Quote and backslash are
// escaped, tab, CR and LF as \t \r \n, the other controls and DEL as \u00xx;
// well-formed UTF-8 is copied as it is, and each byte that is not (a
// suppress file's justification may hold any) becomes U+FFFD, so the result
// is always valid UTF-8 that any JSON parser takes.
void appendJsonString(std::string* out, const std::string& text);
// The same for UTF-16 text, up to a zero unit in it (wideToUtf8).
void appendJsonString(std::string* out, const std::wstring& text);
