// The text format: one line per finding, "LEVEL RULE  LABEL PATH: DETAIL.
// ADVICE  LOCATOR" (two blanks before the locator), then "N components, E
// errors, W warnings, R to review"; with /tree, the whole tree first. UTF-8,
// lines ending in CR LF; CR, LF and other controls in names and details are
// shown escaped, so a finding is always one line. With a baseline, the lines
// of new findings start with "new "; those of suppressed findings then with
// "suppressed ".
#pragma once

#include <string>

#include "check_report.h"

std::string textReport(const CheckReport* report, bool withTree);

// What a finding says: its detail, then the rule's advice ("DETAIL. ADVICE");
// also SARIF's message.
std::string findingMessage(const ReportFinding& finding);

// The rules, one line each: id, level, "default" or "on request", advice.
std::string rulesText();
