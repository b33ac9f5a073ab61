"""End-to-end test of the second window, "Distribuzioni e curva ROC", in a real X server: F2 opens
it, its threshold box moves the main window's bar, a whole run ends in the usual time with it open,
its table reads the run as the main window's captions do, and its plots show on the screen; on
1366x768 and on 1920x1080 at --scala 1.5 it lies within the screen, frame included.

Usage: test_roc_window.py EXECUTABLE [SCREENSHOT.png]
"""

import re
import subprocess
import sys
import time
import traceback

import pyatspi

from window_driver import RUN_TIMEOUT, Window, pixels
from x_session import XSession

CHECK1 = (4440, 5160, 1935, 375)
LAYOUT_WIDTH = 15375
TITLE = "Distribuzioni e curva ROC"
RED, CYAN = (255, 0, 0), (0, 255, 255)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def xdotool(w, *args):
    return subprocess.run(["xdotool", *args], env=w.session.env, capture_output=True, text=True).stdout


def find_window(w, title, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        found = xdotool(w, "search", "--all", "--onlyvisible", "--pid", str(w.process.pid), "--name",
                        "^%s$" % title).split()
        if found:
            return found[0]
        time.sleep(0.1)
    return None


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def count(shot, colour, box, tolerance=0):
    x0, y0, width, height = box
    n = 0
    for y in range(y0, y0 + height):
        for x in range(x0, x0 + width):
            p = shot.getpixel((x, y))
            n += all(abs(a - b) <= tolerance for a, b in zip(p, colour))
    return n


def longest_vertical_run(shot, colour, box):
    x0, y0, width, height = box
    best = 0
    for x in range(x0, x0 + width):
        run = 0
        for y in range(y0, y0 + height):
            run = run + 1 if shot.getpixel((x, y)) == colour else 0
            best = max(best, run)
    return best


def described(w, name):
    """The plot named so: the box around it has the same name and no description."""
    for node in w.accessibles():
        if node.name == name and node.description:
            return node
    raise AssertionError("no plot named %r describes itself" % name)


def table_row(table_node, row):
    table = table_node.queryTable()
    return [table.getAccessibleAt(row, column).name for column in range(table.nColumns)]


def test_the_second_window_follows_a_run(w, screenshot_path=None):
    # -6 dB on the main window's own bar: five tabs from Command1, then 24 steps of 1 dB.
    for _ in range(5):
        w.key("Tab")
    check("Si/Ni (db)" in w.names_of(w.focused()), "the focus is on the Si/Ni bar")
    for _ in range(4):
        w.key(*["Right"] * 6)
    check(w.value_text("Si/Ni (db)") == "-6", "Si/Ni reads -6, got %r" % w.value_text("Si/Ni (db)"))

    w.key("F2")
    roc = find_window(w, TITLE)
    check(roc is not None, "F2 opens a window titled %r" % TITLE)
    # It opens to the right of the layout, where it hides none of the main window's controls.
    geometry = subprocess.run(["xwininfo", "-id", roc], env=w.session.env, capture_output=True, text=True).stdout
    left = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", geometry).group(1))
    check(left >= w.origin[0] + pixels(LAYOUT_WIDTH),
          "the second window opens beside the layout, at x %d, not over it" % left)
    xdotool(w, "windowsize", roc, "1250", "940")
    xdotool(w, "windowmove", roc, "1040", "30")
    time.sleep(0.5)

    # The threshold typed into the box reaches the main window's bar and its caption.
    xdotool(w, "windowactivate", "--sync", roc)
    time.sleep(0.3)
    w.key("alt+s")
    box = w.by_name("Soglia", role="spin button")
    check(box.getState().contains(pyatspi.STATE_FOCUSED), "Alt+S puts the focus on the threshold box")
    w.key("ctrl+a")
    w.type_text("0.1")
    w.key("Return")
    check(w.wait_for(lambda: w.value_text("Soglia") == "0.1"), "the main window's threshold reads 0.1")

    main = find_window(w, "Form1")
    xdotool(w, "windowactivate", "--sync", main)
    time.sleep(0.3)
    started = time.time()
    w.click_control(CHECK1)
    # A generous wait, not a time goal: the run's pace is measured in bench/.
    reached = w.wait_for(lambda: w.value_text("n° conteggi") == "1000", timeout=RUN_TIMEOUT)
    elapsed = time.time() - started
    print("  a run of 1000 steps with the second window open took %.2f s of wall time" % elapsed)
    check(reached, "the run reaches 1000 within %d s (waited %.2f s)" % (RUN_TIMEOUT, elapsed))
    check(w.wait_for(lambda: not w.is_checked("Avvio/Pausa")), "the box clears itself")

    table = w.by_name("Corse", role="table")
    check(w.wait_for(lambda: table.queryTable().nRows == 1), "one completed run in the table")
    row = table_row(table, 0)
    print("  its row over AT-SPI: %s" % row)
    check(row[0] == "1", "the run's number")
    check(row[1] == "-6" and row[2] == "100" and row[3] == "0.1", "the run's settings: %s" % row[:4])
    check(row[4] == w.value_text("P(FA) %"), "P(FA) %% %r against the caption %r" % (row[4], w.value_text("P(FA) %")))
    check(row[6] == w.value_text("P(D) %"), "P(D) %% %r against the caption %r" % (row[6], w.value_text("P(D) %")))
    check(row[10] == "no", "no setting changed during the run")

    distributions = described(w, "Distribuzioni")
    description = distributions.description
    check(description.startswith("Istogrammi di 1000 passi, soglia 0.1"), "the distributions described: %r" % description)
    check("punto di lavoro" in described(w, "Curva ROC").description.lower(), "the ROC described")

    xdotool(w, "windowactivate", "--sync", roc)
    time.sleep(0.5)
    shot = w.screenshot()
    plot = extents(distributions)
    reds, cyans = count(shot, RED, plot), count(shot, CYAN, plot)
    print("  distributions: %d red and %d cyan pixels" % (reds, cyans))
    check(reds > 300, "the red histogram of beam 348")
    check(cyans > 300, "the cyan histogram of beam 18")
    if screenshot_path:
        shot.crop((0, 0, 1040 + 1250 + 4, 30 + 940 + 30)).save(screenshot_path)
    check(longest_vertical_run(shot, RED, plot) > plot[3] / 2, "the threshold's vertical red line: %d of %d" % (longest_vertical_run(shot, RED, plot), plot[3]))
    curve = extents(described(w, "Curva ROC"))
    predicted, empirical = count(shot, (0, 0, 160), curve, 40), count(shot, (0, 150, 0), curve, 40)
    print("  ROC: %d pixels of the predicted curve, %d of the run's" % (predicted, empirical))
    check(predicted > 200, "the predicted ROC")
    check(empirical > 200, "the run's ROC")



def frame_extents(w, window_id):
    """left, right, top, bottom of the window manager's frame around a window."""
    text = xdotool_free(w, ["xprop", "-id", window_id, "_NET_FRAME_EXTENTS"])
    found = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", text)
    return tuple(int(v) for v in found.groups()) if found else (0, 0, 0, 0)


def xdotool_free(w, command):
    return subprocess.run(command, env=w.session.env, capture_output=True, text=True).stdout


def test_the_second_window_fits_a_small_screen(w, width, height):
    roc = find_window(w, TITLE)
    check(roc is not None, "--roc opens the second window")
    time.sleep(1.0)
    geometry = xdotool_free(w, ["xwininfo", "-id", roc])
    x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", geometry).group(1))
    y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", geometry).group(1))
    shown_width = int(re.search(r"Width:\s+(\d+)", geometry).group(1))
    shown_height = int(re.search(r"Height:\s+(\d+)", geometry).group(1))
    left, right, top, bottom = frame_extents(w, roc)
    print("  on %dx%d: the second window at (%d, %d), %dx%d, frame %s" %
          (width, height, x, y, shown_width, shown_height, (left, right, top, bottom)))
    check(y - top >= 0 and y + shown_height + bottom <= height,
          "the window with its frame lies within the screen's height: %d to %d of %d" %
          (y - top, y + shown_height + bottom, height))
    check(x - left >= 0 and x + shown_width + right <= width,
          "the window with its frame lies within the screen's width: %d to %d of %d" %
          (x - left, x + shown_width + right, width))


def main():
    executable = sys.argv[1]
    screenshot_path = sys.argv[2] if len(sys.argv) > 2 else None
    failures = 0
    with XSession(2300, 1020) as session:
        window = None
        try:
            window = Window(session, executable)
            test_the_second_window_follows_a_run(window, screenshot_path)
            print("ok   test_the_second_window_follows_a_run")
        except Exception:
            failures += 1
            print("FAIL test_the_second_window_follows_a_run")
            traceback.print_exc()
        finally:
            if window:
                window.close()
        # The command line's --roc shows the same window at start, beside the main one.
        window = None
        try:
            window = Window(session, executable, args=("--roc", "--seme", "7"))
            check(find_window(window, "Distribuzioni e curva ROC") is not None, "--roc opens the second window")
            print("ok   test_roc_opens_the_second_window_at_start")
        except Exception:
            failures += 1
            print("FAIL test_roc_opens_the_second_window_at_start")
            traceback.print_exc()
        finally:
            if window:
                window.close()
    # Small screens: the window is kept within them. What its legends and axis titles need is
    # checked at these sizes by the window tests, against each entry's own box.
    for width, height, scale in ((1366, 768, ()), (1920, 1080, ("--scala", "1.5"))):
        with XSession(width, height) as session:
            window = None
            name = "test_the_second_window_fits_%dx%d%s" % (width, height, "_at_1.5" if scale else "")
            try:
                window = Window(session, executable, accessible=False, args=("--roc", "--seme", "7", *scale))
                test_the_second_window_fits_a_small_screen(window, width, height)
                print("ok   " + name)
            except Exception:
                failures += 1
                print("FAIL " + name)
                traceback.print_exc()
            finally:
                if window:
                    window.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
