/*
 * Sets a run's findings against two files: an earlier arbocheck output, which sorts them into new,
 * unchanged and absent, and a list of accepted findings, whose matches are taken off the counts.
 * Reading and applying are separate, so that mistakes in the files show before any window is
 * walked. The readers build plain entries and report trouble by return code and reason; the apply
 * functions write arrays into the CheckReport that run parallel to its findings. The baseline step
 * needs the report's fingerprints, so those must be assigned first.
 */
#include "check_baseline.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <unordered_set>

#include <nlohmann/json.hpp>

#include "ansi_text.h"
#include "component_locator.h"

using json = nlohmann::json;

namespace {

std::string shownPath(const std::wstring& path) {
    return wideToUtf8(path);
}

// The whole file; false with the reason in `error`.
bool readWhole(const std::wstring& path, std::string* bytes, std::string* error) {
    // Sharing for writing as well lets the open succeed while another process still holds the file
    // open to write it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Fetched before anything else runs, since a later system call could replace the code.
        DWORD code = GetLastError();
        *error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? "there is no such file"
                                                                              : "it cannot be opened";
        return false;
    }
    LARGE_INTEGER size = {};
    bool read = GetFileSizeEx(file, &size) != 0;
    // Checked before the resize below, which would otherwise try to allocate whatever size the
    // file has.
    if (read && size.QuadPart > 0x7FFFFFFF) {
        *error = "it is larger than 2 GB";
        CloseHandle(file);
        return false;
    }
    if (read) {
        bytes->resize(static_cast<size_t>(size.QuadPart));
        size_t done = 0;
        while (read && done < bytes->size()) {
            // Pieces of at most 1 MiB: a file of 2,500,000 bytes is read as 1,048,576, 1,048,576
            // and 402,848.
            DWORD chunk = static_cast<DWORD>(bytes->size() - done > (1u << 20) ? (1u << 20) : bytes->size() - done);
            DWORD count = 0;
            // A successful read of zero bytes means the file became shorter after its size was
            // taken. It counts as a failure, because the loop would otherwise never advance. An
            // empty file skips the loop and succeeds with no bytes.
            read = ReadFile(file, &(*bytes)[done], chunk, &count, nullptr) != 0 && count > 0;
            done += count;
        }
    }
    CloseHandle(file);
    if (!read)
        *error = "it cannot be read";
    return read;
}

// Left in place, the three bytes would join the first line of a suppress file, and its rule id or
// leading "#" would not be recognised.
void dropByteOrderMark(std::string* bytes) {
    if (bytes->size() >= 3 && memcmp(bytes->data(), "\xEF\xBB\xBF", 3) == 0)
        bytes->erase(0, 3);
}

