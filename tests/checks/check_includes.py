#!/usr/bin/env python3
"""Checks that the #include lines of one library follow the layers written in docs/DESIGN.md.

The libraries are core < window < app: a library may include its own headers and those of the
libraries before it, never one after it. Inside a library its files fall into layers, lowest
first; a file may include from its own layer and the layers before it. The order is read from the
block of docs/DESIGN.md that starts with ```layers, so the document and the check cannot part.
A file of a library's tests (tests/<library>/) may include from that library and those before it.

Inside one layer the includes themselves say what lies above what: a folder lies above the
folders of its layer that its files include, and a unit (a name.h with its name.cpp) above the
units it includes. So inside a layer nothing may include, directly or through others, what
includes it: the folders of a layer (a file loose at the library's root counts as its own) and
the units inside each folder must include one another without a cycle. Each cycle is reported on
one line with the include, file and line, that makes each of its steps.

Every library compiles with src/ as its include root, so a wrong-way include still compiles: the
check reads the lines instead of relying on the compiler.

  check_includes.py REPOSITORY LIBRARY    checks one library and its tests
  check_includes.py --self-test           plants wrong-way includes in a copy and expects failures
"""

import collections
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


def unit_of(relative):
    """The unit a path inside its library belongs to: its path without the suffix."""
    return os.path.splitext(relative)[0]


def folder_of(relative):
    """The folder a path inside its library lies in ('roc/'); a file at the library's root is its own."""
    return relative.split("/")[0] + "/" if "/" in relative else unit_of(relative)


def sources(folder):
    for root, folders, files in os.walk(folder):
        folders.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(root, name)


