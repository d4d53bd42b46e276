#!/usr/bin/env python3
"""Lists the tests of a ctest run that failed and then passed when run again (--repeat until-pass).

Run: passed_on_repeat.py <LastTest.log>. Prints one line per such test and nothing when there is none;
the exit status is always 0, so the run's own status stays what ctest made it.
"""
import re
import sys

TEST = re.compile(r"^\d+/\d+ Test: (.+)$")


def outcomes(lines):
    """(name, passed) for every run of every test, in the order of the log."""
    name = None
    for line in lines:
        line = line.rstrip("\n")
        m = TEST.match(line)
        if m:
            name = m.group(1).strip()
            continue
        if name is not None and line.startswith("Test ") and line.endswith("."):
            yield name, line.startswith("Test Passed")
            name = None


def passed_on_repeat(lines):
    runs = {}
    order = []
    for name, passed in outcomes(lines):
        if name not in runs:
            runs[name] = []
            order.append(name)
        runs[name].append(passed)
    return [n for n in order if len(runs[n]) > 1 and runs[n][-1] and not all(runs[n])]


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 0
    try:
        with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
            flaky = passed_on_repeat(f)
    except OSError as e:
        print(f"passed_on_repeat: {e}", file=sys.stderr)
        return 0
    if flaky:
        print(f"{len(flaky)} test(s) passed only when run again:")
        for n in flaky:
            print(f"  {n}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
