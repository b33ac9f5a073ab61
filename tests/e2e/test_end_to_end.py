"""End-to-end tests of the real program in a real X server, driven by real input events, seen on
the real screen and read over AT-SPI.

Usage: test_end_to_end.py EXECUTABLE [SCREENSHOT.png]
"""

import math
import sys
import time

from window_driver import (CHECK1, COMBO1, COMMAND1, COMMAND2, COMMAND3, HSCROLL1, PICTURE1, RUN_TIMEOUT, VSCROLL1,
                           check, passes_on_a_window, pixels)
from x_session import XSession

BLACK, BLUE, RED, CYAN, WHITE = (0, 0, 0), (0, 0, 255), (255, 0, 0), (0, 255, 255), (255, 255, 255)
PLOT = (2760, 500, 6600, 3700)


def crt(x):
    rho = 1 / (1 + 1 / (10 ** (x / 20)) ** 2)
    return (2 / 3.14) * math.atan(rho / math.sqrt(1 - rho * rho))


def count(window):
    text = window.value_text("n° conteggi")
    return int(text) if text else 0


def test_opens_in_its_start_state(w):
    shot = w.screenshot()
    check(w.pixel(shot, 2760, 500) == BLACK, "the frame's corner point")
    check(w.pixel(shot, 4600, 2000) == BLACK, "the vertical axis")
    check(w.pixel(shot, 6000, 2000) == CYAN, "the beam-18 bar")
    check(w.pixel(shot, 3680, 3337) == RED, "the beam-348 circle")
    check(w.value_text("Si/Ni (db)") == "18", "Label3 reads 18")
    check(w.value_text("Soglia") == "0", "Label18 reads 0")
    check(w.value_text("n° conteggi") == "", "no count yet")
    check(not w.is_checked("Avvio/Pausa"), "the box starts clear")
    focused = w.focused()
    check(focused is not None and focused.name == "Crt = f(Si/Ni)", "the focus starts on Command1")


def test_tab_follows_the_layouts_order(w):
    expected = ["Crsp = f(Si/Ni)", "Beta", "Reset", "Crt = (2/\u03c0) ArcSen [1 / (1 + (Ni/Si)\u00b2)]",
                "Si/Ni (db)", "Soglia", "Avvio/Pausa", "Crt = f(Si/Ni)"]
    for name in expected:
        w.key("Tab")
        focused = w.focused()
        names = w.names_of(focused) if focused is not None else set()
        check(name in names, "Tab should reach %r, reached %r" % (name, names))


def test_keyboard_moves_the_bars_and_presses_the_controls(w):
    # From Command1: five tabs to HScroll1.
    for _ in range(5):
        w.key("Tab")
    check("Si/Ni (db)" in w.names_of(w.focused()), "the focus is on the Si/Ni bar: %s" % w.names_of(w.focused()))
    w.key("Right")
    check(w.value_text("Si/Ni (db)") == "17", "Right arrow moves Si/Ni by 1 dB")
    w.key("Next")
    check(w.value_text("Si/Ni (db)") == "16", "Page Down moves it by the large step of 1")
    w.key("Left", "Left")
    check(w.value_text("Si/Ni (db)") == "18", "Left arrow moves it back")
    w.key("Tab")
    w.key("Down")
    check(w.value_text("Soglia") == "0.001", "Down arrow raises the threshold by 0.001")
    w.key("Next")
    check(w.value_text("Soglia") == "0.002", "Page Down by the large step of 0.001")
    shot = w.screenshot()
    check(w.pixel(shot, 4000, 3700 - 3200 * 0.002) == RED, "the threshold line at its height")
    w.key("Up", "Up")
    check(w.value_text("Soglia") == "0", "Up arrow lowers it again")
    w.key("Right")
    check(w.value_text("Soglia") == "0.001", "Right arrow raises the threshold, as Down does")
    w.key("Left")
    check(w.value_text("Soglia") == "0", "Left arrow lowers it, as Up does")
    w.key("Tab")
    w.key("space")
    check(w.is_checked("Avvio/Pausa"), "space ticks the box")
    check(w.wait_for(lambda: count(w) > 0), "the run goes")
    w.key("space")
    check(not w.is_checked("Avvio/Pausa"), "space clears the box")
    w.key("Tab")  # Command1
    w.key("space")
    shot = w.screenshot()
    check(w.pixel(shot, (0 + 60) * 9200 / 120, 3700 - 3200 * crt(0)) == BLUE, "space pressed Crt = f(Si/Ni)")


