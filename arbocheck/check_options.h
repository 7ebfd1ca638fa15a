// arbocheck's command line: options start with "/", "-" or "--" and match
// without regard to case; each may be given once. A value follows its option
// as the next argument or after ":" or "=" in the same one.
#pragma once

#include <string>
#include <vector>

#include "check_rules.h"

enum CheckFormat { kFormatText, kFormatJson, kFormatSarif };

struct CheckOptions {
    bool help;             // /?, /help, -h, --help
    bool listRules;        // /rules
    bool filterTitle;      // /window TEXT
    std::wstring title;
    CheckFormat format;    // /format text|json|sarif
    bool toFile;           // /out FILE
    std::wstring outPath;
    bool tree;             // /tree
    int delaySeconds;      // /delay 0..600
    std::string artifactUri;  // /artifact URI, as a URI reference in UTF-8 (empty: not given)
    std::wstring baselinePath;  // /baseline FILE (empty: not given)
    std::wstring suppressPath;  // /suppress FILE (empty: not given)
    bool hidden;           // /hidden
    CheckFindings onlyRules;  // /only ID,ID
    CheckFindings skipRules;  // /skip ID,ID
    CheckChoice choice;    // the rules of /only and /skip (else the default ones), and /hidden
    bool waitGiven;             // /wait SECONDS
    int waitSeconds;            // 0..3600
    std::wstring launchCommand; // /launch "COMMAND LINE" (empty: not given)
};

enum : int { kMaxDelaySeconds = 600, kMaxWaitSeconds = 3600, kLaunchWaitSeconds = 30 };

// Parses the arguments after the program name. 0 when they are valid;
// otherwise -1 and a one-line reason in `error` (UTF-8).
int parseCheckOptions(const std::vector<std::wstring>& arguments, CheckOptions* options, std::string* error);

extern const char kCheckUsage[];
