"""End-to-end test of the second window, "Distribuzioni e curva ROC", in a real X server: F2 opens
it, its threshold box moves the main window's bar, a whole run ends in the usual time with it open,
its table reads the run as the main window's captions do, and its plots show on the screen; on
1366x768 and on 1920x1080 at --scala 1.5 it lies within the screen, frame included.

Usage: test_roc_window.py EXECUTABLE [SCREENSHOT.png]
"""

import sys
import time

import pyatspi

from window_driver import (CHECK1, LAYOUT, ROC_TITLE, RUN_TIMEOUT, check, count_pixels, extents,
                           passes_on_a_window, pixels, window_geometry)
from x_session import XSession

RED, CYAN = (255, 0, 0), (0, 255, 255)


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
    roc = w.find_window(ROC_TITLE)
    check(roc is not None, "F2 opens a window titled %r" % ROC_TITLE)
    # It opens to the right of the layout, where it hides none of the main window's controls.
    left = window_geometry(w.session, roc)[0]
    check(left >= w.origin[0] + pixels(LAYOUT[0]),
          "the second window opens beside the layout, at x %d, not over it" % left)
    w.xdotool("windowsize", roc, "1250", "940")
    w.xdotool("windowmove", roc, "1040", "30")
    time.sleep(0.5)

    # The threshold typed into the box reaches the main window's bar and its caption.
    w.xdotool("windowactivate", "--sync", roc)
    time.sleep(0.3)
    w.key("alt+s")
    box = w.by_name("Soglia", role="spin button")
    check(box.getState().contains(pyatspi.STATE_FOCUSED), "Alt+S puts the focus on the threshold box")
    w.key("ctrl+a")
    w.type_text("0.1")
    w.key("Return")
    check(w.wait_for(lambda: w.value_text("Soglia") == "0.1"), "the main window's threshold reads 0.1")

    main = w.find_window("Form1")
    w.xdotool("windowactivate", "--sync", main)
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

    w.xdotool("windowactivate", "--sync", roc)
    time.sleep(0.5)
    shot = w.screenshot()
    plot = extents(distributions)
    reds, cyans = count_pixels(shot, RED, plot), count_pixels(shot, CYAN, plot)
    print("  distributions: %d red and %d cyan pixels" % (reds, cyans))
    check(reds > 300, "the red histogram of beam 348")
    check(cyans > 300, "the cyan histogram of beam 18")
    if screenshot_path:
        shot.crop((0, 0, 1040 + 1250 + 4, 30 + 940 + 30)).save(screenshot_path)
    check(longest_vertical_run(shot, RED, plot) > plot[3] / 2, "the threshold's vertical red line: %d of %d" % (longest_vertical_run(shot, RED, plot), plot[3]))
    curve = extents(described(w, "Curva ROC"))
    predicted, empirical = count_pixels(shot, (0, 0, 160), curve, 40), count_pixels(shot, (0, 150, 0), curve, 40)
    print("  ROC: %d pixels of the predicted curve, %d of the run's" % (predicted, empirical))
    check(predicted > 200, "the predicted ROC")
    check(empirical > 200, "the run's ROC")


def test_roc_opens_the_second_window_at_start(w):
    check(w.find_window(ROC_TITLE) is not None, "--roc opens the second window")


def test_the_second_window_fits_a_small_screen(w):
    roc = w.find_window(ROC_TITLE)
    check(roc is not None, "--roc opens the second window")
    time.sleep(1.0)
    w.check_within_the_screen(roc)


def main():
    executable = sys.argv[1]
    screenshot_path = sys.argv[2] if len(sys.argv) > 2 else None
    failures = 0
    with XSession(2300, 1020) as session:
        failures += not passes_on_a_window(session, executable, test_the_second_window_follows_a_run,
                                           (screenshot_path,))
        # The command line's --roc shows the same window at start, beside the main one.
        failures += not passes_on_a_window(session, executable, test_roc_opens_the_second_window_at_start,
                                           args=("--roc", "--seme", "7"))
    # Small screens: the window is kept within them. What its legends and axis titles need is
    # checked at these sizes by the window tests, against each entry's own box.
    for width, height, scale in ((1366, 768, ()), (1920, 1080, ("--scala", "1.5"))):
        with XSession(width, height) as session:
            name = "test_the_second_window_fits_%dx%d%s" % (width, height, "_at_1.5" if scale else "")
            failures += not passes_on_a_window(session, executable, test_the_second_window_fits_a_small_screen,
                                               name=name, accessible=False, args=("--roc", "--seme", "7", *scale))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
