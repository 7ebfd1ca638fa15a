/*
 * Turns a CheckReport into one string of JSON, either the tool's own format (jsonReport) or a
 * SARIF log (sarifReport). Both append to a single output string: openObject starts an object, key
 * and the helpers built on it write its members with the commas between them, and closeObject ends
 * it. Nested objects share that string, so an inner one has to be closed before its outer one gets
 * the next member. Fingerprints, baseline states and suppression indexes are looked up by the
 * finding's own index, and componentChain supplies the ancestors that paths, labels and locators
 * are made from.
 */
#include "report_json.h"

#include <stdio.h>
#include <string.h>

#include "check_version.h"
#include "json_text.h"
#include "report_text.h"

// Written by hand, piece by piece, straight into the output text: no
// document is built, so that a finding's path (whose total grows with depth
// times findings) exists only as text, and nothing that can fail to
// allocate runs where an exception could not pass (a JSON library's
// destructors may allocate and must not throw).
namespace {

void appendNumber(std::string* out, long long value) {
    // The longest value, -9223372036854775808, takes 20 characters and the ending null.
    char number[24];
    snprintf(number, sizeof number, "%lld", value);
    *out += number;
}

void appendBounds(std::string* out, const int32_t bounds[4]) {
    // Four numbers of at most 11 characters, three commas, two brackets and the ending null make
    // 50.
    char text[64];
    snprintf(text, sizeof text, "[%d,%d,%d,%d]", bounds[0], bounds[1], bounds[2], bounds[3]);
    *out += text;
}

// "key": and a value: one member of an object being written.
struct Members {
    std::string* out;
    // True until key writes the first member; after that a comma goes before each name.
    bool first;
};

Members openObject(std::string* out) {
    *out += '{';
    return {out, true};
}

// The name is written without escaping, so it must hold no quote, backslash or control character.
// The caller has to append exactly one value before the next key.
void key(Members* object, const char* name) {
    if (!object->first)
        *object->out += ',';
    object->first = false;
    *object->out += '"';
    *object->out += name;
    *object->out += "\":";
}

void text(Members* object, const char* name, const std::string& value) {
    key(object, name);
    appendJsonString(object->out, value);
}

void number(Members* object, const char* name, long long value) {
    key(object, name);
    appendNumber(object->out, value);
}

void flag(Members* object, const char* name, bool value) {
    key(object, name);
    *object->out += value ? "true" : "false";
}

void closeObject(Members* object) {
    *object->out += '}';
}

// Each window's "tree" from the pre-order list: brackets closed as the depth
// falls, without recursion (a chain may be 20,000 levels deep). Written
// without indentation, which would grow with the depth.
void appendTree(const CheckReport* report, int window, size_t* next, std::string* out) {
    const std::vector<ReportNode>& nodes = report->tree;
    // `next` is carried from one window to the next, so windows must be written in the order in
    // which their nodes stand in the list. A window whose nodes are not next in line gets null and
    // leaves `next` where it is.
    if (*next >= nodes.size() || nodes[*next].window != window) {
        *out += "null";
        return;
    }
    int open = 0;  // components whose children list is open
    while (*next < nodes.size() && nodes[*next].window == window) {
        const ReportNode& node = nodes[*next];
        // Depths have to start at 1 for the brackets to match. For depths 1, 2, 2 the third node
        // finds `open` at 2, closes its sibling with one "]}" and stops at 1, inside the parent's
        // list. A depth of 0 would close a list that was never opened.
        for (; open >= node.depth; --open)
            *out += "]}";
        // A last character of '[' means that this is the parent's first child. Otherwise a sibling
        // was just closed and a comma is due.
        if (open > 0 && out->back() != '[')
            *out += ',';
        Members entry = openObject(out);
        key(&entry, "name");
        // Both branches are made void because appendJsonString is called for its effect only. An
        // unreadable component keeps its place in the tree with null values, so its children still
        // nest correctly.
        node.readable ? appendJsonString(out, node.name) : void(*out += "null");
        key(&entry, "role");
        node.readable ? appendJsonString(out, node.role) : void(*out += "null");
        key(&entry, "states");
        node.readable ? appendJsonString(out, node.states) : void(*out += "null");
        key(&entry, "bounds");
        node.readable ? appendBounds(out, node.bounds) : void(*out += "null");
        key(&entry, "children");
        *out += '[';
        // The entry is left open on purpose, without closeObject: its "]}" comes from the loop
        // above when the depth falls, or from the one after the last node.
        open = node.depth;
        ++*next;
    }
    for (; open > 0; --open)
        *out += "]}";
}

// `suppressedBy` is either empty, when nothing is suppressed, or has an entry per finding: an
// index into `suppressions`, or a negative number for none.
bool isSuppressed(const CheckReport* report, size_t index) {
    return !report->suppressedBy.empty() && report->suppressedBy[index] >= 0;
}

// Call it only when isSuppressed is true; a negative entry would turn into a huge index.
const std::string& justification(const CheckReport* report, size_t index) {
    return report->suppressions[static_cast<size_t>(report->suppressedBy[index])];
}

void appendFinding(const CheckReport* report, size_t index, std::vector<int>* chain, std::string* out) {
    const ReportFinding& finding = report->findings[index];
    const ReportComponent& component = report->walked[static_cast<size_t>(finding.component)];
    const CheckRule& rule = kCheckRules[finding.rule];
    // `chain` is scratch space shared by all findings and refilled here with indexes into
    // `walked`, the root first. It must be filled before the path, labels and locator are written.
    componentChain(report, finding.component, chain);
    Members entry = openObject(out);
    text(&entry, "rule", rule.id);
    text(&entry, "level", checkLevelName(rule.level));
    number(&entry, "window", finding.window);
    key(&entry, "path");
    *out += '[';
    // The root's own index is not part of the path.
    for (size_t i = 1; i < chain->size(); ++i) {
        if (i > 1)
            *out += ',';
        // A chain of root, third child, first child gives the path [2,0], while "labels" below has
        // three entries. A finding at the root itself has the path [] and one label.
        appendNumber(out, report->walked[static_cast<size_t>((*chain)[i])].childIndex);
    }
    *out += ']';
    key(&entry, "labels");
    *out += '[';
    for (size_t i = 0; i < chain->size(); ++i) {
        if (i > 0)
            *out += ',';
        appendJsonString(out, componentLabel(&report->walked[static_cast<size_t>((*chain)[i])]));
    }
    *out += ']';
    text(&entry, "locator", componentLocator(report, finding.window, *chain));
    text(&entry, "fingerprint", report->fingerprints[index]);
    key(&entry, "name");
    component.readable ? appendJsonString(out, component.name) : void(*out += "null");
    key(&entry, "role");
    component.readable ? appendJsonString(out, component.roleEn) : void(*out += "null");
    key(&entry, "bounds");
    component.readable ? appendBounds(out, finding.bounds) : void(*out += "null");
    text(&entry, "detail", finding.detail);
    text(&entry, "message", rule.advice);
    // `baselineStates` is read only when there is a baseline.
    if (report->withBaseline)
        text(&entry, "baseline", report->baselineStates[index] == kBaselineNew ? "new" : "unchanged");
    // The member is written even when the justification is empty, so its presence alone marks the
    // finding as suppressed.
    if (isSuppressed(report, index))
        text(&entry, "suppressed", justification(report, index));
    closeObject(&entry);
}

// A list of `count` items, one a line, each written by `item`.
template <typename Item>
void appendList(std::string* out, const char* indent, size_t count, Item item) {
    *out += '[';
    // Each item starts on a line of its own, and an empty list stays "[]" without line breaks.
    for (size_t i = 0; i < count; ++i) {
        *out += i > 0 ? ",\n" : "\n";
        *out += indent;
        item(i);
    }
    if (count > 0) {
        *out += '\n';
        // The closing bracket stands two blanks to the left of the items, so `indent` needs at
        // least two characters. Items at 4 blanks put the bracket at 2.
        out->append(indent, strlen(indent) - 2);
    }
    *out += ']';
}

}  // namespace

