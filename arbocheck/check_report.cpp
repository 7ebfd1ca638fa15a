/*
 * Turns the index-linked tables of a report into labels, paths, locators and fingerprints. A
 * component's chain is rebuilt from its parent indexes, and both the readable path and the locator
 * are then made from that chain. Fingerprints hash the window title, locator and rule id, so they
 * need the windows, components and findings to be in place first. Indexes are used without range
 * checks.
 */
#include "check_report.h"

#include "component_locator.h"

#include <stdio.h>

#include <unordered_set>

bool windowInconclusive(const ReportWindow* window) {
    return window->components <= 1 || window->readable == 0;
}

std::string componentLabel(const ReportComponent* component) {
    if (!component->readable)
        return component->name;
    // An unnamed component is its role alone, so that " / " alone separates
    // the steps of a path.
    if (component->name.empty())
        return "[" + component->role + "]";
    return component->name + " [" + component->role + "]";
}

// Climbs from the component until a parent of -1, then reverses in place: 7, 3, 0 becomes 0, 3, 7.
// A negative `component` gives an empty chain.
void componentChain(const CheckReport* report, int component, std::vector<int>* chain) {
    chain->clear();
    for (int at = component; at >= 0; at = report->walked[static_cast<size_t>(at)].parent)
        chain->push_back(at);
    for (size_t i = 0, j = chain->size(); i + 1 < j; ++i, --j)
        std::swap((*chain)[i], (*chain)[j - 1]);
}

std::string joinedLabels(const CheckReport* report, const std::vector<int>& chain) {
    std::string joined;
    for (size_t i = 0; i < chain.size(); ++i) {
        if (i > 0)
            joined += " / ";
        joined += componentLabel(&report->walked[static_cast<size_t>(chain[i])]);
    }
    return joined;
}

std::string componentLocator(const CheckReport* report, int window, const std::vector<int>& chain) {
    const std::string& title = report->windows[static_cast<size_t>(window)].title;
    std::string locator;
    appendLocatorText(&locator, title.data(), title.size());
    for (int index : chain) {
        const ReportComponent& step = report->walked[static_cast<size_t>(index)];
        // An unreadable component has neither role nor name to show.
        static const std::string kNone;
        // Uses the en_US role, not the localized one, so the display language of roles does not
        // alter the locator. For an unreadable component the error text is left out too, and its
        // ordinal still tells it from its siblings.
        appendLocatorStep(&locator, step.readable ? step.roleEn : kNone, step.readable ? step.name : kNone,
                          step.ordinal, step.sameSiblings);
    }
    return locator;
}

namespace {

// The closing separator keeps field boundaries in the hash: "ab" then "c" feeds different bytes
// than "a" then "bc".
uint64_t fnv1a(uint64_t hash, const std::string& text) {
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    // A separator byte that UTF-8 never holds.
    return (hash ^ 0xFF) * 1099511628211ull;
}

std::string fingerprintOf(const std::string& title, const std::string& locator, const char* rule, int ordinal) {
    uint64_t hash = 14695981039346656037ull;
    hash = fnv1a(hash, "arbocheck/v1");
    hash = fnv1a(hash, title);
    hash = fnv1a(hash, locator);
    hash = fnv1a(hash, rule);
    // The first use hashes no ordinal, so a finding without repeats has the plain hash.
    if (ordinal > 1) {
        char number[16];
        snprintf(number, sizeof number, "%d", ordinal);
        hash = fnv1a(hash, number);
    }
    char text[24];
    snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace

void assignFingerprints(CheckReport* report) {
    report->fingerprints.clear();
    report->fingerprints.reserve(report->findings.size());
    std::unordered_set<std::string> taken;
    std::vector<int> chain;
    for (const ReportFinding& finding : report->findings) {
        componentChain(report, finding.component, &chain);
        std::string locator = componentLocator(report, finding.window, chain);
        const std::string& title = report->windows[static_cast<size_t>(finding.window)].title;
        const char* rule = kCheckRules[finding.rule].id;
        std::string fingerprint;
        for (int ordinal = 1;; ++ordinal) {
            fingerprint = fingerprintOf(title, locator, rule, ordinal);
            // The insert fails when an earlier finding holds this value. Three findings with equal
            // title, locator and rule normally end with ordinals 1, 2 and 3, in the order of
            // `findings`.
            if (taken.insert(fingerprint).second)
                break;
        }
        report->fingerprints.push_back(fingerprint);
    }
}
