"""A save as its system calls show it (strace): which file took the target's name, whether its
data went to the disk before it did, whether its folder went after, and how a save fares when
every sync to the disk fails.

A file is followed from its open (a named temporary file or an unnamed O_TMPFILE one) through
its descriptor's writes and syncs to the rename or link that gives it the target's name.
"""

import os
import re
import subprocess
import tempfile

CALLS = ("open", "openat", "creat", "write", "writev", "pwrite64", "pwritev", "pwritev2", "fsync",
         "fdatasync", "close", "dup", "dup2", "dup3", "rename", "renameat", "renameat2", "link", "linkat")
SYNCS = ("fsync", "fdatasync")
WRITES = ("write", "writev", "pwrite64", "pwritev", "pwritev2")

_CALL = re.compile(r"^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+|\?)")
_STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


def traced_env(env):
    # LeakSanitizer cannot run under a tracer: a sanitized build checks leaks in its other tests.
    env = dict(env)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    return env


def run_traced(command, env=None, cwd=None, timeout=300):
    """Runs the command under strace -f; its completed process and the calls, in order, as
    (name, arguments, result), an interrupted call joined to its resumption."""
    with tempfile.NamedTemporaryFile(prefix="save-trace-", suffix=".txt") as log:
        done = subprocess.run(["strace", "-f", "-qq", "-s", "4096", "-o", log.name, "-e", "trace=" + ",".join(CALLS),
                               *command], env=traced_env(env or os.environ), cwd=cwd, capture_output=True,
                              timeout=timeout)
        lines = log.read().decode(errors="replace").splitlines()
    pending, calls = {}, []
    for line in lines:
        pid, _, rest = line.partition(" ")
        rest = rest.lstrip()
        if rest.endswith("<unfinished ...>"):
            pending[pid] = rest[: -len("<unfinished ...>")].rstrip()
            continue
        resumed = re.match(r"<\.\.\. \w+ resumed>\s?(.*)$", rest)
        if resumed:
            rest = pending.pop(pid, "") + resumed.group(1)
        match = _CALL.match(pid + " " + rest)
        if match and match.group(4) != "?":
            calls.append((match.group(2), match.group(3), int(match.group(4))))
    return done, calls


def _strings(arguments):
    return [bytes(s, "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8", "replace")
            for s in _STRING.findall(arguments)]


def _first_int(arguments):
    return int(re.match(r"\s*(-?\d+)", arguments).group(1))


def _path(name, cwd):
    full = os.path.normpath(os.path.join(cwd, name))
    return os.path.join(os.path.realpath(os.path.dirname(full)), os.path.basename(full))


def how_the_target_was_saved(calls, target, cwd):
    """The story of the file that took the target's name, as a list of (step, call index): its
    open, its writes, its syncs and its names, up to the call that named it the target; None
    when no file took the name."""
    target = _path(target, cwd)
    descriptors, names = {}, {}
    named = None
    for index, (name, arguments, result) in enumerate(calls):
        if result < 0:
            continue
        strings = _strings(arguments)
        if name in ("open", "openat", "creat") and strings:
            story = [("%s %s%s" % (name, strings[0], " (unnamed)" if "O_TMPFILE" in arguments else ""), index)]
            descriptors[result] = story
            if "O_TMPFILE" not in arguments:
                names[_path(strings[0], cwd)] = story
        elif name in ("dup", "dup2", "dup3"):
            story = descriptors.get(_first_int(arguments))
            if story is not None:
                descriptors[result] = story
        elif name in WRITES or name in SYNCS:
            story = descriptors.get(_first_int(arguments))
            if story is not None and (name in SYNCS or result > 0):
                story.append((name, index))
        elif name == "close":
            descriptors.pop(_first_int(arguments), None)
        elif name in ("link", "linkat") and len(strings) == 2:
            source = re.match(r"/proc/self/fd/(\d+)$", strings[0])
            story = descriptors.get(int(source.group(1))) if source else names.get(_path(strings[0], cwd))
            if story is not None:
                names[_path(strings[1], cwd)] = story
                story.append(("%s to %s" % (name, strings[1]), index))
                if _path(strings[1], cwd) == target:
                    named = list(story)
        elif name in ("rename", "renameat", "renameat2") and len(strings) == 2:
            story = names.pop(_path(strings[0], cwd), None)
            if story is not None:
                names[_path(strings[1], cwd)] = story
                story.append(("%s to %s" % (name, strings[1]), index))
                if _path(strings[1], cwd) == target:
                    named = list(story)
    return named


def folder_synced_after(calls, target, cwd, after):
    """The index of the first sync of the target's folder after the given call, or None: the
    folder opened by any name that leads to it, and that descriptor synced."""
    folder = os.path.dirname(_path(target, cwd))
    opened = set()
    for index, (name, arguments, result) in enumerate(calls):
        if index <= after or result < 0:
            continue
        strings = _strings(arguments)
        if name in ("open", "openat") and strings and os.path.realpath(os.path.join(cwd, strings[0])) == folder:
            opened.add(result)
        elif name == "close":
            opened.discard(_first_int(arguments))
        elif name in SYNCS and _first_int(arguments) in opened:
            return index
    return None


def sync_faults(calls, target, cwd):
    """What is wrong with how the target was saved: nothing when a file was written, synced to
    the disk after its last write, only then given the target's name, and its folder synced
    after that, so that the name lasts. With the story."""
    story = how_the_target_was_saved(calls, target, cwd)
    if story is None:
        return ["no file took the name %s" % target], "nothing"
    told = " → ".join(step for step, _ in story)
    naming = story[-1][1]  # the rename or link onto the target
    writes = [index for step, index in story if step in WRITES]
    syncs = [index for step, index in story if step in SYNCS]
    faults = []
    if not writes:
        faults.append("the file was never written")
    elif not any(writes[-1] < sync < naming for sync in syncs):
        faults.append("no fsync or fdatasync of the file between its last write and the call that names it "
                      "the target")
    if folder_synced_after(calls, target, cwd, naming) is None:
        faults.append("the folder was not synced after the file took its name")
    else:
        told += " → fsync of the folder"
    return faults, told


def run_with_failing_syncs(command, env=None, cwd=None, timeout=300):
    """Runs the command with every fsync and fdatasync failing with EIO, as on a disk that
    reports a lost write only when the data reach it."""
    return subprocess.run(["strace", "-f", "-qq", "-o", os.devnull, "-e", "trace=fsync,fdatasync",
                           "-e", "inject=fsync,fdatasync:error=EIO", *command], env=traced_env(env or os.environ),
                          cwd=cwd, capture_output=True, timeout=timeout)
