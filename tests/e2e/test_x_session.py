"""End-to-end test of the tests' own X session: one whose start fails at a step (a program
missing from PATH, a window manager that ends at once) stops everything it had started, its
Xvfb included, and says which step failed and what that step said.

Usage: test_x_session.py
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from window_driver import check, passes

HERE = os.path.dirname(os.path.abspath(__file__))
# The programs a session starts through PATH.
PROGRAMS = ("Xvfb", "dbus-daemon", "xprop", "openbox")
FAILING_OPENBOX = "#!/bin/sh\necho 'openbox: nessuno schermo da gestire' >&2\nexit 3\n"


def free_display():
    """A display number no X server holds, from the top of the range the other tests leave."""
    for number in range(899, 700, -1):
        if not os.path.exists("/tmp/.X%d-lock" % number) and not os.path.exists("/tmp/.X11-unix/X%d" % number):
            return number
    raise RuntimeError("no free display between 700 and 899")


def processes_of(display):
    """The processes that belong to a session on the display: its Xvfb, and whatever runs with
    it as DISPLAY (the bus, the accessibility bus, the window manager)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                command = f.read().split(b"\0")
            with open("/proc/%s/environ" % pid, "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        xvfb = os.path.basename(command[0]) == b"Xvfb" and (":%d" % display).encode() in command
        if xvfb or ("DISPLAY=:%d" % display).encode() in environment:
            found.append((int(pid), b" ".join(command).decode(errors="replace")))
    return found


def start_a_session(programs):
    """Starts an XSession in a Python of its own whose PATH holds only the programs given, each
    the real one or a script's text; what it printed, its status and the display it was given."""
    display = free_display()
    with tempfile.TemporaryDirectory() as folder:
        for name, program in programs.items():
            path = os.path.join(folder, name)
            if program is True:
                os.symlink(shutil.which(name), path)
            else:
                with open(path, "w") as script:
                    script.write(program)
                os.chmod(path, 0o755)
        env = dict(os.environ, PATH=folder, TERNA_E2E_DISPLAYS=str(display), PYTHONPATH=HERE)
        done = subprocess.run([sys.executable, "-c", "from x_session import XSession\n"
                               "with XSession(640, 480):\n    print('started')\n"],
                              env=env, capture_output=True, text=True, timeout=120)
    return done, display


def test_a_session_that_fails_to_start_stops_what_it_started_and_says_why():
    cases = (
        ("openbox missing from PATH", {"openbox": None}, "the window manager (openbox) failed", "openbox"),
        ("openbox ending at once", {"openbox": FAILING_OPENBOX}, "the window manager (openbox) failed",
         "status 3: openbox: nessuno schermo da gestire"),
        ("dbus-daemon missing from PATH", {"dbus-daemon": None}, "the session bus (dbus-daemon) failed",
         "dbus-daemon"),
    )
    for name, changed, step, said in cases:
        programs = {program: True for program in PROGRAMS}
        programs.update(changed)
        programs = {program: how for program, how in programs.items() if how is not None}
        started = time.monotonic()
        done, display = start_a_session(programs)
        took = time.monotonic() - started
        # The session's processes go as its start fails; give a loaded machine a moment to reap.
        end = time.monotonic() + 10
        while processes_of(display) and time.monotonic() < end:
            time.sleep(0.1)
        left = processes_of(display)
        last = done.stderr.strip().splitlines()[-1] if done.stderr.strip() else ""
        faults = []
        if done.returncode == 0 or "started" in done.stdout:
            faults.append("the session started (status %d)" % done.returncode)
        if left:
            faults.append("left running: %s" % left)
        if os.path.exists("/tmp/.X%d-lock" % display):
            faults.append("the display :%d is still locked" % display)
        if not last.startswith("x_session.SessionStartError: the X session did not start: " + step):
            faults.append("the error does not name the step (%r): %r" % (step, last))
        elif said not in last:
            faults.append("the error does not say what the step said (%r): %r" % (said, last))
        for process, _ in left:
            os.kill(process, 15)  # so that the next case and the next test find a clean machine
        check(not faults, "%s: %s" % (name, "; ".join(faults)))
        print("%s: failed in %.1f s, nothing left on :%d; %s" % (name, took, display, last))


def main():
    test = test_a_session_that_fails_to_start_stops_what_it_started_and_says_why
    return 0 if passes(test.__name__, test) else 1


if __name__ == "__main__":
    sys.exit(main())