// A missing key, a value that is no string and a parent that is no object all give "", so callers
// need only one test for a required field. The lookup uses find because nlohmann's operator[] on a
// const object requires the key to exist.
std::string textAt(const json& object, const char* key) {
    if (!object.is_object())
        return "";
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// The pointer leads into the document itself and is good only while that lives unchanged.
const json* memberOf(const json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto found = object.find(key);
    return found != object.end() ? &*found : nullptr;
}

// An arbocheck JSON document's findings.
bool fromJson(const json& document, std::vector<AbsentFinding>* findings, std::string* what) {
    const json* list = memberOf(document, "findings");
    if (list == nullptr || !list->is_array()) {
        *what = "it has no \"findings\" list";
        return false;
    }
    for (size_t i = 0; i < list->size(); ++i) {
        const json& finding = (*list)[i];
        AbsentFinding entry;
        entry.fingerprint = textAt(finding, "fingerprint");
        // One finding without a fingerprint rejects the whole file, since applyBaseline matches by
        // nothing else. The other fields are optional and only travel along into report->absent.
        if (entry.fingerprint.empty()) {
            *what = "finding " + std::to_string(i + 1) + " has no \"fingerprint\"";
            return false;
        }
        entry.rule = textAt(finding, "rule");
        entry.level = textAt(finding, "level");
        entry.locator = textAt(finding, "locator");
        entry.message = textAt(finding, "message");
        findings->push_back(entry);
    }
    return true;
}

// A SARIF log's results, those marked absent left out.
bool fromSarif(const json& document, std::vector<AbsentFinding>* findings, std::string* what) {
    const json* runs = memberOf(document, "runs");
    if (runs == nullptr || !runs->is_array()) {
        *what = "it has no \"runs\" list";
        return false;
    }
    for (const json& run : *runs) {
        const json* results = memberOf(run, "results");
        // A run without results adds nothing, but results of the wrong type fail the file.
        if (results == nullptr)
            continue;
        if (!results->is_array()) {
            *what = "\"results\" is not a list";
            return false;
        }
        for (size_t i = 0; i < results->size(); ++i) {
            const json& result = (*results)[i];
            // This result was already gone in the earlier run. If it were kept, it would be
            // reported absent once more, or a finding that came back would pass as unchanged.
            if (textAt(result, "baselineState") == "absent")
                continue;
            AbsentFinding entry;
            const json* prints = memberOf(result, "partialFingerprints");
            entry.fingerprint = prints != nullptr ? textAt(*prints, "arbocheck/v1") : "";
            if (entry.fingerprint.empty()) {
                *what = "result " + std::to_string(i + 1) + " has no \"arbocheck/v1\" fingerprint";
                return false;
            }
            entry.rule = textAt(result, "ruleId");
            entry.level = textAt(result, "level");
            // SARIF's level names include "note" but not "review", so the one is held as the
            // other; other levels keep their text.
            if (entry.level == "note")
                entry.level = "review";
            const json* message = memberOf(result, "message");
            entry.message = message != nullptr ? textAt(*message, "text") : "";
            const json* locations = memberOf(result, "locations");
            // Only the first logical location of the first location is used. Where a link of that
            // path is missing, the locator stays empty and the entry is still accepted.
            if (locations != nullptr && locations->is_array() && !locations->empty()) {
                const json* logical = memberOf((*locations)[0], "logicalLocations");
                if (logical != nullptr && logical->is_array() && !logical->empty())
                    entry.locator = textAt((*logical)[0], "fullyQualifiedName");
            }
            findings->push_back(entry);
        }
    }
    return true;
}

}  // namespace

// After a failure `findings` may hold the entries read before the bad one, so callers must go by
// the return value.
int readBaseline(const std::wstring& path, std::vector<AbsentFinding>* findings, std::string* error) {
    findings->clear();
    std::string bytes;
    std::string reason;
    const std::string prefix = "cannot use the baseline " + shownPath(path) + ": ";
    if (!readWhole(path, &bytes, &reason)) {
        *error = prefix + reason;
        return -1;
    }
    dropByteOrderMark(&bytes);
    // With exceptions turned off, malformed text, an empty file included, gives a discarded value.
    // A thrown parse error would pass main's handler, which catches std::bad_alloc only.
    json document = json::parse(bytes, nullptr, false);
    if (document.is_discarded()) {
        *error = prefix + "it is not JSON";
        return -1;
    }
    bool read = false;
    // A document with "runs" is read as SARIF whatever its "tool" says. A top level that is no
    // object fails both tests and ends in the last branch.
    if (memberOf(document, "runs") != nullptr)
        read = fromSarif(document, findings, &reason);
    else if (textAt(document, "tool") == "arbocheck")
        read = fromJson(document, findings, &reason);
    else
        reason = "it is neither arbocheck's JSON nor SARIF";
    if (!read) {
        *error = prefix + reason;
        return -1;
    }
    return 0;
}

