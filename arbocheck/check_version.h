// The version arbocheck reports in its JSON and SARIF, the project's own
// (set by the build).
#pragma once

#ifndef HALVANE_VERSION_TEXT
#error "the build sets HALVANE_VERSION_TEXT"
#endif

const char kCheckVersion[] = HALVANE_VERSION_TEXT;
