#include "report_json.h"

#include <string.h>

#include <nlohmann/json.hpp>

#include "check_version.h"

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

std::string jsonReport(const CheckReport* report, bool withTree) {
    json windows = json::array();
    for (const ReportWindow& window : report->windows)
        windows.push_back({{"title", window.title},
                           {"vm", window.vm},
                           {"components", window.components},
                           {"cut", window.cut}});
    if (withTree)
        addTrees(report, &windows);
    json findings = json::array();
    for (const ReportFinding& finding : report->findings) {
        const CheckRule& rule = kCheckRules[finding.rule];
        findings.push_back({{"rule", rule.id},
                            {"level", checkLevelName(rule.level)},
                            {"window", finding.window},
                            {"path", finding.path},
                            {"labels", finding.labels},
                            {"name", finding.readable ? json(finding.name) : json(nullptr)},
                            {"role", finding.readable ? json(finding.role) : json(nullptr)},
                            {"bounds", finding.readable ? boundsOf(finding.bounds) : json(nullptr)},
                            {"message", rule.advice}});
    }
    json document = {{"tool", "arbocheck"},
                     {"version", kCheckVersion},
                     {"windows", std::move(windows)},
                     {"findings", std::move(findings)},
                     {"summary",
                      {{"components", report->components},
                       {"error", report->counts[kCheckError]},
                       {"warning", report->counts[kCheckWarning]},
                       {"review", report->counts[kCheckReview]}}}};
    // Indented for people; but indentation grows with the depth, so a deep
    // tree would make the file quadratic in size: then it is compact.
    int deepest = 0;
    if (withTree) {
        for (const ReportNode& node : report->tree)
            deepest = node.depth > deepest ? node.depth : deepest;
    }
    // Invalid UTF-8 cannot occur (the conversion makes none); it would be
    // replaced rather than thrown on.
    return document.dump(deepest <= kMaxIndentedDepth ? 2 : -1, ' ', false, json::error_handler_t::replace) + "\n";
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

std::string joinLabels(const std::vector<std::string>& labels) {
    std::string joined;
    for (size_t i = 0; i < labels.size(); ++i) {
        if (i > 0)
            joined += " / ";
        joined += labels[i];
    }
    return joined;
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
    {"context-unreadable", "structure"},
};

json ruleTags(const char* id) {
    json tags = json::array({"accessibility"});
    for (const RuleTags& entry : kRuleTopics) {
        if (strcmp(entry.id, id) == 0)
            tags.push_back(entry.topic);
    }
    return tags;
}

json sarifLocation(const ReportFinding& finding, const SarifOptions* options) {
    json location = json::object();
    if (!options->artifactUri.empty())
        location["physicalLocation"] = {{"artifactLocation", {{"uri", options->artifactUri}}},
                                        {"region", {{"startLine", 1}}}};
    location["logicalLocations"] =
        json::array({{{"fullyQualifiedName", joinLabels(finding.labels)}, {"kind", "element"}}});
    return location;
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
                         {"defaultConfiguration", {{"level", sarifLevel(rule.level)}}},
                         {"properties", {{"tags", ruleTags(rule.id)}}}});
    json results = json::array();
    for (const ReportFinding& finding : report->findings) {
        const CheckRule& rule = kCheckRules[finding.rule];
        results.push_back({{"ruleId", rule.id},
                           {"ruleIndex", static_cast<int>(finding.rule)},
                           {"level", sarifLevel(rule.level)},
                           {"message", {{"text", rule.advice}}},
                           {"locations", json::array({sarifLocation(finding, options)})}});
    }
    json document = {
        {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
        {"version", "2.1.0"},
        {"runs", json::array({{{"tool", {{"driver", {{"name", "arbocheck"},
                                                      {"version", kCheckVersion},
                                                      {"informationUri", kReadmeUri},
                                                      {"rules", std::move(rules)}}}}},
                               {"results", std::move(results)}}})}};
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
