"""The scripts' way to the package manager (scripts/package_manager.sh) waits while another one
holds a lock, as an unattended upgrade or an apt-get in another terminal does, and fails at once
on any other failure. Needs root, to take the package manager's locks itself; changes nothing
installed (apt-get check, and dpkg -r of a package that is not there).

Usage: test_package_manager_lock.py
"""

import fcntl
import os
import subprocess
import sys
import threading
import time

from window_driver import check, passes

HERE = os.path.dirname(os.path.abspath(__file__))
HELPER = os.path.join(HERE, "..", "..", "scripts", "package_manager.sh")
HOLD = 3.0  # seconds the lock is held: a few of the helper's tries


def through_helper(*command):
    script = '. "$1"; shift; package_manager "$@"'
    return subprocess.run(["sh", "-c", script, "sh", HELPER, *command], capture_output=True, text=True,
                          env=dict(os.environ, as_root=""), timeout=300)


def while_locked(lock, command):
    """Runs the command through the helper while another process's lock on the file lasts HOLD
    seconds; gives the result and the time the lock was let go, both on the monotonic clock."""
    taken = threading.Event()
    released = {}

    def hold():
        # fcntl's record locks, as apt and dpkg take them.
        with open(lock, "w") as f:
            fcntl.lockf(f, fcntl.LOCK_EX)
            taken.set()
            time.sleep(HOLD)
            released["at"] = time.monotonic()
            fcntl.lockf(f, fcntl.LOCK_UN)

    holder = threading.Thread(target=hold)
    holder.start()
    taken.wait(60)
    done = through_helper(*command)
    ended = time.monotonic()
    holder.join()
    return done, released["at"], ended


def test_waits_for_each_lock_and_then_succeeds():
    for lock, command in (("/var/lib/dpkg/lock-frontend", ["apt-get", "check"]),
                          ("/var/lib/dpkg/lock", ["apt-get", "check"]),
                          ("/var/lib/dpkg/lock-frontend", ["dpkg", "-r", "no-such-package-of-the-tests"]),
                          ("/var/lib/dpkg/lock", ["dpkg", "-r", "no-such-package-of-the-tests"])):
        done, released, ended = while_locked(lock, command)
        what = "%s while %s is held" % (" ".join(command), lock)
        check(done.returncode == 0, "%s: exit %d: %s" % (what, done.returncode, done.stderr))
        check(ended > released, "%s: ended before the lock was let go" % what)
        check("waiting for another package manager" in done.stderr, "%s: said nothing: %r" % (what, done.stderr))
        print("%s: waited, then exit 0, %.1f s after the lock was let go" % (what, ended - released))


def test_another_failure_is_not_waited_for():
    started = time.monotonic()
    done = through_helper("apt-get", "install", "-y", "no-such-package-of-the-tests")
    took = time.monotonic() - started
    check(done.returncode == 100, "exit %d: %s" % (done.returncode, done.stderr))
    check("Unable to locate package" in done.stderr, done.stderr)
    check("waiting" not in done.stderr, "waited on a failure that is no lock: %r" % done.stderr)
    print("a package that is not there: exit 100 at once (%.1f s), no wait" % took)


def main():
    if os.geteuid() != 0:
        print("skip: the package manager's locks need root")
        return 0
    failures = 0
    for test in (test_waits_for_each_lock_and_then_succeeds, test_another_failure_is_not_waited_for):
        failures += not passes(test.__name__, test)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
