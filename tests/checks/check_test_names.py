#!/usr/bin/env python3
"""Checks that a test program's CTest names are words that stay the same from one listing to the
next: every case of a parameterised suite named by a name generator (not by its index, not by
the bytes of its parameter), its parameter printed in words in the failures, and the listing
identical twice.

  check_test_names.py TEST_PROGRAM CTEST_PREFIX BUILD_DIRECTORY
"""

import os
import re
import subprocess
import sys


def gtest_names(program):
    listing = subprocess.run([program, "--gtest_list_tests"], capture_output=True, text=True, check=True,
                             env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout
    names, suite = [], None
    for line in listing.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
            continue
        name, _, comment = line.strip().partition("#")
        names.append((suite + name.strip(), "GetParam()" in comment, "byte object" in comment))
    return names


def ctest_names(build, prefix):
    listing = subprocess.run(["ctest", "--test-dir", build, "-N", "-R", "^" + re.escape(prefix) + r"\."],
                             capture_output=True, text=True, check=True).stdout
    return [m.group(1) for m in re.finditer(r"^\s*Test\s+#\d+: (.*)$", listing, re.M)]


def main(program, prefix, build):
    faults = []
    first, second = gtest_names(program), gtest_names(program)
    if first != second:
        faults.append("the test program lists different names from one run to the next")
    for name, parameterised, bytes_shown in first:
        if parameterised and re.search(r"/\d+$", name):
            faults.append("%s: a parameterised case named by its index; give its suite a name generator" % name)
        if bytes_shown:
            faults.append("%s: its parameter prints as bytes; give the case a PrintTo" % name)
    listed, again = ctest_names(build, prefix), ctest_names(build, prefix)
    if listed != again:
        faults.append("ctest -N lists different names from one run to the next")
    if len(listed) < len(first):
        faults.append("ctest lists %d tests of %s, the program %d" % (len(listed), prefix, len(first)))
    for name in listed:
        if "byte object" in name or "#" in name or "GetParam" in name:
            faults.append("%s: a CTest name made from a parameter's value" % name)
    if len(set(listed)) != len(listed):
        faults.append("two tests share a name")
    for fault in faults:
        print(fault)
    print("%s: %d test names, %d faults" % (prefix, len(listed), len(faults)))
    return not faults


if __name__ == "__main__":
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    sys.exit(0 if main(*sys.argv[1:]) else 1)
