#!/usr/bin/env python3
"""Checks that the #include lines of one library follow the layers written in docs/DESIGN.md.

The libraries are core < window < app: a library may include its own headers and those of the
libraries before it, never one after it. Inside a library its files fall into layers, lowest
first; a file may include from its own layer and the layers before it. The order is read from the
block of docs/DESIGN.md that starts with ```layers, so the document and the check cannot part.
A file of a library's tests (tests/<library>/) may include from that library and those before it.

Every library compiles with src/ as its include root, so a wrong-way include still compiles: the
check reads the lines instead of relying on the compiler.

  check_includes.py REPOSITORY LIBRARY    checks one library and its tests
  check_includes.py --self-test           plants wrong-way includes in a copy and expects failures
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp")


def read_layers(repository):
    """{library: [layer, ...]} in the libraries' order, each layer a list of names ('*' the rest)."""
    with open(os.path.join(repository, "docs", "DESIGN.md"), encoding="utf-8") as design:
        text = design.read()
    block = re.search(r"^```layers\n(.*?)^```", text, re.S | re.M)
    if not block:
        raise SystemExit("docs/DESIGN.md has no ```layers block")
    libraries = {}
    for line in block.group(1).splitlines():
        if not line.strip():
            continue
        library, _, order = line.partition(":")
        libraries[library.strip()] = [layer.split() for layer in order.split("<")]
    return libraries


def layer_of(relative, layers):
    """The index of the layer a path inside its library belongs to, or None."""
    first = relative.split("/")[0]
    stem = os.path.splitext(os.path.basename(relative))[0]
    for index, names in enumerate(layers):
        for name in names:
            if "/" in relative and name == first:
                return index
            if "/" not in relative and name in (relative, stem):
                return index
    for index, names in enumerate(layers):
        if "*" in names:
            return index
    return None


def sources(folder):
    for root, _, files in os.walk(folder):
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(root, name)


def includes(path):
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def check(repository, library):
    libraries = read_layers(repository)
    if library not in libraries:
        raise SystemExit("docs/DESIGN.md gives no layers for the library %s" % library)
    order = list(libraries)
    rank = order.index(library)
    layers = libraries[library]
    src = os.path.join(repository, "src")
    faults = []

    def library_include(path, number, included):
        """The included library's name when the include names one of ours, after checking it."""
        top = included.split("/")[0]
        if top not in libraries:
            return None
        where = "%s:%d: %s" % (os.path.relpath(path, repository), number, included)
        if not os.path.isfile(os.path.join(src, included)):
            faults.append(where + ": no such file in src/")
        elif order.index(top) > rank:
            faults.append(where + ": %s may not include from %s, which lies above it" % (library, top))
        return top

    for path in sources(os.path.join(src, library)):
        relative = os.path.relpath(path, os.path.join(src, library)).replace(os.sep, "/")
        own = layer_of(relative, layers)
        if own is None:
            faults.append("src/%s/%s is in no layer of docs/DESIGN.md" % (library, relative))
            continue
        for number, included in includes(path):
            if library_include(path, number, included) != library:
                continue
            inner = included.split("/", 1)[1]
            theirs = layer_of(inner, layers)
            if theirs is None:
                faults.append("%s:%d: %s is in no layer of docs/DESIGN.md" % (os.path.relpath(path, repository), number, included))
            elif theirs > own:
                faults.append("%s:%d: %s includes %s from a layer above its own (%s above %s)" % (
                    os.path.relpath(path, repository), number, relative, inner,
                    " ".join(layers[theirs]), " ".join(layers[own])))

    for path in sources(os.path.join(repository, "tests", library)):
        for number, included in includes(path):
            library_include(path, number, included)

    for fault in faults:
        print(fault)
    print("%s: %d wrong-way or broken includes" % (library, len(faults)))
    return not faults


def self_test(repository):
    """The check passes on the tree as it is and fails on each planted wrong-way include."""
    plants = [
        ("core", "src/core/sim/markers.cpp", '#include "window/twips.h"\n'),
        ("core", "src/core/runtime/checked.h", '#include "core/sim/simulation_state.h"\n'),
        ("core", "src/core/sim/markers.cpp", '#include "core/analysis/detection_theory.h"\n'),
        ("window", "src/window/widgets/tick_label.h", '#include "window/layout/layout_table.h"\n'),
        ("window", "src/window/number_text.h", '#include "app/command_line.h"\n'),
        ("core", "tests/core/sim/test_simulation_step.cpp", '#include "window/form1.h"\n'),
    ]
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        for library, relative, line in plants:
            copy = os.path.join(tmp, "repository")
            shutil.rmtree(copy, ignore_errors=True)
            for part in ("src", "tests", "docs"):
                shutil.copytree(os.path.join(repository, part), os.path.join(copy, part))
            with open(os.path.join(copy, relative), "a", encoding="utf-8") as planted:
                planted.write(line)
            result = subprocess.run([sys.executable, __file__, copy, library], capture_output=True, text=True)
            caught = result.returncode != 0 and relative in result.stdout
            print("%s %s in %s" % ("caught" if caught else "MISSED", line.strip(), relative))
            ok = ok and caught
    return ok


if __name__ == "__main__":
    here = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(0 if self_test(here) else 1)
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    sys.exit(0 if check(sys.argv[1], sys.argv[2]) else 1)
