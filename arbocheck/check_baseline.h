// Baselines and suppressions: what an earlier run found, and what a team
// has accepted, set against this run's findings.
//
// A baseline is an earlier JSON or SARIF output of arbocheck; its findings
// are matched by fingerprint. A suppress file holds UTF-8 lines (LF or
// CR LF) "RULE LOCATOR-PATTERN # justification"; "#" lines and blank lines
// are skipped. A pattern starts at the window's title and is matched against
// the locator step by step: "*" matches any text within one step, "**" as a
// step zero or more whole steps, "\*" a star itself; everything else as the
// locator writes it (so "/", "[" and "\" escaped).
#pragma once

#include <string>
#include <vector>

#include "check_report.h"

// Reads the baseline's findings. 0 on success; -1 with a one-line reason in
// `error` (UTF-8) when the file cannot be read or is not such an output.
int readBaseline(const std::wstring& path, std::vector<AbsentFinding>* findings, std::string* error);

// Marks each finding new or unchanged, and fills report->absent.
void applyBaseline(const std::vector<AbsentFinding>& baseline, CheckReport* report);

struct SuppressLine {
    int line;                  // 1-based, for messages
    int rule;                  // CheckRuleId
    std::string pattern;
    std::string justification;
};

// Reads a suppress file. 0 on success; -1 when it cannot be read (reason in
// `error`); -2 when a line is wrong (`error` names the line's number and
// what is wrong with it).
int readSuppressions(const std::wstring& path, std::vector<SuppressLine>* lines, std::string* error);

// Parses the text of a suppress file; as readSuppressions, without the file.
int parseSuppressions(const std::string& text, std::vector<SuppressLine>* lines, std::string* error);

// True when the locator matches the pattern.
bool locatorMatches(const std::string& pattern, const std::string& locator);

// Marks each finding that a line suppresses (the first line that does), and
// takes the suppressed ones off the report's counts.
void applySuppressions(const std::vector<SuppressLine>& lines, CheckReport* report);
