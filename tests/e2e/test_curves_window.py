"""End-to-end test of the window "Curve di rivelazione" in a real X server: F3 opens it, Avvia
runs a campaign of two targets with the linear correlator while its progress bar, read over
AT-SPI, grows and says the points, the pace and the time left, the table lists every point, and
the plot on the screen shows the curves; every Tab stop has a name, and the Alt key of a row's
label moves the focus without ticking anything. On 1366x768 and on 1920x1080 at --scala 1.5
the window lies within the screen, frame included.

Usage: test_curves_window.py EXECUTABLE [SCREENSHOT.png [SMALL-SCREEN-SHOTS-FOLDER]]
"""

import os
import sys
import time

from window_driver import check, count_pixels, extents, passes_on_a_window
from x_session import XSession

TITLE = "Curve di rivelazione"
# The plot's colours of the first two targets.
TARGET_COLOURS = [(0, 114, 178), (213, 94, 0)]
WHITE = (255, 255, 255)
# Where the window goes on the screen, and its size.
PLACE = (1000, 20, 1280, 980)


def plot_node(w):
    """The plot: named as the window and, unlike it, described in words."""
    for node in w.accessibles():
        if node.name == TITLE and node.description and node.getRoleName() != "frame":
            return node
    raise AssertionError("no plot named %r describes itself" % TITLE)


def progress_value(bar):
    return bar.queryValue().currentValue


def test_a_campaign_fills_the_window(w, screenshot_path=None):
    w.key("F3")
    curves = w.find_window(TITLE)
    check(curves is not None, "F3 opens a window titled %r" % TITLE)
    w.xdotool("windowsize", curves, str(PLACE[2]), str(PLACE[3]))
    w.xdotool("windowmove", curves, str(PLACE[0]), str(PLACE[1]))
    time.sleep(0.5)
    w.xdotool("windowactivate", "--sync", curves)
    time.sleep(0.3)

    # Every Tab stop says what it is, to a screen reader as to the eye.
    unnamed = []
    for _ in range(40):
        focused = w.focused()
        if focused is not None and not focused.name:
            unnamed.append((focused.getRoleName(), extents(focused)))
        w.key("Tab")
        time.sleep(0.05)
    check(not unnamed, "every Tab stop has a name: %s" % unnamed)

    # Alt+B on the label "Beta" moves the focus to the first length, and ticks nothing.
    ticked = w.is_checked("Beta 100")
    w.key("alt+b")
    time.sleep(0.5)
    focused = w.focused()
    check(focused is not None and focused.name == "Beta 100", "Alt+B moves the focus to Beta 100: %r" %
          (focused.name if focused else None))
    check(w.is_checked("Beta 100") == ticked, "Alt+B toggles nothing")

    # Two targets (the ticked defaults), the linear correlator, a fixed seed, 10^5 steps a point:
    # long enough for the progress to be seen growing.
    w.key("alt+l")
    check(w.wait_for(lambda: w.is_checked("Correlatore lineare")), "Alt+L ticks the linear correlator")
    w.key("alt+e")
    w.type_text("5")
    w.key("alt+r", "ctrl+a")
    w.type_text("100000")
    w.key("Tab")
    bar = w.by_name("Avanzamento della campagna", role="progress bar")
    check(progress_value(bar) == 0, "nothing done before Avvia")

    status = lambda: w.by_description("Stato della campagna").name
    started = time.time()
    w.key("alt+v")
    values = []
    described = set()
    end = time.time() + 300
    while time.time() < end:
        value = progress_value(bar)
        described.add(bar.description)
        if not values or value != values[-1]:
            values.append(value)
        if value >= bar.queryValue().maximumValue > 1 or status().startswith(("Campagna completa", "Campagna interrotta")):
            break
        time.sleep(0.1)
    # The window may say the campaign ended a moment before the bar is read at its end.
    w.wait_for(lambda: progress_value(bar) >= bar.queryValue().maximumValue > 1, timeout=5)
    if progress_value(bar) != values[-1]:
        values.append(progress_value(bar))
    elapsed = time.time() - started
    print("  the progress bar read %d distinct values over %.1f s: %s ... %s"
          % (len(values), elapsed, values[:4], values[-2:]))
    check(len(values) >= 3 and values == sorted(values), "the progress bar's value grows: %s" % values)
    check(values[-1] == bar.queryValue().maximumValue, "the progress bar reaches its end")
    told = [d for d in described if "punti" in d and "passi al secondo" in d and "rimasti" in d]
    print("  the progress bar told a screen reader: %s" % (told[:1] or sorted(described)[:3]))
    check(told, "the progress bar's description gives the points, the pace and the time left: %s" % sorted(described))
    check(w.wait_for(lambda: status().startswith("Campagna completa"), timeout=30),
          "the campaign ends complete: %r" % status())

    table = w.by_name("Punti", role="table").queryTable()
    check(table.nRows == 50, "a row for each of the 25 points of the two targets, got %d" % table.nRows)
    row = [table.getAccessibleAt(24, c).name for c in range(table.nColumns)]
    print("  the last point of the first target over AT-SPI: %s" % row)
    check(row[0] == "6" and row[1] == "100" and row[2] == "0.01", "Si/Ni, Beta and target: %s" % row[:3])

    plot = plot_node(w)
    description = plot.description
    print("  the plot described: %s" % description[:160])
    check("25 di 25 punti" not in description and "50 di 50 punti misurati" in description,
          "every point described as measured: %r" % description)
    time.sleep(0.5)
    shot = w.screenshot()
    area = extents(plot)
    coloured = [count_pixels(shot, colour, area, 30) for colour in TARGET_COLOURS]
    background = count_pixels(shot, WHITE, area)
    print("  plot area %s: %s pixels of the two targets' colours, %d white" % (area, coloured, background))
    check(all(n > 400 for n in coloured), "both targets' curves are drawn: %s" % coloured)
    check(background < area[2] * area[3], "the plot is more than its background")
    if screenshot_path:
        x, y, width, height = PLACE
        shot.crop((x, max(0, y - 24), x + width, y + height + 4)).save(screenshot_path)


def test_the_window_fits_a_small_screen(w, shot_path=None):
    w.key("F3")
    curves = w.find_window(TITLE)
    check(curves is not None, "F3 opens a window titled %r" % TITLE)
    # Fitted at once, and again when the window manager has framed it.
    time.sleep(1.5)
    _, (_, _, top, bottom) = w.check_within_the_screen(curves)
    check(top + bottom > 0, "the window manager framed the window")
    if shot_path:
        # With a campaign's figures in its tables.
        w.xdotool("windowactivate", "--sync", curves)
        w.key("alt+v")
        time.sleep(4)
        w.screenshot().save(shot_path)


def main():
    executable = sys.argv[1]
    screenshot_path = sys.argv[2] if len(sys.argv) > 2 else None
    failures = 0
    with XSession(2300, 1020) as session:
        failures += not passes_on_a_window(session, executable, test_a_campaign_fills_the_window, (screenshot_path,))
    shots = sys.argv[3] if len(sys.argv) > 3 else None
    for width, height, scale in ((1366, 768, ()), (1920, 1080, ("--scala", "1.5"))):
        with XSession(width, height) as session:
            name = "test_the_window_fits_%dx%d%s" % (width, height, "_at_1.5" if scale else "")
            failures += not passes_on_a_window(session, executable, test_the_window_fits_a_small_screen,
                                               (shots and os.path.join(shots, name[9:] + ".png"),), name=name,
                                               accessible=False, args=scale)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
