#include "report_json.h"

#include <string.h>

#include <nlohmann/json.hpp>

#include "check_version.h"
#include "report_text.h"

// Keys in the order the format gives them.
using json = nlohmann::ordered_json;

namespace {

// Trees nested deeper than this are written without indentation.
const int kMaxIndentedDepth = 64;

json boundsOf(const int32_t bounds[4]) {
    return json::array({bounds[0], bounds[1], bounds[2], bounds[3]});
}

// Each window's "tree": nested components, built from the pre-order list
// without recursion (a chain may be 20,000 levels deep).
void addTrees(const CheckReport* report, json* windows) {
    for (json& window : *windows)
        window["tree"] = nullptr;
    std::vector<json*> open;  // the children arrays of the open components; [0] is the window's slot
    int currentWindow = -1;
    for (const ReportNode& node : report->tree) {
        json entry = {{"name", node.readable ? json(node.name) : json(nullptr)},
                      {"role", node.readable ? json(node.role) : json(nullptr)},
                      {"states", node.readable ? json(node.states) : json(nullptr)},
                      {"bounds", node.readable ? boundsOf(node.bounds) : json(nullptr)},
                      {"children", json::array()}};
        if (node.window != currentWindow) {
            currentWindow = node.window;
            json& slot = (*windows)[static_cast<size_t>(node.window)]["tree"];
            slot = std::move(entry);
            open.assign(1, &slot["children"]);
            continue;
        }
        // Only the deepest open component's children change, so the
        // pointers to its ancestors' arrays stay valid.
        open.resize(static_cast<size_t>(node.depth - 1));
        json* children = open.back();
        children->push_back(std::move(entry));
        open.push_back(&children->back()["children"]);
    }
}

}  // namespace

