/*
 * Writes a CheckReport as plain text for reading: the component tree if asked for, a line per
 * finding and a summary, and separately the table of rules. Text taken from the checked windows
 * goes through appendOneLine, which keeps each entry on a single line. For each finding,
 * textReport first fills the chain of ancestors, from which both the labels and the locator are
 * then made.
 */
#include "report_text.h"

#include <stdio.h>

namespace {

const char kLineEnd[] = "\r\n";
// Deeper levels are written at this indent with their level number, so that
// a 20,000-level chain does not make the text quadratic.
const int kMaxIndentLevels = 40;

// Appends `text` so that it stays on one line: CR and LF (and the other
// controls but tab) are shown as \r, \n and \xNN.
void appendOneLine(std::string* out, const std::string& text) {
    // Bytes are read as unsigned so that those of a UTF-8 sequence, 0x80 and up, are not taken for
    // controls and pass unchanged. An escape byte comes out as \x1B.
    for (unsigned char c : text) {
        if (c == '\r') {
            *out += "\\r";
        } else if (c == '\n') {
            *out += "\\n";
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02X", c);
            *out += escaped;
        } else {
            *out += static_cast<char>(c);
        }
    }
}

void appendTree(const CheckReport* report, std::string* text) {
    // Starts at an index that no window has, so the first node also gets a title line. A window
    // without nodes gets none.
    int window = -1;
    for (const ReportNode& node : report->tree) {
        if (node.window != window) {
            window = node.window;
            *text += "Window \"";
            appendOneLine(text, report->windows[static_cast<size_t>(window)].title);
            *text += std::string("\"") + kLineEnd;
        }
        // Level 40 is written after 80 blanks; level 41 after the same 80 blanks and "(level 41)
        // ".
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
            appendOneLine(text, (node.name.empty() ? "" : node.name + " ") + "[" + node.role + "] {" + node.states +
                                    "}");
            *text += bounds;
        }
        *text += kLineEnd;
    }
    // A blank line parts the tree from the findings.
    if (!report->tree.empty())
        *text += kLineEnd;
}

}  // namespace

std::string findingMessage(const ReportFinding& finding) {
    const char* advice = kCheckRules[finding.rule].advice;
    // Without a detail the advice stands alone, with no ". " before it.
    if (finding.detail.empty())
        return advice;
    return finding.detail + ". " + advice;
}

std::string textReport(const CheckReport* report, bool withTree) {
    std::string text;
    if (withTree)
        appendTree(report, &text);
    std::vector<int> chain;
    for (size_t i = 0; i < report->findings.size(); ++i) {
        const ReportFinding& finding = report->findings[i];
        const CheckRule& rule = kCheckRules[finding.rule];
        componentChain(report, finding.component, &chain);
        // Only new findings are marked; an unchanged one has no prefix. This test comes before the
        // one for suppression, so a finding that is both starts with "new suppressed ".
        if (report->withBaseline && report->baselineStates[i] == kBaselineNew)
            text += "new ";
        if (!report->suppressedBy.empty() && report->suppressedBy[i] >= 0)
            text += "suppressed ";
        text += checkLevelName(rule.level);
        text += ' ';
        text += rule.id;
        text += "  ";
        appendOneLine(&text, joinedLabels(report, chain));
        text += ": ";
        appendOneLine(&text, findingMessage(finding));
        text += "  ";
        appendOneLine(&text, componentLocator(report, finding.window, chain));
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
        // The widths line up the columns: "on request" fills its 10 characters, and "default" is
        // padded to the same width.
        snprintf(line, sizeof line, "%-25s %-8s %-10s %s\r\n", rule.id, checkLevelName(rule.level),
                 rule.byDefault ? "default" : "on request", rule.advice);
        text += line;
    }
    return text;
}
