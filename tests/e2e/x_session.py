"""A private X session for the end-to-end tests: Xvfb, a window manager so that the window can be
maximized, and a D-Bus session with the accessibility bus, so that the program's controls can be
read from outside the way a screen reader reads them."""

import os
import shutil
import subprocess
import tempfile
import time


def display_range():
    """The X displays the session may take, from TERNA_E2E_DISPLAYS ("first-last" or one number),
    or None to let Xvfb pick a free one."""
    text = os.environ.get("TERNA_E2E_DISPLAYS", "").strip()
    if not text:
        return None
    first, _, last = text.partition("-")
    first, last = int(first), int(last or first)
    if first < 0 or last < first:
        raise ValueError("TERNA_E2E_DISPLAYS is not a range first-last: %r" % text)
    return range(first, last + 1)


class XSession:
    def __init__(self, width=1280, height=1024):
        self.width, self.height = width, height
        self.processes = []
        self.env = dict(os.environ)
        self.tmp = tempfile.mkdtemp(prefix="terna-e2e-")

    def _start_xvfb(self, display=None):
        """Xvfb on the display given, or on one it picks; the display's number, or None when that
        display is taken."""
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb"] + ([":%d" % display] if display is not None else []) +
            ["-displayfd", str(write_fd), "-screen", "0", f"{self.width}x{self.height}x24",
             "-nolisten", "tcp", "-dpi", "96"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as displayfd:
            started = displayfd.readline().strip()
        if not started:
            xvfb.wait()
            return None
        self.processes.append(xvfb)
        return started

    def __enter__(self):
        displays = display_range()
        if displays is None:
            display = self._start_xvfb()
        else:
            display = next((d for d in map(self._start_xvfb, displays) if d is not None), None)
        if not display:
            raise RuntimeError("Xvfb did not start" + ("" if displays is None else
                                                       " on any display of %s" % os.environ["TERNA_E2E_DISPLAYS"]))
        self.env["DISPLAY"] = ":" + display
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env["XDG_RUNTIME_DIR"] = self.tmp
        os.chmod(self.tmp, 0o700)

        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             env=self.env, capture_output=True, text=True, check=True).stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus[0]
        self.bus_pid = int(bus[1])
        self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        self.start_window_manager()
        os.environ.update({k: self.env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")})
        return self

    def start_window_manager(self, timeout=30):
        """Starts openbox and waits until it manages the screen: a window mapped before that is
        never maximized, so a fixed pause fails on a loaded machine."""
        openbox = self.start(["openbox"])
        end = time.time() + timeout
        while time.time() < end:
            root = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                  capture_output=True, text=True).stdout
            if "window id #" in root:
                time.sleep(0.2)
                return
            if openbox.poll() is not None:
                raise RuntimeError("openbox ended: " + openbox.stderr.read().decode(errors="replace"))
            time.sleep(0.1)
        raise RuntimeError("openbox did not take the screen within %d s" % timeout)

    def start(self, command, extra_env=None):
        env = dict(self.env, **(extra_env or {}))
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.processes.append(process)
        return process

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
        try:
            os.kill(self.bus_pid, 15)
        except (OSError, AttributeError):
            pass
        shutil.rmtree(self.tmp, ignore_errors=True)