namespace {

// One finding's place, built when it is written and dropped after.
struct FindingPlace {
    std::vector<int> chain;  // rows from the window's root down to the component
    std::string locator;
};

void placeOf(const CheckReport* report, const ReportFinding& finding, FindingPlace* place) {
    componentChain(report, finding.component, &place->chain);
    place->locator = componentLocator(report, finding.window, place->chain);
}

json findingJson(const CheckReport* report, size_t index, const FindingPlace& place) {
    const ReportFinding& finding = report->findings[index];
    const ReportComponent& component = report->walked[static_cast<size_t>(finding.component)];
    const CheckRule& rule = kCheckRules[finding.rule];
    json path = json::array();
    json labels = json::array();
    for (size_t i = 0; i < place.chain.size(); ++i) {
        const ReportComponent& step = report->walked[static_cast<size_t>(place.chain[i])];
        // The root's own index is not part of the path.
        if (i > 0)
            path.push_back(step.childIndex);
        labels.push_back(componentLabel(&step));
    }
    bool readable = component.readable;
    json entry = {{"rule", rule.id},
                  {"level", checkLevelName(rule.level)},
                  {"window", finding.window},
                  {"path", std::move(path)},
                  {"labels", std::move(labels)},
                  {"locator", place.locator},
                  {"fingerprint", report->fingerprints[index]},
                  {"name", readable ? json(component.name) : json(nullptr)},
                  {"role", readable ? json(component.roleEn) : json(nullptr)},
                  {"bounds", readable ? boundsOf(finding.bounds) : json(nullptr)},
                  {"detail", finding.detail},
                  {"message", rule.advice}};
    if (report->withBaseline)
        entry["baseline"] = report->baselineStates[index] == kBaselineNew ? "new" : "unchanged";
    if (!report->suppressedBy.empty() && report->suppressedBy[index] >= 0)
        entry["suppressed"] = report->suppressions[static_cast<size_t>(report->suppressedBy[index])];
    return entry;
}

// Invalid UTF-8 cannot occur (the conversion makes none); it would be
// replaced rather than thrown on.
std::string dumped(const json& value, int indent) {
    return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// Written piece by piece, one finding at a time, so that the findings'
// paths (whose total grows with depth times findings) exist only as text.
std::string jsonReport(const CheckReport* report, bool withTree) {
    json windows = json::array();
    for (const ReportWindow& window : report->windows)
        windows.push_back({{"title", window.title},
                           {"vm", window.vm},
                           {"components", window.components},
                           {"cut", window.cut}});
    if (withTree)
        addTrees(report, &windows);
    // Indented for people; but indentation grows with the depth, so a deep
    // tree would make the file quadratic in size: then it is compact.
    int deepest = 0;
    if (withTree) {
        for (const ReportNode& node : report->tree)
            deepest = node.depth > deepest ? node.depth : deepest;
    }
    std::string text = "{\n  \"tool\": \"arbocheck\",\n  \"version\": " + dumped(kCheckVersion, -1) + ",\n";
    text += "  \"windows\": [";
    for (size_t i = 0; i < windows.size(); ++i) {
        text += i > 0 ? ",\n    " : "\n    ";
        text += dumped(windows[i], withTree && deepest <= kMaxIndentedDepth ? 2 : -1);
    }
    text += windows.empty() ? "],\n" : "\n  ],\n";
    windows = json();
    text += "  \"findings\": [";
    FindingPlace place;
    for (size_t i = 0; i < report->findings.size(); ++i) {
        placeOf(report, report->findings[i], &place);
        text += i > 0 ? ",\n    " : "\n    ";
        text += dumped(findingJson(report, i, place), -1);
    }
    text += report->findings.empty() ? "],\n" : "\n  ],\n";
    if (report->withBaseline) {
        text += "  \"absent\": [";
        for (size_t i = 0; i < report->absent.size(); ++i) {
            const AbsentFinding& gone = report->absent[i];
            json entry = {{"rule", gone.rule},
                          {"level", gone.level},
                          {"locator", gone.locator},
                          {"fingerprint", gone.fingerprint},
                          {"message", gone.message}};
            text += i > 0 ? ",\n    " : "\n    ";
            text += dumped(entry, -1);
        }
        text += report->absent.empty() ? "],\n" : "\n  ],\n";
    }
    json summary = {{"components", report->components},
                    {"error", report->counts[kCheckError]},
                    {"warning", report->counts[kCheckWarning]},
                    {"review", report->counts[kCheckReview]}};
    text += "  \"summary\": " + dumped(summary, -1) + "\n}\n";
    return text;
}

namespace {

const char* sarifLevel(CheckLevel level) {
    switch (level) {
    case kCheckError:
        return "error";
    case kCheckWarning:
        return "warning";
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

// A rule that runs only when asked for by name is not enabled by default.
json ruleConfiguration(const CheckRule& rule) {
    json configuration = {{"level", sarifLevel(rule.level)}};
    if (!rule.byDefault)
        configuration["enabled"] = false;
    return configuration;
}

json ruleTags(const char* id) {
    json tags = json::array({"accessibility"});
    for (const RuleTags& entry : kRuleTopics) {
        if (strcmp(entry.id, id) == 0)
            tags.push_back(entry.topic);
    }
    return tags;
}

json sarifResult(const CheckReport* report, size_t index, const FindingPlace& place, const SarifOptions* options) {
    const ReportFinding& finding = report->findings[index];
    const CheckRule& rule = kCheckRules[finding.rule];
    json location = json::object();
    if (!options->artifactUri.empty())
        location["physicalLocation"] = {{"artifactLocation", {{"uri", options->artifactUri}}},
                                        {"region", {{"startLine", 1}}}};
    location["logicalLocations"] = json::array({{{"name", componentLabel(&report->walked[static_cast<size_t>(
                                                              finding.component)])},
                                                 {"fullyQualifiedName", place.locator},
                                                 {"kind", "element"}}});
    json result = {{"ruleId", rule.id},
                   {"ruleIndex", static_cast<int>(finding.rule)},
                   {"level", sarifLevel(rule.level)},
                   {"message", {{"text", findingMessage(finding)}}},
                   {"locations", json::array({std::move(location)})},
                   {"partialFingerprints", {{"arbocheck/v1", report->fingerprints[index]}}}};
    if (report->withBaseline)
        result["baselineState"] = report->baselineStates[index] == kBaselineNew ? "new" : "unchanged";
    if (!report->suppressedBy.empty() && report->suppressedBy[index] >= 0) {
        json suppression = {{"kind", "external"}, {"status", "accepted"}};
        const std::string& why = report->suppressions[static_cast<size_t>(report->suppressedBy[index])];
        if (!why.empty())
            suppression["justification"] = why;
        result["suppressions"] = json::array({std::move(suppression)});
    }
    return result;
}

// A baseline finding that this run did not see, as the baseline had it.
json absentResult(const AbsentFinding& gone, const SarifOptions* options) {
    json location = json::object();
    if (!options->artifactUri.empty())
        location["physicalLocation"] = {{"artifactLocation", {{"uri", options->artifactUri}}},
                                        {"region", {{"startLine", 1}}}};
    location["logicalLocations"] = json::array({{{"fullyQualifiedName", gone.locator}, {"kind", "element"}}});
    json result = {{"ruleId", gone.rule}};
    for (int rule = 0; rule < kCheckRuleCount; ++rule) {
        if (gone.rule == kCheckRules[rule].id)
            result["ruleIndex"] = rule;
    }
    const char* level = gone.level == "error" ? "error" : gone.level == "warning" ? "warning" : "note";
    result["level"] = level;
    result["message"] = {{"text", gone.message.empty() ? std::string("No longer found.") : gone.message}};
    result["locations"] = json::array({std::move(location)});
    result["partialFingerprints"] = {{"arbocheck/v1", gone.fingerprint}};
    result["baselineState"] = "absent";
    return result;
}

}  // namespace

std::string sarifReport(const CheckReport* report, const SarifOptions* options) {
    json rules = json::array();
    for (const CheckRule& rule : kCheckRules)
        rules.push_back({{"id", rule.id},
                         {"shortDescription", {{"text", rule.checks}}},
                         {"fullDescription", {{"text", rule.checks}}},
                         {"help", {{"text", rule.advice}}},
                         {"helpUri", std::string(kReadmeUri) + "#" + rule.id},
                         {"defaultConfiguration", ruleConfiguration(rule)},
                         {"properties", {{"tags", ruleTags(rule.id)}}}});
    json tool = {{"driver", {{"name", "arbocheck"},
                             {"version", kCheckVersion},
                             {"informationUri", kReadmeUri},
                             {"rules", std::move(rules)}}}};
    std::string text = "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
                       "  \"version\": \"2.1.0\",\n  \"runs\": [\n    {\n      \"tool\": ";
    text += dumped(tool, -1);
    text += ",\n      \"results\": [";
    // One result at a time, as in the JSON.
    FindingPlace place;
    for (size_t i = 0; i < report->findings.size(); ++i) {
        placeOf(report, report->findings[i], &place);
        text += i > 0 ? ",\n        " : "\n        ";
        text += dumped(sarifResult(report, i, place, options), -1);
    }
    for (size_t i = 0; i < report->absent.size(); ++i) {
        text += i > 0 || !report->findings.empty() ? ",\n        " : "\n        ";
        text += dumped(absentResult(report->absent[i], options), -1);
    }
    text += report->findings.empty() && report->absent.empty() ? "]\n" : "\n      ]\n";
    text += "    }\n  ]\n}\n";
    return text;
}
