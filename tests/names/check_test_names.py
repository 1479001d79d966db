#!/usr/bin/env python3
"""Checks the names CTest gives the tests, so that they stay the same from build to build and
`ctest -R` can pick any of them.

    check_test_names.py --ctest CTEST --build BUILD_DIR [--limit N]
    check_test_names.py --self-test

A name fails when it holds a printed test parameter (GoogleTest prints a row without a printer
as its raw bytes, "GetParam() = 88-byte object <60-34 ...>", pointers included), a blank or a
"#", when it is longer than the limit, or when a row of a parameterized suite is named only by
its index ("Rows/Suite.Case/3"): such a suite needs a name generator that names each row for
what it shows. Exits 1 and lists the faulty names, 0 when every name is fine.
"""
import argparse
import json
import re
import subprocess
import sys

DEFAULT_LIMIT = 160
SHOWN_FAULTS = 30

# (what is wrong, test of a name)
RULES = [
    ("holds a printed parameter", lambda name: "object <" in name or "GetParam()" in name),
    ("holds a blank or a '#'", lambda name: re.search(r"[\s#]", name) is not None),
    ("names a parameterized row by its index", lambda name: re.search(r"/\d+$", name) is not None),
]


def faults(names, limit):
    found = []
    for name in names:
        for what, broken in RULES:
            if broken(name):
                found.append((name, what))
        if len(name) > limit:
            found.append((name, f"is {len(name)} characters long (limit {limit})"))
    return found


def listed_names(ctest, build):
    out = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"], check=True,
                         capture_output=True, text=True).stdout
    return [test["name"] for test in json.loads(out)["tests"]]


SELF_TEST_ROWS = [
    # (row name, test name, faulty)
    ("plain_name_passes", "Rows/ParserTest.Parses/quoted_word", False),
    ("tool_test_passes", "scenario.start_delay.x64", False),
    ("raw_parameter_bytes_fail", "Rows/X.Y/a  # GetParam() = 8-byte object <00-11 22-33>", True),
    ("printed_parameter_fails", "Rows/X.Y/a#GetParam()=a", True),
    ("blank_fails", "Rows/X.Y/a b", True),
    ("index_only_row_fails", "Table/MetaiMatch.Pattern/12", True),
    ("digits_inside_a_row_name_pass", "Rows/X.Y/utf16_le_2", False),
    ("overlong_name_fails", "Rows/X.Y/" + "n" * DEFAULT_LIMIT, True),
]


def self_test():
    wrong = [row for row, name, faulty in SELF_TEST_ROWS
             if bool(faults([name], DEFAULT_LIMIT)) != faulty]
    for row in wrong:
        print(f"check_test_names: self-test row {row} gives the wrong answer", file=sys.stderr)
    return 1 if wrong else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ctest")
    parser.add_argument("--build")
    parser.add_argument("--limit", type=int, default=DEFAULT_LIMIT)
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    if not args.ctest or not args.build:
        parser.error("--ctest and --build are needed")
    names = listed_names(args.ctest, args.build)
    found = faults(names, args.limit)
    by_name = {}
    for name, what in found:
        by_name.setdefault(name, []).append(what)
    for name, whats in list(by_name.items())[:SHOWN_FAULTS]:
        print(f"{name[:120]}: {'; '.join(whats)}", file=sys.stderr)
    if len(by_name) > SHOWN_FAULTS:
        print(f"... and {len(by_name) - SHOWN_FAULTS} more", file=sys.stderr)
    print(f"check_test_names: {len(names)} names, {len(by_name)} faulty")
    return 1 if by_name else 0


if __name__ == "__main__":
    sys.exit(main())
