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
};

struct ReportFinding {
    CheckRuleId rule;
    int window;                        // index into CheckReport::windows
    std::vector<int> path;             // child indexes from the window's root (empty: the root)
    std::vector<std::string> labels;   // the labels from the root down to the component
    bool readable;                     // false: name, role and bounds are unknown
    std::string name;
    std::string role;                  // en_US
    int32_t bounds[4];                 // x, y, width, height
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

struct CheckReport {
    std::vector<ReportWindow> windows;
    std::vector<ReportFinding> findings;
    std::vector<ReportNode> tree;      // filled with /tree only
    long long components;
    long long counts[kCheckLevelCount];
};

// UTF-16 text of at most `capacity` units (up to its terminator) as UTF-8;
// a lone surrogate becomes U+FFFD.
std::string toUtf8(const wchar_t* text, size_t capacity);
