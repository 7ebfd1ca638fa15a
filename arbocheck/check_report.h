// What arbocheck found, as plain data for the writers: the windows checked,
// the findings in tree order and, with /tree, every component. Texts are
// UTF-8, converted from the bridge's UTF-16 without loss.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "check_rules.h"

struct ReportWindow {
    std::string title;       // of the top-level window that holds the Java window
    VmId vm;
    long long components;
    bool cut;                // the walk was cut below this window (depth, item limit, memory)
    long long readable;      // components whose information could be read
};

// A window that shows nothing to check: its root exposes no children, or
// none of its components could be read. Its check proves nothing.
bool windowInconclusive(const ReportWindow* window);

// One walked component that a finding, or a finding below it, refers to.
// The walk keeps only these (and the open path): each finding names its
// component by index, and paths, labels and locators are built from the
// parent indexes when the output is written, so memory grows with the
// components kept, not with depth times findings.
struct ReportComponent {
    int parent;          // index into CheckReport::walked; -1 for a window's root
    int childIndex;      // the index at which its parent gave it; -1 for a window's root
    int ordinal;         // 1-based among its siblings of the same en_US role and name
    int sameSiblings;    // its siblings of that role and name, itself included
    bool readable;       // false: name holds the walk's error text, the roles are empty
    std::string name;
    std::string role;    // localized, as the label shows it
    std::string roleEn;  // en_US
};

struct ReportFinding {
    CheckRuleId rule;
    int window;                        // index into CheckReport::windows
    int component;                     // index into CheckReport::walked
    int32_t bounds[4];                 // x, y, width, height
    std::string detail;                // what was found ("name of 600 characters")
};

// One component for /tree, in pre-order.
struct ReportNode {
    int window;
    int depth;                         // 1 for a window's root
    bool readable;
    std::string name;
    std::string role;                  // en_US
    std::string states;                // en_US
    int32_t bounds[4];
};

enum : unsigned char { kBaselineNew = 1, kBaselineUnchanged = 2 };

// A finding of the baseline that this run did not see, as the baseline
// file had it.
struct AbsentFinding {
    std::string rule;
    std::string level;        // "error", "warning" or "review"
    std::string locator;
    std::string fingerprint;
    std::string message;
};

struct CheckReport {
    std::vector<ReportWindow> windows;
    std::vector<ReportComponent> walked;  // the components kept, parents before children
    std::vector<ReportFinding> findings;
    std::vector<ReportNode> tree;      // filled with /tree only
    long long components;              // every component walked
    long long counts[kCheckLevelCount];
    std::vector<std::string> fingerprints;  // per finding, from assignFingerprints
    // With /baseline and /suppress (check_baseline.h); empty without them.
    bool withBaseline = false;
    std::vector<unsigned char> baselineStates;  // per finding: kBaselineNew or kBaselineUnchanged
    std::vector<AbsentFinding> absent;    // baseline findings no longer seen
    std::vector<int> suppressedBy;              // per finding: index into suppressions, or -1
    std::vector<std::string> suppressions;      // the justifications of the suppress file's lines
};


// Gives every finding its fingerprint: 16 hex digits of a hash of the
// window's title, the component's locator and the rule id (never bounds,
// references or the order of findings), so that a finding keeps it while
// unrelated components come and go. Where that repeats (two windows of one
// title, a hash collision), the later ones get an ordinal in the hash too,
// so no two findings share one.
void assignFingerprints(CheckReport* report);

// The component's label, "name [role]", "[role]" when it has no name (or
// the walk's error text).
std::string componentLabel(const ReportComponent* component);

// The indexes from the window's root down to `component`, both included.
void componentChain(const CheckReport* report, int component, std::vector<int>* chain);

// The labels along the chain joined with " / ".
std::string joinedLabels(const CheckReport* report, const std::vector<int>& chain);

// The component's locator (component_locator.h), from its window's title.
std::string componentLocator(const CheckReport* report, int window, const std::vector<int>& chain);
