"""Drives the real program in its X window with real input events (xdotool), looks at the real
screen (ImageMagick's import) and reads the controls over AT-SPI."""

import io
import re
import subprocess
import time

import pyatspi
from gi.repository import Atspi
from PIL import Image

TWIPS_PER_PIXEL = 15

# How long a run of 1000 steps may take before a test gives up on it: ample on a loaded machine,
# since the tests check what a run does, and bench/ how fast.
RUN_TIMEOUT = 120

def pixels(twips):
    return int(round(twips / TWIPS_PER_PIXEL))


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
    def _xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.session.env, capture_output=True, text=True)

    def _wait_for_window(self, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            found = self._xdotool("search", "--onlyvisible", "--name", "^Form1$").stdout.split()
            if found:
                return found[0]
            if self.process.poll() is not None:
                raise RuntimeError("the program ended: " + self.process.stderr.read().decode())
            time.sleep(0.1)
        raise RuntimeError("no window named Form1")

    def _geometry(self):
        info = subprocess.run(["xwininfo", "-id", self.id], env=self.session.env, capture_output=True,
                              text=True).stdout
        value = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
        return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")

    def _wait_until_maximized(self, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if self._geometry()[2] >= pixels(15375):
                time.sleep(0.3)
                return
            time.sleep(0.1)
        raise AssertionError("the window did not open maximized: %s" % (self._geometry(),))

    def _client_origin(self):
        x, y, _, _ = self._geometry()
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

    # --- input --------------------------------------------------------------------------------
    def at(self, x_twips, y_twips):
        return self.origin[0] + pixels(x_twips), self.origin[1] + pixels(y_twips)

    def click_at(self, x_twips, y_twips):
        x, y = self.at(x_twips, y_twips)
        # No --sync: it waits for a pointer motion, which never comes when the pointer is there.
        self._xdotool("mousemove", str(x), str(y), "sleep", "0.05", "click", "1")
        time.sleep(0.15)

    def click_control(self, box):
        left, top, width, height = box
        self.click_at(left + width / 2, top + height / 2)

    def key(self, *keys):
        self._xdotool("key", "--delay", "60", *keys)
        time.sleep(0.15)

    def type_text(self, text):
        self._xdotool("type", "--delay", "60", text)
        time.sleep(0.15)

    # --- the screen ---------------------------------------------------------------------------
    def screenshot(self, path=None):
        png = subprocess.run(["import", "-window", "root", "png:-"], env=self.session.env,
                             capture_output=True, check=True).stdout
        if path:
            with open(path, "wb") as out:
                out.write(png)
        return Image.open(io.BytesIO(png)).convert("RGB")

    def save_layout_shot(self, path):
        """Saves the part of the screen that the window's layout covers, with its title bar."""
        x, y = self.origin
        self.screenshot().crop((x, max(0, y - 24), x + pixels(15375), y + pixels(10935))).save(path)

    def pixel(self, image, x_twips, y_twips):
        return image.getpixel(self.at(x_twips, y_twips))

    def count_colour(self, image, colour, left, top, right, bottom, tolerance=0):
        (x0, y0), (x1, y1) = self.at(left, top), self.at(right, bottom)
        count = 0
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                p = image.getpixel((x, y))
                count += all(abs(a - b) <= tolerance for a, b in zip(p, colour))
        return count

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
            if node.description == description or node.description.startswith(description + " \u00b7 "):
                return node
        raise AssertionError("nothing describes itself as " + description)

    def by_name(self, name, role=None):
        for node in self.accessibles():
            if node.name == name and (role is None or node.getRoleName() == role):
                return node
        raise AssertionError("nothing is named " + name)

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