// report->fingerprints must hold one entry per finding in the same order, as both are indexed
// together. With baseline A, B, B and findings A, C, A becomes unchanged, C new, and B is absent
// once. An empty baseline still sets withBaseline and leaves every finding new.
void applyBaseline(const std::vector<AbsentFinding>& baseline, CheckReport* report) {
    report->withBaseline = true;
    std::unordered_set<std::string> before;
    for (const AbsentFinding& entry : baseline)
        before.insert(entry.fingerprint);
    std::unordered_set<std::string> now(report->fingerprints.begin(), report->fingerprints.end());
    report->baselineStates.assign(report->findings.size(), kBaselineNew);
    for (size_t i = 0; i < report->findings.size(); ++i) {
        if (before.count(report->fingerprints[i]) != 0)
            report->baselineStates[i] = kBaselineUnchanged;
    }
    report->absent.clear();
    std::unordered_set<std::string> listed;
    for (const AbsentFinding& entry : baseline) {
        // The insert reports true only for the first entry with a fingerprint, so a repeated one
        // is listed once, with the first entry's texts.
        if (now.count(entry.fingerprint) == 0 && listed.insert(entry.fingerprint).second)
            report->absent.push_back(entry);
    }
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The comparison is exact, case included. The index returned is what applySuppressions compares
// with a finding's rule.
int ruleIdOf(const std::string& id) {
    for (int rule = 0; rule < kCheckRuleCount; ++rule) {
        if (id == kCheckRules[rule].id)
            return rule;
    }
    return -1;
}

// Steps of a locator or pattern, split at unescaped "/", escapes kept.
std::vector<std::string> rawSteps(const std::string& text) {
    // Starting with one empty step means that empty text still has one step and "a/" has two.
    // "a\/b/c" gives "a\/b" and "c".
    std::vector<std::string> steps(1);
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as an ordinary byte.
        if (text[i] == '\\' && i + 1 < text.size()) {
            steps.back() += text[i];
            steps.back() += text[++i];
        } else if (text[i] == '/') {
            steps.emplace_back();
        } else {
            steps.back() += text[i];
        }
    }
    return steps;
}

// Units of a step: "\X" as one, any other byte alone. In a pattern, an
// unescaped "*" is the wildcard (kStar) and "\*" a plain star.
const std::string kStar = std::string(1, '\0');

// The pattern "a\*b*" becomes "a", "*", "b", kStar, and the locator text "a*b" becomes "a", "*",
// "b", so the escaped star meets a plain one. Other escapes stay two bytes long on both sides and
// compare equal as they are.
std::vector<std::string> units(const std::string& step, bool pattern) {
    std::vector<std::string> result;
    for (size_t i = 0; i < step.size(); ++i) {
        if (step[i] == '\\' && i + 1 < step.size()) {
            result.push_back(pattern && step[i + 1] == '*' ? std::string("*") : step.substr(i, 2));
            ++i;
        } else if (pattern && step[i] == '*') {
            // Neighbouring stars mean the same as one, so they are merged.
            if (result.empty() || result.back() != kStar)
                result.push_back(kStar);
        } else {
            result.push_back(std::string(1, step[i]));
        }
    }
    return result;
}

// Wildcard match of one step, with backtracking to the last star only
// (linear for all but pathological patterns).
bool stepMatches(const std::vector<std::string>& pattern, const std::vector<std::string>& text) {
    // For "a*c" against "abcc", "a" matches and the star is noted with resumeAt 1. "b" fails, so
    // the star takes it; the first "c" matches but text is left over, so the star takes that "c"
    // too, and the last one completes the match.
    size_t p = 0;
    size_t t = 0;
    size_t starAt = std::string::npos;
    size_t resumeAt = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == kStar) {
            starAt = p++;
            resumeAt = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starAt != std::string::npos) {
            // The last star takes one more unit and matching restarts right after it. Earlier
            // stars need no second try, because the last one can take whatever they would have.
            p = starAt + 1;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    // Stars left over at the end match nothing at all, which is allowed.
    while (p < pattern.size() && pattern[p] == kStar)
        ++p;
    return p == pattern.size();
}

}  // namespace

bool locatorMatches(const std::string& pattern, const std::string& locator) {
    std::vector<std::string> patternSteps = rawSteps(pattern);
    std::vector<std::string> locatorSteps = rawSteps(locator);
    std::vector<std::vector<std::string>> locatorUnits;
    locatorUnits.reserve(locatorSteps.size());
    for (const std::string& step : locatorSteps)
        locatorUnits.push_back(units(step, false));
    // reach[j]: the pattern's steps so far can match the locator's first j.
    size_t n = locatorSteps.size();
    std::vector<char> reach(n + 1, 0);
    reach[0] = 1;
    for (const std::string& step : patternSteps) {
        std::vector<char> next(n + 1, 0);
        // Compared as raw text, because units would merge the two stars into a wildcard for a
        // single step.
        if (step == "**") {
            char any = 0;
            for (size_t j = 0; j <= n; ++j) {
                // Once a length is reachable, it and all longer ones stay so: zero steps or more.
                any = any || reach[j];
                next[j] = any;
            }
        } else {
            std::vector<std::string> stepUnits = units(step, true);
            for (size_t j = 0; j < n; ++j) {
                if (reach[j] && stepMatches(stepUnits, locatorUnits[j]))
                    next[j + 1] = 1;
            }
        }
        reach.swap(next);
    }
    return reach[n] != 0;
}

