#!/usr/bin/env python3
"""arbocheck's JSON and SARIF of the recorded Swing window, read back by
Python's own JSON parser and checked field by field against what the rules
must find there (written out by hand below). Argument: the folder that
arbocheck_test filled."""
import json
import sys

PANELS = ["Halvane Recorded Window [frame]", "[root pane]", "[layered pane]", "[panel]"]
BUTTONS = PANELS + ["[panel]"]

# The recorded window with the defects that withPlantedDefects plants:
# rule, level, path from the root, labels, name, en_US role, bounds, detail
FINDINGS = [
    ("name-not-descriptive", "review", [0, 1, 1, 0, 0], BUTTONS + ["X [push button]"], "X", "push button",
     [45, 66, 54, 25], "named only by a symbol"),
    ("name-missing", "error", [0, 1, 1, 0, 1], BUTTONS + ["[push button]"], "", "push button",
     [104, 66, 101, 26], "focusable, without a name or a labeledBy target"),
    ("name-missing", "error", [0, 1, 1, 1], PANELS + ["[slider]"], "", "slider", [40, 97, 520, 16],
     "focusable, without a name or a labeledBy target"),
]

RULES = [
    ("name-missing", "error"), ("image-unnamed", "note"), ("action-missing", "error"),
    ("text-missing", "error"), ("value-missing", "error"), ("state-conflict", "error"),
    ("not-focusable", "warning"), ("name-equals-description", "warning"), ("name-too-long", "warning"),
    ("bounds-empty", "warning"), ("relation-unpaired", "note"), ("index-mismatch", "warning"),
    ("bounds-outside-parent", "note"), ("sibling-duplicate", "note"), ("radio-ungrouped", "note"),
    ("focus-multiple", "note"), ("context-unreadable", "error"), ("label-target-not-control", "note"),
    ("role-generic", "warning"), ("name-not-descriptive", "note"),
]

ADVICE = {
    "name-missing": "Give it an accessible name, or a labeledBy relation to its visible label "
                    "(JLabel.setLabelFor).",
    "name-not-descriptive": "Name it after what it does (for example \"Close\"), and keep the symbol for the eye.",
}

failures = []
JSON_FINDINGS = []  # of recorded.json, which the SARIF must agree with


def expect(what, actual, expected):
    if actual != expected:
        failures.append(f"{what}: {actual!r} != {expected!r}")


def load(folder, name):
    raw = open(f"{folder}/{name}", "rb").read()
    expect(f"{name} starts without a byte-order mark", raw[:3] != b"\xef\xbb\xbf", True)
    return json.loads(raw.decode("utf-8"))


def check_json(doc, name):
    expect(f"{name} keys", list(doc.keys()), ["tool", "version", "windows", "findings", "summary"])
    expect(f"{name} tool", doc["tool"], "arbocheck")
    expect(f"{name} version", doc["version"], "11.0.9.1")
    expect(f"{name} windows", len(doc["windows"]), 1)
    window = doc["windows"][0]
    expect(f"{name} window title", window["title"], "Halvane Recorded Window")
    expect(f"{name} window vm", window["vm"], 1)
    expect(f"{name} window components", window["components"], 83)
    expect(f"{name} window cut", window["cut"], False)
    expect(f"{name} finding count", len(doc["findings"]), len(FINDINGS))
    for i, (found, wanted) in enumerate(zip(doc["findings"], FINDINGS)):
        rule, level, path, labels, comp_name, role, bounds, detail = wanted
        expect(f"{name} finding {i} keys", list(found.keys()),
               ["rule", "level", "window", "path", "labels", "locator", "fingerprint", "name", "role", "bounds",
                "detail", "message"])
        expect(f"{name} finding {i} rule", found["rule"], rule)
        expect(f"{name} finding {i} level", found["level"], level)
        expect(f"{name} finding {i} window", found["window"], 0)
        expect(f"{name} finding {i} path", found["path"], path)
        expect(f"{name} finding {i} labels", found["labels"], labels)
        expect(f"{name} finding {i} path and labels", len(found["labels"]), len(found["path"]) + 1)
        expect(f"{name} finding {i} name", found["name"], comp_name)
        expect(f"{name} finding {i} role", found["role"], role)
        expect(f"{name} finding {i} bounds", found["bounds"], bounds)
        expect(f"{name} finding {i} detail", found["detail"], detail)
        expect(f"{name} finding {i} message", found["message"], ADVICE[rule])
    expect(f"{name} summary", doc["summary"], {"components": 83, "error": 2, "warning": 0, "review": 1})


def escaped(text):
    return text.replace("\\", "\\\\").replace("/", "\\/").replace("[", "\\[")


def locator_from_tree(title, tree, path):
    """The locator of the component at `path`, worked out here from the
    written tree: en_US role and name per level, [n] among same siblings."""
    steps = [escaped(title)]
    siblings = [tree]
    node = tree
    for index in [0] + path:
        node = siblings[index]
        same = [s for s in siblings if (s["role"], s["name"]) == (node["role"], node["name"])]
        step = escaped(node["role"] or "") + ":" + escaped(node["name"] or "")
        if len(same) > 1:
            step += f"[{[i for i, s in enumerate(same) if s is node][0] + 1}]"
        steps.append(step)
        siblings = node["children"]
    return "/".join(steps)


