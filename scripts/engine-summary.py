#!/usr/bin/env python3
"""Prints one line: how many tests of a ctest run passed, skipped and failed on each database engine.

    scripts/engine-summary.py BUILD_DIR JUNIT_FILE

JUNIT_FILE is what `ctest --output-junit` wrote for the run in BUILD_DIR. A test labelled `postgresql`
ran on the PostgreSQL server; every other test ran on SQLite files. The steps that start and stop the
test server are no tests of an engine and are not counted.
"""
import json
import subprocess
import sys
import xml.etree.ElementTree as ET


def labels_by_test(build_dir):
    """The labels of each test, and the names of the fixtures' setup and cleanup steps."""
    listing = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True).stdout
    labels, steps = {}, set()
    for test in json.loads(listing).get("tests", []):
        found = []
        for prop in test.get("properties", []):
            if prop.get("name") == "LABELS":
                found = prop.get("value", [])
            if prop.get("name") in ("FIXTURES_SETUP", "FIXTURES_CLEANUP"):
                steps.add(test["name"])
        labels[test["name"]] = found
    return labels, steps


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    build_dir, junit = sys.argv[1:]
    labels, steps = labels_by_test(build_dir)
    engines = {"SQLite": {"passed": 0, "skipped": 0, "failed": 0, "not run": 0},
               "PostgreSQL": {"passed": 0, "skipped": 0, "failed": 0, "not run": 0}}
    for case in ET.parse(junit).getroot().iter("testcase"):
        name = case.get("name", "")
        if name in steps:
            continue
        engine = "PostgreSQL" if "postgresql" in labels.get(name, []) else "SQLite"
        status = case.get("status")
        if case.find("skipped") is not None:
            outcome = "skipped"
        elif status == "run":
            outcome = "passed"
        elif status == "fail" or case.find("failure") is not None:
            outcome = "failed"
        else:
            outcome = "not run"
        engines[engine][outcome] += 1
    parts = []
    for engine, counts in engines.items():
        shown = ", ".join(f"{n} {what}" for what, n in counts.items() if n or what != "not run")
        parts.append(f"{engine} {shown}")
    print("Tests per database engine: " + "; ".join(parts))


if __name__ == "__main__":
    main()