std::string jsonReport(const CheckReport* report, bool withTree) {
    std::string out = "{\n  \"tool\": \"arbocheck\",\n  \"version\": ";
    appendJsonString(&out, kCheckVersion);
    out += ",\n  \"windows\": ";
    // Shared by the calls for all windows, so that each appendTree goes on where the previous one
    // stopped and the node list is passed over once.
    size_t nextNode = 0;
    appendList(&out, "    ", report->windows.size(), [&](size_t i) {
        const ReportWindow& window = report->windows[i];
        Members entry = openObject(&out);
        text(&entry, "title", window.title);
        number(&entry, "vm", window.vm);
        number(&entry, "components", window.components);
        flag(&entry, "cut", window.cut);
        flag(&entry, "inconclusive", windowInconclusive(&window));
        if (withTree) {
            key(&entry, "tree");
            appendTree(report, static_cast<int>(i), &nextNode, &out);
        }
        closeObject(&entry);
    });
    out += ",\n  \"findings\": ";
    std::vector<int> chain;
    appendList(&out, "    ", report->findings.size(), [&](size_t i) { appendFinding(report, i, &chain, &out); });
    // The member is left out without a baseline, so a reader can tell "no baseline" from "nothing
    // absent", which gives an empty list.
    if (report->withBaseline) {
        out += ",\n  \"absent\": ";
        appendList(&out, "    ", report->absent.size(), [&](size_t i) {
            const AbsentFinding& gone = report->absent[i];
            Members entry = openObject(&out);
            text(&entry, "rule", gone.rule);
            text(&entry, "level", gone.level);
            text(&entry, "locator", gone.locator);
            text(&entry, "fingerprint", gone.fingerprint);
            text(&entry, "message", gone.message);
            closeObject(&entry);
        });
    }
    out += ",\n  \"summary\": ";
    // The outermost object is written as literal text, and its final brace follows after this
    // inner object is closed.
    Members summary = openObject(&out);
    number(&summary, "components", report->components);
    number(&summary, "error", report->counts[kCheckError]);
    number(&summary, "warning", report->counts[kCheckWarning]);
    number(&summary, "review", report->counts[kCheckReview]);
    closeObject(&summary);
    out += "\n}\n";
    return out;
}

