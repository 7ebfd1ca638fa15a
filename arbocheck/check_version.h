// The version arbocheck reports in its JSON and SARIF, the project's own
// (set by the build).
#pragma once

#ifndef HALVANE_VERSION_TEXT
#error "the build sets HALVANE_VERSION_TEXT"
#endif

const char kCheckVersion[] = HALVANE_VERSION_TEXT;

#ifndef HALVANE_README_URI
#error "the build sets HALVANE_README_URI"
#endif

// The published README: the tool's information and, with "#" and a rule id,
// the section on that rule.
const char kReadmeUri[] = HALVANE_README_URI;
