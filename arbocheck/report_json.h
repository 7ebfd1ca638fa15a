// The JSON and SARIF 2.1.0 formats, written with nlohmann-json: UTF-8
// without a byte-order mark.
#pragma once

#include <string>

#include "check_report.h"

std::string jsonReport(const CheckReport* report, bool withTree);
std::string sarifReport(const CheckReport* report);
