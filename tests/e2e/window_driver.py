"""Drives the real program in its X window with real input events (xdotool), looks at the real
screen (ImageMagick's import) and reads the controls over AT-SPI; with the helpers every
end-to-end test shares: the check, running a test and reporting it, the program's environment
without a display, and what the X tools say of any window of the session."""

import io
import os
import re
import subprocess
import time
import traceback

import pyatspi
from gi.repository import Atspi
from PIL import Image

TWIPS_PER_PIXEL = 15

# How long a run of 1000 steps may take before a test gives up on it: ample on a loaded machine,
# since the tests check what a run does, and bench/ how fast.
RUN_TIMEOUT = 120

# The main window's layout in twips: its size, and its controls' boxes (left, top, width, height).
LAYOUT = (15375, 10935)
CHECK1 = (4440, 5160, 1935, 375)
COMMAND1 = (11280, 2040, 1215, 495)
COMMAND2 = (13680, 2040, 1215, 495)
COMMAND3 = (12600, 2880, 1215, 495)
COMBO1 = (6840, 5760, 855, 315)
HSCROLL1 = (11400, 6480, 1335, 375)
VSCROLL1 = (960, 4800, 495, 2655)
PICTURE1 = (7320, 9600, 5175, 1335)

ROC_TITLE = "Distribuzioni e curva ROC"
# Between the parts of a description, as a screen reader receives it.
SEPARATOR = " \u00b7 "


def pixels(twips):
    return int(round(twips / TWIPS_PER_PIXEL))


def check(condition, message):
    if not condition:
        raise AssertionError(message)


# --- running the tests ---------------------------------------------------------------------------
def passes(name, call):
    """Runs one test; True when it passes. A failed test is reported with its traceback, and the
    others still run."""
    try:
        call()
    except Exception:
        print("FAIL " + name)
        traceback.print_exc()
        return False
    print("ok   " + name)
    return True


def passes_on_a_window(session, executable, test, test_args=(), name=None, **window_options):
    """Runs test(window, *test_args) on a fresh window of the program, closed afterwards whatever
    happens; True when it passes. window_options are Window's (extra_env, accessible, args)."""
    def call():
        window = Window(session, executable, **window_options)
        try:
            test(window, *test_args)
        finally:
            window.close()
    return passes(name or test.__name__, call)


def without_display(**extra):
    """The environment with no display of any kind, and the variables given."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(extra)
    return env


# --- what the X tools say of the session's windows ------------------------------------------------
def x_output(session, *command):
    """What an X tool writes when run in the session."""
    return subprocess.run(command, env=session.env, capture_output=True, text=True).stdout


def xprop(session, window_id, *names):
    return x_output(session, "xprop", "-id", str(window_id), *names)


def windows_named(session, title, pid=None):
    """The shown windows titled so, of one process or of any."""
    return x_output(session, "xdotool", "search", "--all", "--onlyvisible",
                    *(("--pid", str(pid)) if pid is not None else ()), "--name",
                    "^%s$" % re.escape(title)).split()


def find_window(session, title, pid=None, timeout=10, settle=0):
    """The first shown window titled so, waited for; settle seconds more once it shows (for the
    window manager to place it). None when none shows in time."""
    end = time.time() + timeout
    while time.time() < end:
        found = windows_named(session, title, pid)
        if found:
            time.sleep(settle)
            return found[0]
        time.sleep(0.1)
    return None


def window_geometry(session, window_id):
    """x, y, width and height of a window's client area on the screen."""
    info = x_output(session, "xwininfo", "-id", str(window_id))
    value = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
    return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")


def frame_extents(session, window_id):
    """left, right, top, bottom of the window manager's frame around a window."""
    found = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", xprop(session, window_id, "_NET_FRAME_EXTENTS"))
    return tuple(int(v) for v in found.groups()) if found else (0, 0, 0, 0)


