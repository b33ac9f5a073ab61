"""Runs a command on a display: a private Xvfb with a window manager and an accessibility bus,
the session the end-to-end tests use, on Qt's xcb platform. Exits with the command's status."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from x_session import XSession  # noqa: E402

if __name__ == "__main__":
    with XSession() as session:
        env = dict(session.env, QT_QPA_PLATFORM="xcb")
        sys.exit(subprocess.run(sys.argv[1:], env=env, check=False).returncode)
