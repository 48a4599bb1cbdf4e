#!/usr/bin/env python3
"""Counts the tests of a test-command run from the JUnit reports its ctest runs wrote.

A ctest entry that ran a JUnit class counts as the tests the console launcher reports in its
output; every other entry (a GoogleTest case, a script) counts as one test.
Usage: test_totals.py REPORT.xml... ; prints "PASSED FAILED SKIPPED".
"""
import re
import sys
import xml.etree.ElementTree as ET

LAUNCHER = re.compile(r"\[\s*(\d+) tests (successful|failed|skipped|aborted)\s*\]")


def count(case):
    out = case.findtext("system-out") or ""
    launcher = {kind: int(n) for n, kind in LAUNCHER.findall(out)}
    failed_entry = case.find("failure") is not None or case.find("error") is not None
    if launcher:
        passed, failed = launcher.get("successful", 0), launcher.get("failed", 0)
        if failed_entry and not failed:
            # The JVM failed although JUnit counted no failure (a JNI warning, a crash at exit):
            # one test's worth of failure, so that the run cannot pass.
            passed, failed = max(passed - 1, 0), 1
        return passed, failed, launcher.get("skipped", 0) + launcher.get("aborted", 0)
    if case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
        return 0, 0, 1
    return (0, 1, 0) if failed_entry or case.get("status") == "fail" else (1, 0, 0)


def main(paths):
    totals = [0, 0, 0]
    for path in paths:
        for case in ET.parse(path).getroot().iter("testcase"):
            totals = [t + c for t, c in zip(totals, count(case))]
    print(*totals)


if __name__ == "__main__":
    main(sys.argv[1:])