# --- pictures and places -------------------------------------------------------------------------
def extents(node):
    """x, y, width and height of an accessible node on the screen."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def count_pixels(image, colour, box, tolerance=0):
    """How many pixels of a box (x, y, width, height) of the image have the colour, each channel
    within the tolerance."""
    x0, y0, width, height = box
    count = 0
    for y in range(y0, y0 + height):
        for x in range(x0, x0 + width):
            p = image.getpixel((x, y))
            count += all(abs(a - b) <= tolerance for a, b in zip(p, colour))
    return count


class Window:
    def __init__(self, session, executable, extra_env=None, accessible=True, args=()):
        env = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_QPA_PLATFORM": "xcb", "LANG": "C.UTF-8",
               "LC_ALL": "C.UTF-8"}
        env.update(extra_env or {})
        self.session = session
        self.process = session.start([executable, *args], env)
        self.id = self._wait_for_window()
        self._wait_until_maximized()
        self.origin = self._client_origin()
        # The accessibility bus is the first session's: a window in a later one is only looked at.
        self.app = self._accessible_app() if accessible else None

    # --- finding the window -------------------------------------------------------------------
    def xdotool(self, *args):
        return x_output(self.session, "xdotool", *args)

    def _wait_for_window(self, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            found = windows_named(self.session, "Form1")
            if found:
                return found[0]
            if self.process.poll() is not None:
                raise RuntimeError("the program ended: " + self.process.stderr.read().decode())
            time.sleep(0.1)
        raise RuntimeError("no window named Form1")

    def geometry(self):
        """x, y, width and height of the main window's client area on the screen."""
        return window_geometry(self.session, self.id)

    def _wait_until_maximized(self, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if self.geometry()[2] >= pixels(LAYOUT[0]):
                time.sleep(0.3)
                return
            time.sleep(0.1)
        raise AssertionError("the window did not open maximized: %s" % (self.geometry(),))

    def _client_origin(self):
        x, y, _, _ = self.geometry()
        return x, y

    def _accessible_app(self, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and app.get_process_id() == self.process.pid:
                    # Read every value afresh from the program, never from a cache that events
                    # may leave behind.
                    desktop.set_cache_mask(Atspi.Cache.NONE)
                    app.set_cache_mask(Atspi.Cache.NONE)
                    return app
            time.sleep(0.2)
        raise RuntimeError("the program is not on the accessibility bus")

    # --- the program's other windows ----------------------------------------------------------
    def windows_named(self, title):
        return windows_named(self.session, title, self.process.pid)

    def find_window(self, title, timeout=10, settle=0):
        """The program's first shown window titled so, or None; see find_window."""
        return find_window(self.session, title, self.process.pid, timeout, settle)

    def check_within_the_screen(self, window_id):
        """Checks that a window with its frame lies within the screen; its geometry and frame."""
        x, y, width, height = window_geometry(self.session, window_id)
        left, right, top, bottom = frame = frame_extents(self.session, window_id)
        screen_width, screen_height = self.session.width, self.session.height
        print("  on %dx%d: the window at (%d, %d), %dx%d, frame %s" %
              (screen_width, screen_height, x, y, width, height, frame))
        check(y - top >= 0 and y + height + bottom <= screen_height,
              "the window with its frame lies within the screen's height: %d to %d of %d" %
              (y - top, y + height + bottom, screen_height))
        check(x - left >= 0 and x + width + right <= screen_width,
              "the window with its frame lies within the screen's width: %d to %d of %d" %
              (x - left, x + width + right, screen_width))
        return (x, y, width, height), frame

    # --- input --------------------------------------------------------------------------------
    def at(self, x_twips, y_twips):
        return self.origin[0] + pixels(x_twips), self.origin[1] + pixels(y_twips)

    def click_pixel(self, x, y):
        """A click at a pixel of the screen."""
        # No --sync: it waits for a pointer motion, which never comes when the pointer is there.
        self.xdotool("mousemove", str(x), str(y), "sleep", "0.05", "click", "1")
        time.sleep(0.15)

    def click_at(self, x_twips, y_twips):
        self.click_pixel(*self.at(x_twips, y_twips))

    def click_control(self, box):
        left, top, width, height = box
        self.click_at(left + width / 2, top + height / 2)

    def key(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)
        time.sleep(0.15)

    def type_text(self, text):
        self.xdotool("type", "--delay", "60", text)
        time.sleep(0.15)

    # --- the screen ---------------------------------------------------------------------------
    def screenshot(self, path=None):
        png = subprocess.run(["import", "-window", "root", "png:-"], env=self.session.env,
                             capture_output=True, check=True).stdout
        if path:
            with open(path, "wb") as out:
                out.write(png)
        return Image.open(io.BytesIO(png)).convert("RGB")

    def layout_picture(self, scale=1):
        """The part of the screen the window's layout covers at a scale, in the screen's pixels."""
        x, y = self.origin
        width, height = (round(pixels(v) * scale) for v in LAYOUT)
        return self.screenshot().crop((x, y, x + width, y + height))

    def save_layout_shot(self, path):
        """Saves the part of the screen that the window's layout covers, with its title bar."""
        x, y = self.origin
        self.screenshot().crop((x, max(0, y - 24), x + pixels(LAYOUT[0]), y + pixels(LAYOUT[1]))).save(path)

    def pixel(self, image, x_twips, y_twips):
        return image.getpixel(self.at(x_twips, y_twips))

    def count_colour(self, image, colour, left, top, right, bottom, tolerance=0):
        """count_pixels over the box from (left, top) to (right, bottom) in twips, both included."""
        (x0, y0), (x1, y1) = self.at(left, top), self.at(right, bottom)
        return count_pixels(image, colour, (x0, y0, x1 - x0 + 1, y1 - y0 + 1), tolerance)

    # --- accessibility ------------------------------------------------------------------------
    def accessibles(self):
        found = []

        def walk(node, depth=0):
            if node is None or depth > 12:
                return
            found.append(node)
            for i in range(node.childCount):
                walk(node.getChildAtIndex(i), depth + 1)

        self.app.clear_cache()
        walk(self.app)
        return found

    def by_description(self, description):
        for node in self.accessibles():
            if node.description == description or node.description.startswith(description + SEPARATOR):
                return node
        raise AssertionError("nothing describes itself as " + description)

    def by_name(self, name, role=None):
        for node in self.accessibles():
            if node.name == name and (role is None or node.getRoleName() == role):
                return node
        raise AssertionError("nothing is named " + name)

    def scroll_bar(self, name):
        return self.by_name(name, role="scroll bar")

    def value_text(self, description):
        return self.by_description(description).name

    def focused(self):
        for node in self.accessibles():
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return node
        return None

    @staticmethod
    def names_of(node):
        """What a screen reader announces for a control: its name, its parent's, its labels'."""
        names = {node.name}
        if node.parent is not None:
            names.add(node.parent.name)
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for i in range(relation.getNTargets()):
                    names.add(relation.getTarget(i).name)
        return names

    def is_checked(self, name):
        return self.by_name(name).getState().contains(pyatspi.STATE_CHECKED)

    def wait_for(self, condition, timeout=10.0, interval=0.05):
        end = time.time() + timeout
        while time.time() < end:
            if condition():
                return True
            time.sleep(interval)
        return condition()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(5)
