// The JSON and SARIF 2.1.0 formats, written with nlohmann-json: UTF-8
// without a byte-order mark.
#pragma once

#include <string>

#include "check_report.h"

std::string jsonReport(const CheckReport* report, bool withTree);
struct SarifOptions {
    // /artifact: every result also located in this file at line 1, for
    // services that accept only results with a file location. Empty: none.
    std::string artifactUri;
};

std::string sarifReport(const CheckReport* report, const SarifOptions* options);
