"""End-to-end test of the program among other windows on a desktop, in a real X server with a
window manager: the windows carry the icon and the class the desktop entry names, the second
window stays above the main one when the main one is clicked, a scale draws the whole layout as
at 1 only larger, a scale too large for the screen is lowered with one line saying so, and the
help written to a full device is an error.

Usage: test_window_manager.py EXECUTABLE [SHOT-FOLDER]
"""

import os
import re
import subprocess
import sys
import time

from PIL import Image, ImageChops, ImageStat

from window_driver import CHECK1, LAYOUT, ROC_TITLE, Window, check, passes, pixels, x_output, xprop
from x_session import XSession

DESKTOP_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                            "io.github.simulatore_terna.SimulatoreTerna.desktop")
SCALE = float(os.environ.get("TERNA_TEST_SCALE", "1.5"))


def second_window(w):
    roc = w.find_window(ROC_TITLE, settle=0.5)
    check(roc is not None, "no window " + ROC_TITLE)
    return roc


def stacking(session):
    text = x_output(session, "xprop", "-root", "_NET_CLIENT_LIST_STACKING")
    return [int(value, 16) for value in re.findall(r"0x[0-9a-f]+", text)]


def test_help_to_a_full_device_is_an_error(session, executable):
    with open("/dev/full", "w") as full:
        result = subprocess.run([executable, "--help"], stdout=full, stderr=subprocess.PIPE, text=True)
    check(result.returncode != 0, "--help >/dev/full exits %d" % result.returncode)
    check("standard output" in result.stderr, "and says why: %r" % result.stderr)


def test_windows_carry_the_icon_and_the_desktop_entrys_class(session, executable):
    with open(DESKTOP_FILE, encoding="utf-8") as entry:
        wm_class = re.search(r"^StartupWMClass=(.*)$", entry.read(), re.M).group(1)
    w = Window(session, executable, args=["--roc"])
    try:
        for window in (w.id, second_window(w)):
            props = xprop(session, window, "WM_CLASS", "_NET_WM_ICON")
            classes = re.search(r'WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"', props)
            check(classes and classes.group(2) == wm_class, "WM_CLASS %s, the entry's %s" % (props[:80], wm_class))
            check("_NET_WM_ICON(CARDINAL) = " in props and "Icon (" in props, "the window has an icon: " + props[:200])
    finally:
        w.close()


def test_the_second_window_stays_above_after_a_click_on_the_main_one(session, executable):
    w = Window(session, executable, args=["--roc"])
    try:
        roc = int(second_window(w))
        main = int(w.id)
        transient = xprop(session, str(roc), "WM_TRANSIENT_FOR")
        check("window id # 0x%x" % main in transient, "the second window belongs to the main one: " + transient)
        for _ in range(2):  # Avvio, then Pausa
            w.click_control(CHECK1)
            time.sleep(0.5)
            order = stacking(session)
            check(main in order and roc in order, "both windows are listed: %s" % order)
            check(order.index(roc) > order.index(main), "the second window is above the main one: %s" % order)
        check(w.is_checked("Avvio/Pausa") is False, "the two clicks started and paused the run")
    finally:
        w.close()


def test_a_scale_draws_the_layout_as_at_one(session, executable, shots=None):
    pictures = {}
    for scale in (1, SCALE):
        w = Window(session, executable, args=["--scala", str(scale), "--seme", "3"])
        try:
            time.sleep(1)
            pictures[scale] = w.layout_picture(scale).convert("L")
        finally:
            w.close()
        if shots:
            pictures[scale].save(os.path.join(shots, "scala-%s.png" % scale))
    at_one = pictures[1]
    back = pictures[SCALE].resize(at_one.size, Image.LANCZOS)
    black = lambda image: sum(image.histogram()[:40]) / (image.width * image.height)
    # Captions are thin black strokes on grey: at 1 a few per cent of the layout is that dark.
    # Blocks of black would cover a large part of it.
    check(black(back) < black(at_one) + 0.03, "dark pixels: %.3f at the scale, %.3f at 1" % (black(back), black(at_one)))
    difference = ImageStat.Stat(ImageChops.difference(back, at_one)).mean[0]
    print("dark pixels %.3f at 1.5 scaled back, %.3f at 1; mean difference %.2f grey levels"
          % (black(back), black(at_one), difference))
    # Scaled back, the picture differs from the one at 1 only where strokes are resampled.
    check(difference < 12, "the picture at the scale scaled back differs from the one at 1 by %.1f grey levels" % difference)


def test_a_scale_too_large_for_the_screen_is_lowered(session, executable):
    w = Window(session, executable, args=["--scala", "4"])
    try:
        _, _, width, height = w.geometry()
        check(width <= session.width and height <= session.height, "the window fits: %dx%d" % (width, height))
        check(width >= pixels(LAYOUT[0]) * 1.4, "and is still enlarged: %d" % width)
    finally:
        w.close()
    lines = w.process.stderr.read().decode().splitlines()
    lowered = [line for line in lines if "--scala 4" in line]
    check(len(lowered) == 1 and "si usa 1." in lowered[0], "one line says the factor is lowered: %s" % lines)


TESTS = [
    test_help_to_a_full_device_is_an_error,
    test_windows_carry_the_icon_and_the_desktop_entrys_class,
    test_the_second_window_stays_above_after_a_click_on_the_main_one,
    test_a_scale_draws_the_layout_as_at_one,
    test_a_scale_too_large_for_the_screen_is_lowered,
]


def main():
    executable = sys.argv[1]
    shots = sys.argv[2] if len(sys.argv) > 2 else None
    failures = 0
    with XSession(1920, 1200) as session:
        for test in TESTS:
            args = (shots,) if test is test_a_scale_draws_the_layout_as_at_one else ()
            failures += not passes(test.__name__, lambda: test(session, executable, *args))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
