// The text format: one line per finding, "LEVEL RULE  LABEL PATH: ADVICE",
// then "N components, E errors, W warnings, R to review"; with /tree, the
// whole tree first. UTF-8, lines ending in CR LF.
#pragma once

#include <string>

#include "check_report.h"

std::string textReport(const CheckReport* report, bool withTree);

// The rules, one line each: id, level and advice.
std::string rulesText();
