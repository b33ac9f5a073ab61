"""Watches one export's system calls (strace): the file that takes the target's name is written,
synced to the disk and only then renamed or linked onto the target, for a new name and over an
existing file; and when every sync fails, the save fails, the old file stays as it was and no
temporary file is left.

Usage: test_save_file_syncs.py WRITE_ONE_FILE
"""

import os
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from save_trace import run_traced, run_with_failing_syncs, sync_faults  # noqa: E402

OLD = b"contenuto di prima\n"
SIZE = 100000


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def prepared(folder, existing):
    target = os.path.join(folder, "dati.csv")
    if existing:
        with open(target, "wb") as f:
            f.write(OLD)
    return target


def test_the_file_is_synced_before_it_takes_the_targets_name(program):
    for existing in (False, True):
        with tempfile.TemporaryDirectory() as folder:
            target = prepared(folder, existing)
            done, calls = run_traced([program, target, str(SIZE)], cwd=folder)
            check(done.returncode == 0, "exit %d: %r" % (done.returncode, done.stderr))
            faults, told = sync_faults(calls, target, folder)
            what = "over an existing file" if existing else "a new file"
            check(not faults, "%s: %s; the file's calls: %s" % (what, "; ".join(faults), told))
            check(os.path.getsize(target) == SIZE and os.listdir(folder) == ["dati.csv"], os.listdir(folder))
            print("%s: %s" % (what, told))


def test_a_failing_sync_fails_the_save_and_keeps_the_old_file(program):
    for existing in (False, True):
        with tempfile.TemporaryDirectory() as folder:
            target = prepared(folder, existing)
            done = run_with_failing_syncs([program, target, str(SIZE)], cwd=folder)
            what = "over an existing file" if existing else "a new file"
            check(done.returncode == 1, "%s: a save whose sync fails exits %d: %r" % (what, done.returncode, done.stderr))
            check("errore di ingresso/uscita del dispositivo".encode() in done.stderr, "%s: says why: %r" % (what, done.stderr))
            check(os.listdir(folder) == (["dati.csv"] if existing else []), "%s: left %s" % (what, os.listdir(folder)))
            if existing:
                with open(target, "rb") as f:
                    check(f.read() == OLD, "the old file was changed")
            print("%s with every sync failing: %s" % (what, done.stderr.decode().strip()))


def main():
    program = os.path.abspath(sys.argv[1])
    failures = 0
    for test in (test_the_file_is_synced_before_it_takes_the_targets_name,
                 test_a_failing_sync_fails_the_save_and_keeps_the_old_file):
        try:
            test(program)
            print("ok   " + test.__name__)
        except Exception:
            failures += 1
            print("FAIL " + test.__name__)
            traceback.print_exc()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
