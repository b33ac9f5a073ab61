"""Runs a command on a display: a private Xvfb with a window manager and an accessibility bus,
the session the end-to-end tests use, on Qt's xcb platform. Exits with the command's status.
On a loaded machine the session's window manager now and then fails to start: the session is
tried up to three times before the runner gives up."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from x_session import SessionStartError, XSession  # noqa: E402

ATTEMPTS = 3


def started_session():
    for attempt in range(1, ATTEMPTS + 1):
        session = XSession()
        try:
            return session.__enter__()
        except SessionStartError as error:
            if attempt == ATTEMPTS:
                raise
            print("in_x_session: %s; trying again" % error, file=sys.stderr)


if __name__ == "__main__":
    session = started_session()
    try:
        env = dict(session.env, QT_QPA_PLATFORM="xcb")
        status = subprocess.run(sys.argv[1:], env=env, check=False).returncode
    finally:
        session.__exit__(None, None, None)
    sys.exit(status)