int parseSuppressions(const std::string& givenText, std::vector<SuppressLine>* lines, std::string* error) {
    lines->clear();
    std::string text = givenText;
    dropByteOrderMark(&text);
    size_t start = 0;
    int number = 0;
    // The "<=" lets the text after the last line break count as a line, even when empty; start
    // then passes the size and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        size_t blank = 0;
        while (blank < line.size() && !isBlank(line[blank]))
            ++blank;
        SuppressLine entry;
        // Skipped lines are counted too, so the number agrees with a text editor's.
        entry.line = number;
        std::string rule = line.substr(0, blank);
        std::string rest = blank < line.size() ? trimmed(line.substr(blank)) : "";
        // The justification starts at the first "#" after a blank (or at
        // the start of what follows the rule).
        size_t hash = rest.compare(0, 1, "#") == 0 ? 0 : std::string::npos;
        // A "#" without a blank before it belongs to the pattern: "RULE Main/Item#2 # known" gives
        // the pattern "Main/Item#2" and the justification "known".
        for (size_t i = 1; hash == std::string::npos && i < rest.size(); ++i) {
            if (rest[i] == '#' && isBlank(rest[i - 1]))
                hash = i;
        }
        if (hash != std::string::npos) {
            entry.justification = trimmed(rest.substr(hash + 1));
            rest = trimmed(rest.substr(0, hash));
        }
        entry.pattern = rest;
        entry.rule = ruleIdOf(rule);
        char where[32];
        snprintf(where, sizeof where, "line %d: ", number);
        // The first wrong line ends the parse, and entries from the lines before it stay in
        // `lines`.
        if (entry.rule < 0) {
            *error = where + ("there is no rule \"" + rule + "\"");
            return -2;
        }
        // "RULE # why" ends here as well, since its justification starts right after the rule.
        if (entry.pattern.empty()) {
            *error = where + std::string("a rule needs a locator pattern after it");
            return -2;
        }
        lines->push_back(entry);
    }
    return 0;
}

int readSuppressions(const std::wstring& path, std::vector<SuppressLine>* lines, std::string* error) {
    std::string bytes;
    std::string reason;
    if (!readWhole(path, &bytes, &reason)) {
        *error = "cannot use the suppress file " + shownPath(path) + ": " + reason;
        return -1;
    }
    // The code is passed on unchanged, because check turns -2 into exit code 87 and -1 into 2.
    int parsed = parseSuppressions(bytes, lines, &reason);
    if (parsed != 0)
        *error = "the suppress file " + shownPath(path) + ", " + reason;
    return parsed;
}

// Call this once per report: it lowers the counts it finds and does not compute them anew. In
// suppressedBy, -1 means not suppressed.
void applySuppressions(const std::vector<SuppressLine>& lines, CheckReport* report) {
    report->suppressedBy.assign(report->findings.size(), -1);
    report->suppressions.clear();
    for (const SuppressLine& line : lines)
        report->suppressions.push_back(line.justification);
    if (lines.empty())
        return;
    std::vector<int> chain;
    for (size_t i = 0; i < report->findings.size(); ++i) {
        const ReportFinding& finding = report->findings[i];
        std::string locator;
        for (size_t k = 0; k < lines.size(); ++k) {
            if (lines[k].rule != finding.rule)
                continue;
            // Built only when a line for the finding's rule turns up, then reused for the
            // remaining lines.
            if (locator.empty()) {
                componentChain(report, finding.component, &chain);
                locator = componentLocator(report, finding.window, chain);
            }
            if (locatorMatches(lines[k].pattern, locator)) {
                // The index fits report->suppressions too, which was filled in the order of
                // `lines`.
                report->suppressedBy[i] = static_cast<int>(k);
                --report->counts[kCheckRules[finding.rule].level];
                break;
            }
        }
    }
}