def fingerprint(title, locator, rule, ordinal=1):
    """FNV-1a over the parts, each closed by a 0xFF byte, as 16 hex digits."""
    value = 14695981039346656037
    parts = ["arbocheck/v1", title, locator, rule] + ([str(ordinal)] if ordinal > 1 else [])
    for part in parts:
        for byte in part.encode("utf-8") + b"\xff":
            value = ((value ^ byte) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return f"{value:016x}"


def check_tree(doc):
    window = doc["windows"][0]
    tree = window["tree"]
    expect("tree root", (tree["name"], tree["role"], tree["bounds"]), ("Halvane Recorded Window", "frame",
                                                                       [40, 40, 520, 560]))
    expect("tree root states", tree["states"], "enabled,focusable,visible,showing,active,resizable")
    count = 0
    stack = [tree]
    while stack:
        node = stack.pop()
        count += 1
        expect("tree node keys", list(node.keys()), ["name", "role", "states", "bounds", "children"])
        stack.extend(node["children"])
    expect("tree components", count, 83)
    # Each finding's path leads to its component in the tree.
    for i, finding in enumerate(doc["findings"]):
        node = tree
        for index in finding["path"]:
            node = node["children"][index]
        expect(f"tree node of finding {i}", (node["name"], node["role"], node["bounds"]),
               (finding["name"], finding["role"], finding["bounds"]))
    fingerprints = set()
    for i, finding in enumerate(doc["findings"]):
        expect(f"locator of finding {i}", finding["locator"],
               locator_from_tree(window["title"], tree, finding["path"]))
        expect(f"fingerprint of finding {i}", finding["fingerprint"],
               fingerprint(window["title"], finding["locator"], finding["rule"]))
        fingerprints.add(finding["fingerprint"])
    expect("fingerprints all different", len(fingerprints), len(doc["findings"]))
    # By hand: the unnamed button, in the first of three unnamed panels.
    expect("locator of the unnamed button", doc["findings"][1]["locator"],
           "Halvane Recorded Window/frame:Halvane Recorded Window/root pane:/layered pane:/panel:/panel:[1]"
           "/push button:")
    planets = tree["children"][0]["children"][1]["children"][1]["children"][3]["children"][0]["children"][0]
    expect("tree table", [c["name"] for c in planets["children"]],
           ["Mercury", "0", "no", "Earth", "1", "no", "Jupiter", "95", "yes", "Saturn", "146", "yes"])


def check_sarif(doc):
    expect("sarif version", doc["version"], "2.1.0")
    expect("sarif runs", len(doc["runs"]), 1)
    run = doc["runs"][0]
    driver = run["tool"]["driver"]
    expect("sarif driver name", driver["name"], "arbocheck")
    expect("sarif driver version", driver["version"], "11.0.9.1")
    expect("sarif rules", [(r["id"], r["defaultConfiguration"]["level"]) for r in driver["rules"]], RULES)
    expect("sarif rules off by default", [r["id"] for r in driver["rules"]
                                          if r["defaultConfiguration"].get("enabled", True) is False],
           ["name-equals-description"])
    for r in driver["rules"]:
        expect(f"sarif rule {r['id']} has a short description", bool(r["shortDescription"]["text"]), True)
    expect("sarif results", len(run["results"]), len(FINDINGS))
    levels = {"error": "error", "warning": "warning", "review": "note"}
    for i, (result, wanted) in enumerate(zip(run["results"], FINDINGS)):
        rule, level, path, labels = wanted[:4]
        detail = wanted[7]
        expect(f"sarif result {i} ruleId", result["ruleId"], rule)
        expect(f"sarif result {i} level", result["level"], levels[level])
        expect(f"sarif result {i} message", result["message"]["text"], detail + ". " + ADVICE[rule])
        expect(f"sarif result {i} locations", len(result["locations"]), 1)
        logical = result["locations"][0]["logicalLocations"]
        expect(f"sarif result {i} logical locations", len(logical), 1)
        expect(f"sarif result {i} name", logical[0]["name"], labels[-1])
        expect(f"sarif result {i} fullyQualifiedName is the JSON's locator", logical[0]["fullyQualifiedName"],
               JSON_FINDINGS[i]["locator"])
        expect(f"sarif result {i} fingerprint is the JSON's", result["partialFingerprints"],
               {"arbocheck/v1": JSON_FINDINGS[i]["fingerprint"]})


def main():
    folder = sys.argv[1]
    plain = load(folder, "recorded.json")
    check_json(plain, "json")
    JSON_FINDINGS.extend(plain["findings"])
    tree_doc = load(folder, "recorded-tree.json")
    check_json(tree_doc, "json with tree")
    check_tree(tree_doc)
    check_sarif(load(folder, "recorded.sarif"))
    artifact = load(folder, "recorded-artifact.sarif")
    check_sarif(artifact)
    for i, result in enumerate(artifact["runs"][0]["results"]):
        expect(f"sarif result {i} physical location", result["locations"][0]["physicalLocation"],
               {"artifactLocation": {"uri": "app/Main%20Window.java"}, "region": {"startLine": 1}})
    for failure in failures:
        print(failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
