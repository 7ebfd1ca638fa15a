#!/usr/bin/env python3
"""Every SARIF file that the arbocheck tests left, checked by the SARIF
Multitool's validator (the schema and its rules): not one error or warning
may be reported. Files whose name holds "artifact" are also checked with the
rules of the GitHub code-scanning upload ("Gh;Sarif").

Arguments: the folder the tests filled, the tools folder that scripts/test
installs the Multitool into (npm). Exit code 0 when every file passes."""
import glob
import json
import os
import subprocess
import sys

TOOL = "node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool"
# The fewest files this run must find: a missing one means the writer
# tests did not run or wrote elsewhere, which must not pass silently.
MINIMUM_FILES = 5


def validate(tool, path, rule_kind, log_path):
    # The file first: the tool's parser takes what follows a list-valued
    # option as more of its values.
    command = [tool, "validate", path, "--output", log_path, "--log", "ForceOverwrite"]
    if rule_kind:
        command += ["--rule-kind", rule_kind]
    if os.path.exists(log_path):
        os.remove(log_path)
    done = subprocess.run(command, capture_output=True, text=True, timeout=300)
    if not os.path.exists(log_path):
        return [f"the validator wrote no log (exit {done.returncode}): {done.stdout}{done.stderr}"]
    log = json.load(open(log_path, encoding="utf-8-sig"))
    problems = []
    for run in log.get("runs", []):
        for notification in run.get("invocations", [{}])[0].get("toolExecutionNotifications", []):
            if notification.get("level", "warning") in ("error", "warning"):
                problems.append("tool: " + notification.get("message", {}).get("text", "?"))
        for result in run.get("results", []):
            level = result.get("level", "warning")
            text = result.get("message", {}).get("text")
            if text is None:
                # Rule messages come as an id and arguments.
                text = f"{result.get('message', {}).get('id')} {result.get('message', {}).get('arguments')}"
            where = result.get("locations", [{}])[0].get("physicalLocation", {}).get("region", {})
            line = f"{level} {result.get('ruleId')} at {where.get('startLine')}:{where.get('startColumn')}: {text}"
            if level in ("error", "warning"):
                problems.append(line)
            else:
                print(f"  {os.path.basename(path)}: {line}")
    return problems


# The shape arbocheck once wrote (logical locations on the result, no
# informationUri): the validator must reject it, or it is not really running.
KNOWN_BAD = """{"$schema": "https://json.schemastore.org/sarif-2.1.0.json", "version": "2.1.0", "runs": [{
  "tool": {"driver": {"name": "arbocheck", "version": "11.0.9.1", "rules": []}},
  "results": [{"ruleId": "name-missing", "message": {"text": "Give it a name."},
               "logicalLocations": [{"fullyQualifiedName": "Form [frame]", "kind": "element"}]}]}]}"""


def main():
    folder, tools = sys.argv[1], sys.argv[2]
    tool = os.path.join(tools, TOOL)
    if not os.access(tool, os.X_OK):
        print(f"the SARIF Multitool is not installed at {tool}: run scripts/test, which installs it from npm")
        return 1
    files = sorted(glob.glob(os.path.join(folder, "*.sarif")))
    print(f"{len(files)} SARIF files in {folder}")
    failures = 0
    if len(files) < MINIMUM_FILES:
        print(f"expected at least {MINIMUM_FILES} SARIF files")
        failures += 1
    log_path = os.path.join(folder, "validation.log.json")
    bad_path = os.path.join(folder, "known-bad.json")
    open(bad_path, "w").write(KNOWN_BAD)
    problems = validate(tool, bad_path, None, log_path)
    os.remove(bad_path)
    print(f"known-bad SARIF: {len(problems)} errors and warnings (must be some)")
    if not any("JSON1005" in p for p in problems):
        print("  the validator did not reject logicalLocations on a result:", problems)
        failures += 1
    for path in files:
        kinds = ["Sarif"] + (["Gh;Sarif"] if "artifact" in os.path.basename(path) else [])
        for kind in kinds:
            problems = validate(tool, path, kind if kind != "Sarif" else None, log_path)
            print(f"{os.path.basename(path)} ({kind}): {len(problems)} errors and warnings")
            for problem in problems:
                print(f"  {problem}")
            failures += 1 if problems else 0
    if os.path.exists(log_path):
        os.remove(log_path)
    print(f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
