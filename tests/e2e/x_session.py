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


class SessionStartError(RuntimeError):
    """An X session that did not start: which step failed, and what it said."""


class XSession:
    def __init__(self, width=1280, height=1024):
        self.width, self.height = width, height
        self.processes = []
        self.env = dict(os.environ)
        self.tmp = tempfile.mkdtemp(prefix="terna-e2e-")
        self.bus_pid = None

    def _start_xvfb(self, display=None):
        """Xvfb on the display given, or on one it picks; the display's number, or None when it did
        not start (the display taken), with what it said in self.xvfb_said."""
        read_fd, write_fd = os.pipe()
        # -noreset: without it the server resets whenever its last client leaves, as the
        # accessibility bus's launcher does once it has named its bus on the root window, and a
        # client connecting during the reset (the window manager, at times) is dropped.
        with tempfile.TemporaryFile(dir=self.tmp) as said:
            xvfb = subprocess.Popen(
                ["Xvfb"] + ([":%d" % display] if display is not None else []) +
                ["-displayfd", str(write_fd), "-screen", "0", f"{self.width}x{self.height}x24",
                 "-nolisten", "tcp", "-dpi", "96", "-noreset"],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=said)
            self.processes.append(xvfb)
            os.close(write_fd)
            with os.fdopen(read_fd) as displayfd:
                started = displayfd.readline().strip()
            if started:
                return started
            xvfb.wait()
            self.processes.remove(xvfb)
            said.seek(0)
            self.xvfb_said = said.read().decode(errors="replace").strip()
            return None

    def __enter__(self):
        """Starts Xvfb, the session bus, the accessibility bus and openbox. When a step fails,
        whatever was started is stopped again and SessionStartError names the step and what it
        said: a with-statement runs no exit for an entry that raised."""
        self.step = "starting"
        try:
            self._start()
        except Exception as error:
            self.__exit__(None, None, None)
            raise SessionStartError("the X session did not start: %s failed: %s" % (self.step, error)) from error
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        self.step = "Xvfb"
        displays = display_range()
        self.xvfb_said = ""
        if displays is None:
            display = self._start_xvfb()
        else:
            display = next((d for d in map(self._start_xvfb, displays) if d is not None), None)
        if not display:
            raise RuntimeError("no display" + ("" if displays is None else
                                               " of %s" % os.environ["TERNA_E2E_DISPLAYS"]) +
                               (": " + self.xvfb_said[-2000:] if self.xvfb_said else ""))
        self.env["DISPLAY"] = ":" + display
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env["XDG_RUNTIME_DIR"] = self.tmp
        os.chmod(self.tmp, 0o700)
        # The program keeps its settings in the session's own configuration folder, so that no
        # test reads what another left, nor the user's.
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.tmp, "config")
        os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)

        self.step = "the session bus (dbus-daemon)"
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             env=self.env, capture_output=True, text=True)
        if bus.returncode != 0:
            raise RuntimeError("exit %d: %s" % (bus.returncode, bus.stderr.strip()))
        address, pid = bus.stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.bus_pid = int(pid)
        self.step = "the accessibility bus (at-spi-bus-launcher)"
        self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        self.step = "the window manager (openbox)"
        self.start_window_manager()
        os.environ.update({k: self.env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                                                    "XDG_CONFIG_HOME")})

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
                raise RuntimeError("openbox ended with status %d: %s"
                                   % (openbox.returncode, openbox.stderr.read().decode(errors="replace").strip()))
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
                    process.wait()
        self.processes = []
        if self.bus_pid is not None:
            try:
                os.kill(self.bus_pid, 15)
            except OSError:
                pass
            self.bus_pid = None
        shutil.rmtree(self.tmp, ignore_errors=True)