def test_a_run_ends_by_itself_and_the_window_stays_responsive(w):
    started = time.time()
    w.click_control(CHECK1)
    check(w.is_checked("Avvio/Pausa"), "a click ticks the box")
    w.click_control(COMMAND1)
    shot = w.screenshot()
    check(w.pixel(shot, (12 + 60) * 9200 / 120, 3700 - 3200 * crt(12)) == BLUE, "a click during the run is handled")
    # A generous wait, not a time goal: the run's pace is measured in bench/.
    reached = w.wait_for(lambda: w.value_text("n° conteggi") == "1000", timeout=RUN_TIMEOUT)
    elapsed = time.time() - started
    print("  a run of 1000 steps took %.2f s of wall time" % elapsed)
    check(reached, "the run reaches 1000 within %d s (waited %.2f s)" % (RUN_TIMEOUT, elapsed))
    check(w.wait_for(lambda: not w.is_checked("Avvio/Pausa")), "the box clears itself")
    false_alarms = float(w.value_text("P(FA) %"))
    check(35 <= false_alarms <= 65, "about half false alarms at threshold 0, got %s" % false_alarms)
    check(w.value_text("P(D) %") == "100", "every detection at +18 dB")


def test_pause_and_resume(w):
    w.click_control(CHECK1)
    check(w.wait_for(lambda: count(w) >= 50), "the run goes")
    w.click_control(CHECK1)
    check(w.wait_for(lambda: not w.is_checked("Avvio/Pausa")), "a click clears the box")
    paused = count(w)
    time.sleep(0.4)
    check(count(w) == paused, "the count stays while paused: %d then %d" % (paused, count(w)))
    w.click_control(CHECK1)
    check(w.wait_for(lambda: w.is_checked("Avvio/Pausa")), "a click ticks the box again")
    check(w.wait_for(lambda: count(w) > paused), "resume continues the count from %d: %d" % (paused, count(w)))
    w.click_control(CHECK1)
    check(count(w) < 1000 and count(w) > paused, "it went on from where it stopped")


def test_a_click_at_the_right_end_of_the_box_ticks_it(w):
    left, top, width, height = CHECK1
    w.click_at(left + width - 8, top + height / 2)  # the box's last pixel column
    check(w.is_checked("Avvio/Pausa"), "a click at the right end ticks the box")
    check(w.wait_for(lambda: count(w) > 0), "and starts the run")
    w.click_at(left + width - 8, top + height - 8)
    check(not w.is_checked("Avvio/Pausa"), "a click at its bottom right corner clears it")


def test_the_formula_fills_its_picture_in_black_and_white(w, scale=1):
    # The picture's 342 by 83 pixels sit at the top left of Picture1, inside its one-pixel frame.
    x0 = w.origin[0] + scale * (pixels(PICTURE1[0]) + 1)
    y0 = w.origin[1] + scale * (pixels(PICTURE1[1]) + 1)
    picture = w.screenshot().crop((x0, y0, x0 + 342 * scale, y0 + 83 * scale))
    colours = {colour for _, colour in picture.getcolors(maxcolors=1 << 16)}
    check(colours == {BLACK, WHITE}, "black and white only at scale %d: %s" % (scale, sorted(colours)[:8]))
    left, top, right, bottom = picture.point(lambda v: 255 - v).getbbox()  # the box of the ink
    width, height = (right - left) / scale, (bottom - top) / scale
    print("  at scale %d the formula spans %g by %g pixels from (%g, %g)" % (scale, width, height, left / scale, top / scale))
    check(320 <= width <= 335 and 44 <= height <= 48, "the writing is %g by %g" % (width, height))
    check(left / scale >= 6 and right / scale <= 338 and top / scale >= 18 and bottom / scale <= 65,
          "the writing within columns 6 to 337, rows 18 to 64")


