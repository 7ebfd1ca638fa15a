#include "report_text.h"

#include <stdio.h>

namespace {

const char kLineEnd[] = "\r\n";
// Deeper levels are written at this indent with their level number, so that
// a 20,000-level chain does not make the text quadratic.
const int kMaxIndentLevels = 40;

void appendTree(const CheckReport* report, std::string* text) {
    int window = -1;
    for (const ReportNode& node : report->tree) {
        if (node.window != window) {
            window = node.window;
            *text += "Window \"" + report->windows[static_cast<size_t>(window)].title + "\"" + kLineEnd;
        }
        int indent = node.depth < kMaxIndentLevels ? node.depth : kMaxIndentLevels;
        text->append(static_cast<size_t>(indent) * 2, ' ');
        if (node.depth > kMaxIndentLevels) {
            char level[32];
            snprintf(level, sizeof level, "(level %d) ", node.depth);
            *text += level;
        }
        if (!node.readable) {
            *text += "(unreadable)";
        } else {
            char bounds[80];
            snprintf(bounds, sizeof bounds, " (%d, %d, %d, %d)", node.bounds[0], node.bounds[1], node.bounds[2],
                     node.bounds[3]);
            // An unnamed component starts with its role, as in the findings.
            if (!node.name.empty())
                *text += node.name + " ";
            *text += "[" + node.role + "] {" + node.states + "}" + bounds;
        }
        *text += kLineEnd;
    }
    if (!report->tree.empty())
        *text += kLineEnd;
}

}  // namespace

std::string textReport(const CheckReport* report, bool withTree) {
    std::string text;
    if (withTree)
        appendTree(report, &text);
    for (const ReportFinding& finding : report->findings) {
        const CheckRule& rule = kCheckRules[finding.rule];
        text += checkLevelName(rule.level);
        text += ' ';
        text += rule.id;
        text += "  ";
        for (size_t i = 0; i < finding.labels.size(); ++i) {
            if (i > 0)
                text += " / ";
            text += finding.labels[i];
        }
        text += ": ";
        text += rule.advice;
        text += kLineEnd;
    }
    char summary[160];
    checkSummaryText(report->components, report->counts, summary, sizeof summary);
    text += summary;
    text += kLineEnd;
    return text;
}

std::string rulesText() {
    std::string text;
    for (const CheckRule& rule : kCheckRules) {
        char line[512];
        snprintf(line, sizeof line, "%-24s %-8s %s\r\n", rule.id, checkLevelName(rule.level), rule.advice);
        text += line;
    }
    return text;
}