def includes(path):
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def strongly_connected(graph):
    """The components of more than one node of {node: {successor: ...}}, each a set (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = len(index)
        stack.append(root)
        on_stack.add(root)
        while work:
            node, successors = work[-1]
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = len(index)
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(graph.get(successor, ())))))
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    component = set()
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        component.add(member)
                        if member == node:
                            break
                    if len(component) > 1:
                        found.append(component)
    return found


def shortest_path(graph, component, start, goal):
    """The nodes of a shortest path from start to goal that stays inside one component."""
    previous = {start: None}
    queue = collections.deque([start])
    while queue:
        node = queue.popleft()
        if node == goal:
            path = [node]
            while previous[path[-1]] is not None:
                path.append(previous[path[-1]])
            return path[::-1]
        for successor in sorted(graph[node]):
            if successor in component and successor not in previous:
                previous[successor] = node
                queue.append(successor)
    raise AssertionError("no path from %s to %s inside its component" % (start, goal))


def covering_cycles(graph, component):
    """Shortest cycles of one component until each of its steps is in one, so that every include
    that closes a cycle is named, not only the first cycle found."""
    covered, found = set(), []
    for node in sorted(component):
        for successor in sorted(graph[node]):
            if successor in component and (node, successor) not in covered:
                cycle = [node] + shortest_path(graph, component, successor, node)[:-1]
                covered.update(zip(cycle, cycle[1:] + cycle[:1]))
                found.append(cycle)
    return found


def check(repository, library):
    libraries = read_layers(repository)
    if library not in libraries:
        raise SystemExit("docs/DESIGN.md gives no layers for the library %s" % library)
    order = list(libraries)
    rank = order.index(library)
    layers = libraries[library]
    src = os.path.join(repository, "src")
    faults = []
    # Inside one layer: {graph key: {from: {to: first include that makes the step}}}, the folders'
    # graph keyed by the layer, the units' graph by the layer and the folder.
    folder_steps = collections.defaultdict(lambda: collections.defaultdict(dict))
    unit_steps = collections.defaultdict(lambda: collections.defaultdict(dict))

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
            where = "%s:%d" % (os.path.relpath(path, repository), number)
            if theirs is None:
                faults.append("%s: %s is in no layer of docs/DESIGN.md" % (where, included))
            elif theirs > own:
                faults.append("%s: %s includes %s from a layer above its own (%s above %s)" % (
                    where, relative, inner, " ".join(layers[theirs]), " ".join(layers[own])))
            elif theirs == own and os.path.isfile(os.path.join(src, included)):
                step = "%s includes %s" % (where, included)
                if folder_of(relative) != folder_of(inner):
                    folder_steps[own][folder_of(relative)].setdefault(folder_of(inner), step)
                elif unit_of(relative) != unit_of(inner):
                    unit_steps[(own, folder_of(relative))][unit_of(relative)].setdefault(unit_of(inner), step)

    def cycles(steps):
        for key in sorted(steps):
            graph = steps[key]
            layer = " ".join(layers[key[0] if isinstance(key, tuple) else key])
            for component in strongly_connected(graph):
                for cycle in covering_cycles(graph, component):
                    links = [graph[a][b] for a, b in zip(cycle, cycle[1:] + cycle[:1])]
                    names = " and ".join(", ".join(cycle).rsplit(", ", 1))
                    faults.append("%s, layer '%s': %s include %s: %s" % (
                        library, layer, names, "each other" if len(cycle) == 2 else "one another", "; ".join(links)))

    cycles(folder_steps)
    cycles(unit_steps)

    for path in sources(os.path.join(repository, "tests", library)):
        for number, included in includes(path):
            library_include(path, number, included)

    for fault in faults:
        print(fault)
    print("%s: %d wrong-way or broken includes or cycles inside a layer" % (library, len(faults)))
    return not faults


# Each plant: the library checked, what it is, and the lines appended to files of a copy.
PLANTS = [
    ("core", "the core including the window", [("src/core/sim/markers.cpp", "window/shared/twips.h")]),
    ("core", "runtime/ including sim/", [("src/core/runtime/checked.h", "core/sim/simulation_state.h")]),
    ("core", "sim/ including theory/", [("src/core/sim/markers.cpp", "core/theory/detection_theory.h")]),
    ("window", "a widget including the layout", [("src/window/widgets/tick_label.h", "window/main/layout/layout_table.h")]),
    ("window", "the window including the app", [("src/window/shared/number_text.h", "app/command_line.h")]),
    ("core", "the core's tests including the window", [("tests/core/sim/test_simulation_step.cpp", "window/main/form1.h")]),
    ("window", "two folders of one layer including each other through one pair of files",
     [("src/window/roc/roc_view.h", "window/detection/curves_table.h"),
      ("src/window/detection/curves_table.h", "window/roc/roc_view.h")]),
    ("window", "two folders of one layer including each other through files that make no cycle",
     [("src/window/roc/roc_view.h", "window/detection/curves_table.h"),
      ("src/window/detection/curves_plot.cpp", "window/roc/roc_tables.h")]),
    ("window", "a leaf of the main window including it", [("src/window/main/frame_pacer.cpp", "window/main/form1.h")]),
    ("window", "the main window including its menu, which includes it",
     [("src/window/main/form1.cpp", "window/main/main_menu.h")]),
    ("window", "both of these at once, two cycles through the main window each named",
     [("src/window/main/frame_pacer.cpp", "window/main/form1.h"), ("src/window/main/form1.cpp", "window/main/main_menu.h")]),
    ("core", "three units of one folder in a ring",
     [("src/core/sim/run_record.h", "core/sim/sample.h"),
      ("src/core/sim/simulation_state.h", "core/sim/run_record.h")]),
    ("core", "two units each of whose .cpp includes the other's header",
     [("src/core/theory/detection_theory.cpp", "core/theory/coincidence.h")]),
    ("app", "the command line and the batch mode including each other",
     [("src/app/command_line.cpp", "app/curve_command.h")]),
]


def copy_of(repository, tmp):
    copy = os.path.join(tmp, "repository")
    shutil.rmtree(copy, ignore_errors=True)
    for part in ("src", "tests", "docs"):
        shutil.copytree(os.path.join(repository, part), os.path.join(copy, part))
    return copy


def run_check(copy, library):
    return subprocess.run([sys.executable, __file__, copy, library], capture_output=True, text=True)


def self_test(repository):
    """Each planted fault fails the check on a copy that passes it unplanted, naming every planted line."""
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        for library in sorted({plant[0] for plant in PLANTS}):
            result = run_check(copy_of(repository, tmp), library)
            if result.returncode != 0:
                print("the unplanted copy fails for %s, so no plant can be judged:\n%s" % (library, result.stdout))
                ok = False
        if not ok:
            return False
        for library, what, lines in PLANTS:
            copy = copy_of(repository, tmp)
            where = []
            for relative, included in lines:
                with open(os.path.join(copy, relative), encoding="utf-8") as source:
                    text = source.read()
                gap = "" if text.endswith("\n") or not text else "\n"
                with open(os.path.join(copy, relative), "a", encoding="utf-8") as planted:
                    planted.write('%s#include "%s"\n' % (gap, included))
                where.append("%s:%d" % (relative, text.count("\n") + 1 + len(gap)))
            result = run_check(copy, library)
            caught = result.returncode != 0 and all(line in result.stdout for line in where)
            print("%s %s: %s" % ("caught" if caught else "MISSED", what, ", ".join(where)))
            if not caught:
                print(result.stdout, end="")
            ok = ok and caught
    return ok


if __name__ == "__main__":
    here = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(0 if self_test(here) else 1)
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    sys.exit(0 if check(sys.argv[1], sys.argv[2]) else 1)