def test_curves_and_reset(w, screenshot_path=None):
    w.click_control(COMMAND2)
    w.click_control(COMMAND1)
    shot = w.screenshot()
    for x in (-24, -12, 0, 6, 18):
        check(w.pixel(shot, (x + 60) * 9200 / 120, 3700 - 3200 * crt(x)) == BLUE, "computed point at %s dB" % x)
    rings = w.count_colour(shot, BLUE, 6440 - 60, 3700 - 6400 * 0.479 - 120, 6440 + 60, 3700 - 6400 * 0.479 + 120)
    check(rings >= 3, "the +24 dB ring")
    zero_line = w.count_colour(shot, BLUE, 2700, 3700 - 30, 3400, 3700 + 30)
    check(zero_line > 5, "rings on the zero line at low Si/Ni")
    w.click_control(CHECK1)
    check(w.wait_for(lambda: count(w) >= 1000 or not w.is_checked("Avvio/Pausa"), timeout=20), "a whole run")
    time.sleep(0.3)
    if screenshot_path:
        w.save_layout_shot(screenshot_path)
    w.click_control(COMMAND3)
    shot = w.screenshot()
    check(w.count_colour(shot, BLUE, *PLOT) == 0, "Reset erases the curves")
    check(w.pixel(shot, 2760, 500) == BLACK and w.pixel(shot, 4600, 3400) == BLACK, "and redraws the grid")
    check(w.pixel(shot, 4600, 3640) != BLACK, "with the axis stopping at 3500")


def test_scroll_bar_arrows_and_tracks(w):
    left, top, width, height = HSCROLL1
    w.click_at(left + width - 90, top + height / 2)  # right arrow
    check(w.value_text("Si/Ni (db)") == "17", "the right arrow")
    w.click_at(left + width - 350, top + height / 2)  # track right of the thumb
    check(w.value_text("Si/Ni (db)") == "16", "a track click moves by 1 dB")
    w.click_at(left + 90, top + height / 2)  # left arrow
    check(w.value_text("Si/Ni (db)") == "17", "the left arrow")
    left, top, width, height = VSCROLL1
    w.click_at(left + width / 2, top + height - 90)  # down arrow
    check(w.value_text("Soglia") == "0.001", "the down arrow")
    w.click_at(left + width / 2, top + height - 600)  # track below the thumb
    check(w.value_text("Soglia") == "0.002", "a track click moves by 0.001")
    shot = w.screenshot()
    check(w.pixel(shot, 3000, 3700 - 3200 * 0.002) == RED, "the red line at its height")
    check(w.pixel(shot, 6600, 3700 - 3200 * 0.002) != RED, "the red line spans the grid only")


def test_typing_6400_into_beta(w):
    left, top, width, height = COMBO1
    w.click_at(left + width / 3, top + height / 2)
    w.key("ctrl+a")
    w.type_text("6400")
    field = w.by_name("Beta", role="text")
    check(field.queryText().getText(0, -1) == "6400", "the box holds 6400")
    w.click_control(COMMAND2)
    shot = w.screenshot()
    # With 6400 the 20001 samples of a point fill the average to 0.956 only: 0 dB lies near 0.137.
    near = w.count_colour(shot, BLUE, 4600 - 60, 3700 - 6400 * 0.137 - 260, 4600 + 60, 3700 - 6400 * 0.137 + 260)
    check(near >= 3, "the 0 dB ring near 0.137")
    zero_line = w.count_colour(shot, BLUE, 2700, 3700 - 30, 3900, 3700 + 30)
    check(zero_line > 20, "most rings below -8.6 dB on the zero line")


TESTS = [
    test_opens_in_its_start_state,
    test_tab_follows_the_layouts_order,
    test_keyboard_moves_the_bars_and_presses_the_controls,
    test_a_run_ends_by_itself_and_the_window_stays_responsive,
    test_pause_and_resume,
    test_curves_and_reset,
    test_scroll_bar_arrows_and_tracks,
    test_typing_6400_into_beta,
    test_a_click_at_the_right_end_of_the_box_ticks_it,
    test_the_formula_fills_its_picture_in_black_and_white,
]


def main():
    executable = sys.argv[1]
    screenshot_path = sys.argv[2] if len(sys.argv) > 2 else None
    results = []
    with XSession() as session:
        for test in TESTS:
            args = (screenshot_path,) if test is test_curves_and_reset else ()
            results.append(passes_on_a_window(session, executable, test, args))
    # A screen of twice the density: the whole layout needs 2050 by 1458 of its pixels.
    with XSession(2400, 1600) as session:
        results.append(passes_on_a_window(session, executable, test_the_formula_fills_its_picture_in_black_and_white, (2,),
                                          name="test_the_formula_fills_its_picture_in_black_and_white 2",
                                          extra_env={"QT_SCALE_FACTOR": "2"}, accessible=False))
    failures = results.count(False)
    print("%d of %d end-to-end tests failed" % (failures, len(results)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