namespace {

const char* sarifLevel(CheckLevel level) {
    switch (level) {
    case kCheckError:
        return "error";
    case kCheckWarning:
        return "warning";
    // SARIF has no level for review, so such rules become "note".
    default:
        return "note";
    }
}

// Tags per rule id, for code-scanning services that group findings; a rule
// not listed here is tagged "accessibility" only.
struct RuleTags {
    const char* id;
    const char* topic;
};

const RuleTags kRuleTopics[] = {
    {"name-missing", "names"},         {"image-unnamed", "names"},
    {"name-equals-description", "names"}, {"name-too-long", "names"},
    {"sibling-duplicate", "names"},    {"action-missing", "actions"},
    {"text-missing", "interfaces"},    {"value-missing", "interfaces"},
    {"state-conflict", "states"},      {"not-focusable", "keyboard"},
    {"focus-multiple", "keyboard"},    {"bounds-empty", "geometry"},
    {"bounds-outside-parent", "geometry"}, {"relation-unpaired", "relations"},
    {"radio-ungrouped", "relations"},  {"index-mismatch", "structure"},
    {"context-unreadable", "structure"}, {"label-target-not-control", "relations"},
    {"role-generic", "structure"},     {"name-not-descriptive", "names"},
};

// SARIF wraps its messages and descriptions in an object with a "text" member; this writes that
// object as one member of `object`.
void appendMessage(Members* object, const char* name, const std::string& value) {
    key(object, name);
    Members message = openObject(object->out);
    text(&message, "text", value);
    closeObject(&message);
}

void appendRule(const CheckRule& rule, std::string* out) {
    Members entry = openObject(out);
    text(&entry, "id", rule.id);
    appendMessage(&entry, "shortDescription", rule.checks);
    appendMessage(&entry, "fullDescription", rule.checks);
    appendMessage(&entry, "help", rule.advice);
    // The rule's id serves as the fragment, so the page at kReadmeUri needs an anchor of the same
    // name for each rule.
    text(&entry, "helpUri", std::string(kReadmeUri) + "#" + rule.id);
    key(&entry, "defaultConfiguration");
    Members configuration = openObject(out);
    text(&configuration, "level", sarifLevel(rule.level));
    // A rule that runs only when asked for by name is not enabled by default.
    if (!rule.byDefault)
        flag(&configuration, "enabled", false);
    closeObject(&configuration);
    key(&entry, "properties");
    Members properties = openObject(out);
    key(&properties, "tags");
    *out += "[\"accessibility\"";
    // The search does not stop at a match, so a rule listed under two topics would get both tags.
    for (const RuleTags& tags : kRuleTopics) {
        if (strcmp(tags.id, rule.id) == 0) {
            *out += ',';
            appendJsonString(out, tags.topic);
        }
    }
    *out += ']';
    closeObject(&properties);
    closeObject(&entry);
}

// locations[0]: the file of /artifact, if any, and the component.
void appendLocations(Members* result, const SarifOptions* options, const std::string* name,
                     const std::string& locator) {
    // The inner objects write to the same string as `result`, which must still be open and gets
    // its next member only after the list is closed.
    std::string* out = result->out;
    key(result, "locations");
    *out += '[';
    Members location = openObject(out);
    // The physical location is optional, while the logical one below is always written and tells
    // which component is meant.
    if (!options->artifactUri.empty()) {
        key(&location, "physicalLocation");
        Members physical = openObject(out);
        key(&physical, "artifactLocation");
        Members artifact = openObject(out);
        text(&artifact, "uri", options->artifactUri);
        closeObject(&artifact);
        key(&physical, "region");
        Members region = openObject(out);
        number(&region, "startLine", 1);
        closeObject(&region);
        closeObject(&physical);
    }
    key(&location, "logicalLocations");
    *out += '[';
    Members logical = openObject(out);
    // Null for an absent finding, for which no component label is at hand. The member is then left
    // out.
    if (name != nullptr)
        text(&logical, "name", *name);
    text(&logical, "fullyQualifiedName", locator);
    text(&logical, "kind", "element");
    closeObject(&logical);
    *out += "]";
    closeObject(&location);
    *out += ']';
}

// Services that read SARIF can use this value to match a result with the same one from an earlier
// run.
void appendFingerprint(Members* result, const std::string& fingerprint) {
    key(result, "partialFingerprints");
    Members prints = openObject(result->out);
    text(&prints, "arbocheck/v1", fingerprint);
    closeObject(&prints);
}

void appendResult(const CheckReport* report, size_t index, const SarifOptions* options, std::vector<int>* chain,
                  std::string* out) {
    const ReportFinding& finding = report->findings[index];
    const CheckRule& rule = kCheckRules[finding.rule];
    // Needed before componentLocator below, which reads the chain. The vector is reused from
    // finding to finding.
    componentChain(report, finding.component, chain);
    Members result = openObject(out);
    text(&result, "ruleId", rule.id);
    // Works as an index into the driver's "rules" because sarifReport writes kCheckRules there in
    // table order, with no rule left out.
    number(&result, "ruleIndex", static_cast<int>(finding.rule));
    text(&result, "level", sarifLevel(rule.level));
    appendMessage(&result, "message", findingMessage(finding));
    std::string name = componentLabel(&report->walked[static_cast<size_t>(finding.component)]);
    appendLocations(&result, options, &name, componentLocator(report, finding.window, *chain));
    appendFingerprint(&result, report->fingerprints[index]);
    if (report->withBaseline)
        text(&result, "baselineState", report->baselineStates[index] == kBaselineNew ? "new" : "unchanged");
    if (isSuppressed(report, index)) {
        key(&result, "suppressions");
        *out += '[';
        Members suppression = openObject(out);
        text(&suppression, "kind", "external");
        text(&suppression, "status", "accepted");
        // Unlike in the JSON format, an empty justification is left out; the "suppressions" entry
        // itself marks the result.
        if (!justification(report, index).empty())
            text(&suppression, "justification", justification(report, index));
        closeObject(&suppression);
        *out += ']';
    }
    closeObject(&result);
}

// A baseline finding that this run did not see, as the baseline had it.
void appendAbsent(const AbsentFinding& gone, const SarifOptions* options, std::string* out) {
    Members result = openObject(out);
    text(&result, "ruleId", gone.rule);
    // The baseline gives the rule by its id, so the index is searched for. An id that the table
    // does not have leaves the result with "ruleId" alone.
    for (int rule = 0; rule < kCheckRuleCount; ++rule) {
        if (gone.rule == kCheckRules[rule].id)
            number(&result, "ruleIndex", rule);
    }
    // The level comes as text: "error" and "warning" pass unchanged, and anything else, such as
    // "review", becomes "note".
    text(&result, "level", gone.level == "error" ? "error" : gone.level == "warning" ? "warning" : "note");
    // Each result needs some message text, so an empty one from the baseline is replaced.
    appendMessage(&result, "message", gone.message.empty() ? std::string("No longer found.") : gone.message);
    appendLocations(&result, options, nullptr, gone.locator);
    appendFingerprint(&result, gone.fingerprint);
    text(&result, "baselineState", "absent");
    closeObject(&result);
}

}  // namespace

std::string sarifReport(const CheckReport* report, const SarifOptions* options) {
    std::string out = "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
                      "  \"version\": \"2.1.0\",\n  \"runs\": [\n    {\n      \"tool\": {\"driver\": ";
    Members driver = openObject(&out);
    text(&driver, "name", "arbocheck");
    text(&driver, "version", kCheckVersion);
    text(&driver, "informationUri", kReadmeUri);
    key(&driver, "rules");
    appendList(&out, "        ", kCheckRuleCount, [&](size_t i) { appendRule(kCheckRules[i], &out); });
    closeObject(&driver);
    out += "},\n      \"results\": ";
    std::vector<int> chain;
    size_t found = report->findings.size();
    // One list holds both kinds, the findings first. With 3 findings and 2 absent ones, `i` of 3
    // and 4 reads absent[0] and absent[1].
    appendList(&out, "        ", found + report->absent.size(), [&](size_t i) {
        if (i < found)
            appendResult(report, i, options, &chain, &out);
        else
            appendAbsent(report->absent[i - found], options, &out);
    });
    out += "\n    }\n  ]\n}\n";
    return out;
}
