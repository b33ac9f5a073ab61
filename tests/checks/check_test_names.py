#!/usr/bin/env python3
"""Checks that a test program's CTest names are words that stay the same from one listing to the
next: every case of a parameterised suite named by a name generator (not by its index, not by
the bytes of its parameter), its parameter printed in words in the failures, and the listing
identical twice. Every suite is named for the class or unit it tests (`MainWindow`, `RocWindow`,
`Campaign`): no suffix saying it is a test (`...Test`, `...Tests`, `...Fixture`), and never the
bare `Window`, which would name one window as if it were the only one. googletest's own
`...DeathTest` marker stays after such a name, since googletest runs those suites first.

  check_test_names.py TEST_PROGRAM CTEST_PREFIX BUILD_DIRECTORY
  check_test_names.py --self-test TEST_PROGRAM...
      plants misnamed suites in the programs' listings and expects each rejected
"""

import os
import re
import subprocess
import sys

# A suffix that says a suite is a test rather than what it tests.
TEST_SUFFIX = re.compile(r"(Tests?|Fixture)$")
DEATH_MARKER = "DeathTest"


def listing_of(program):
    return subprocess.run([program, "--gtest_list_tests"], capture_output=True, text=True, check=True,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout


def parse_listing(listing):
    """[(suite, name, parameterised, bytes_shown)] of a --gtest_list_tests listing."""
    cases, suite = [], None
    for line in listing.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            if line.endswith(".") or "#" in line:
                suite = line.split("#")[0].strip()
            continue
        if suite is None:
            continue
        name, _, comment = line.strip().partition("#")
        cases.append((suite, suite + name.strip(), "GetParam()" in comment, "byte object" in comment))
    return cases


def suite_name_faults(suite):
    """What is wrong with a suite's name ("Prefix/Suite", "Suite/0" or "Suite", as listed)."""
    faults = []
    parts = [part for part in suite.rstrip(".").split("/") if part and not part.isdigit()]
    for part in parts:
        named = part[: -len(DEATH_MARKER)] if part.endswith(DEATH_MARKER) and len(part) > len(DEATH_MARKER) else part
        if TEST_SUFFIX.search(named):
            faults.append("%s: a suite named as a test; name it for the class or unit it tests, with no "
                          "'%s' suffix" % (suite.rstrip("."), TEST_SUFFIX.search(named).group(1)))
        elif named == "Window":
            faults.append("%s: the bare Window names one window as if it were the only one; name the "
                          "window (MainWindow, RocWindow, CurvesWindow)" % suite.rstrip("."))
    return faults


def listing_faults(cases):
    faults = []
    for suite in dict.fromkeys(case[0] for case in cases):
        faults.extend(suite_name_faults(suite))
    for _, name, parameterised, bytes_shown in cases:
        if parameterised and re.search(r"/\d+$", name):
            faults.append("%s: a parameterised case named by its index; give its suite a name generator" % name)
        if bytes_shown:
            faults.append("%s: its parameter prints as bytes; give the case a PrintTo" % name)
    return faults


def ctest_names(build, prefix):
    listing = subprocess.run(["ctest", "--test-dir", build, "-N", "-R", "^" + re.escape(prefix) + r"\."],
                             capture_output=True, text=True, check=True).stdout
    return [m.group(1) for m in re.finditer(r"^\s*Test\s+#\d+: (.*)$", listing, re.M)]


def ctest_faults(listed, prefix, program_suites=()):
    """The CTest names' own faults; a name of three parts or more has a suite in its second, judged
    here when it is an entry added by hand rather than one of the program's suites."""
    faults = []
    for name in listed:
        if "byte object" in name or "#" in name or "GetParam" in name:
            faults.append("%s: a CTest name made from a parameter's value" % name)
    suites = [name[len(prefix) + 1:].split(".")[0] for name in listed
              if name.startswith(prefix + ".") and name.count(".") >= 2]
    for suite in dict.fromkeys(suite for suite in suites if suite not in program_suites):
        faults.extend("CTest %s" % fault for fault in suite_name_faults(suite))
    if len(set(listed)) != len(listed):
        faults.append("two tests share a name")
    return faults


def main(program, prefix, build):
    faults = []
    first, second = listing_of(program), listing_of(program)
    if first != second:
        faults.append("the test program lists different names from one run to the next")
    cases = parse_listing(first)
    faults.extend(listing_faults(cases))
    listed, again = ctest_names(build, prefix), ctest_names(build, prefix)
    if listed != again:
        faults.append("ctest -N lists different names from one run to the next")
    if len(listed) < len(cases):
        faults.append("ctest lists %d tests of %s, the program %d" % (len(listed), prefix, len(cases)))
    faults.extend(ctest_faults(listed, prefix, {case[0].rstrip(".") for case in cases}))
    for fault in faults:
        print(fault)
    print("%s: %d test names, %d faults" % (prefix, len(listed), len(faults)))
    return not faults


# Misnamed suites planted in a listing, each as googletest lists it, and the suite its fault names.
PLANTS = [
    ("a Test suffix", "HelpWindowTest.\n  ShowsTheGuide\n", "HelpWindowTest"),
    ("a Tests suffix", "CampaignTests.\n  RunsEveryPoint\n", "CampaignTests"),
    ("a Fixture suffix", "MainWindowFixture.\n  OpensInItsStartState\n", "MainWindowFixture"),
    ("the bare Window", "Window.\n  OpensInItsStartState\n", "Window"),
    ("a parameterised suite with a Test suffix",
     "Kernels/ChainKernelTest.\n  StopAlreadyRequestedRunsNoStep/portable  # GetParam() = \"portable\"\n",
     "Kernels/ChainKernelTest"),
    ("a Test suffix before the death marker", "RunTestDeathTest.\n  StopsOnAFault\n", "RunTestDeathTest"),
]
# Planted CTest names, as a CTest entry added by hand would carry them.
CTEST_PLANTS = [
    ("a hand-made entry with a Test suffix", "window.ScaledDrawingTest.AtScaleTwo", "ScaledDrawingTest"),
    ("a hand-made entry of the bare Window", "window.Window.AtScaleTwo", "Window"),
]
# Names that follow the convention, which no rule may reject.
WELL_NAMED = ["MainWindow.", "MainMenu.", "AtDensities/FormulaImage.", "Kernels/ChainKernels.",
              "TrappedFloatingPointDeathTest.", "RocWindow.", "WindowManager.", "TestedThreshold.",
              "Lengths/SweepStatistics."]


def self_test(programs):
    """Each plant added to a real listing is rejected, naming the planted suite; no well-named
    suite is."""
    ok = True
    for suite in WELL_NAMED:
        faults = suite_name_faults(suite)
        if faults:
            print("a well-named suite rejected: %s" % "; ".join(faults))
            ok = False
    for program in programs:
        listing = listing_of(program)
        if not parse_listing(listing):
            print("%s lists no tests, so no plant can be judged" % program)
            ok = False
            continue
        for what, planted, suite in PLANTS:
            faults = listing_faults(parse_listing(listing + planted))
            caught = any(fault.startswith(suite + ":") for fault in faults)
            print("%s %s in %s: %s" % ("caught" if caught else "MISSED", what, os.path.basename(program), suite))
            ok = ok and caught
    for what, name, suite in CTEST_PLANTS:
        faults = ctest_faults([name], name.split(".")[0])
        caught = any(fault.startswith("CTest %s:" % suite) for fault in faults)
        print("%s %s: %s" % ("caught" if caught else "MISSED", what, name))
        ok = ok and caught
    return ok


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "--self-test":
        sys.exit(0 if self_test(sys.argv[2:]) else 1)
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    sys.exit(0 if main(*sys.argv[1:]) else 1)
