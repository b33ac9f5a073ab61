"""End-to-end tests of what a screen reader gets from the real program over AT-SPI: the bars read
in the units the window shows, the plot describes itself, and a run does not flood the reader.

Usage: test_accessibility.py EXECUTABLE
"""

import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

from window_driver import CHECK1, COMMAND1, COMMAND3, HSCROLL1, SEPARATOR, check, passes_on_a_window, pixels  # noqa: E402
from x_session import XSession  # noqa: E402


def reading(w, name):
    """What a screen reader has of a bar: its description, which it speaks, and its value."""
    node = w.scroll_bar(name)
    return node.description, node.queryValue().currentValue


def outer_ring(w, shot, box):
    """The colours of the outermost pixels of a control's box on the screen."""
    left, top, width, height = box
    x0, y0 = w.origin[0] + pixels(left), w.origin[1] + pixels(top)
    x1, y1 = x0 + pixels(width) - 1, y0 + pixels(height) - 1
    ring = [(x, y) for x in range(x0, x1 + 1) for y in (y0, y1)] + [(x, y) for y in range(y0, y1 + 1) for x in (x0, x1)]
    return {shot.getpixel(p) for p in ring}


def test_the_bars_read_in_the_units_on_screen(w):
    check(reading(w, "Si/Ni (db)") == ("18 dB", 18.0), "Si/Ni at the start: %r" % (reading(w, "Si/Ni (db)"),))
    check(reading(w, "Soglia") == ("0", 0.0), "the threshold at the start: %r" % (reading(w, "Soglia"),))
    value = w.scroll_bar("Si/Ni (db)").queryValue()
    check((value.minimumValue, value.maximumValue, value.minimumIncrement) == (-18.0, 18.0, 1.0),
          "Si/Ni runs from -18 to +18 dB by 1")
    value = w.scroll_bar("Soglia").queryValue()
    check((value.minimumValue, value.maximumValue, value.minimumIncrement) == (0.0, 1.0, 0.001),
          "the threshold runs from 0 to 1 by 0.001")

    unfocused = outer_ring(w, w.screenshot(), HSCROLL1)
    for _ in range(5):  # from Command1 to HScroll1
        w.key("Tab")
    focused = outer_ring(w, w.screenshot(), HSCROLL1)
    check(len(focused) == 1 and focused != unfocused, "a focus mark all round the bar: %s, before %s" % (focused, unfocused))
    w.key("Right")
    check(w.value_text("Si/Ni (db)") == "17", "the caption follows the key")
    check(reading(w, "Si/Ni (db)") == ("17 dB", 17.0), "and so does the reading: %r" % (reading(w, "Si/Ni (db)"),))

    # A reader that sets a value sets it in the same units.
    w.scroll_bar("Si/Ni (db)").queryValue().currentValue = -6.0
    check(w.wait_for(lambda: w.value_text("Si/Ni (db)") == "-6"), "-6 dB set over AT-SPI")
    check(reading(w, "Si/Ni (db)") == ("-6 dB", -6.0), "reads -6 dB: %r" % (reading(w, "Si/Ni (db)"),))
    w.scroll_bar("Soglia").queryValue().currentValue = 0.1
    check(w.wait_for(lambda: w.value_text("Soglia") == "0.1"), "0.1 set over AT-SPI")
    check(reading(w, "Soglia") == ("0.1", 0.1), "the threshold reads as Label18: %r" % (reading(w, "Soglia"),))


def test_the_threshold_reads_with_the_locales_separator(w):
    w.scroll_bar("Soglia").queryValue().currentValue = 0.1
    check(w.wait_for(lambda: w.value_text("Soglia") == "0,1"), "Label18 in Italian: %r" % w.value_text("Soglia"))
    check(reading(w, "Soglia") == ("0,1", 0.1), "the bar reads as Label18: %r" % (reading(w, "Soglia"),))


def plot_description(w):
    return w.by_name("Grafico").description


def test_the_plot_describes_what_it_shows(w):
    parts = plot_description(w).split(SEPARATOR)
    check(parts == ["uscita correlatore del fascio 18°: 0", "uscita correlatore del fascio 348°: 0", "Soglia: 0",
                    "tracciati: griglia"], "the plot at the start: %r" % parts)
    w.click_control(COMMAND1)
    check(plot_description(w).endswith("tracciati: griglia, Crt = f(Si/Ni)"), plot_description(w))
    w.scroll_bar("Soglia").queryValue().currentValue = 0.25
    check(w.wait_for(lambda: plot_description(w).endswith("Soglia: 0.25" + SEPARATOR + "tracciati: griglia, linea di soglia")),
          plot_description(w))
    w.click_control(COMMAND3)
    check(plot_description(w).endswith("tracciati: griglia"), "Reset: %r" % plot_description(w))


def test_a_run_does_not_flood_the_reader(w):
    """Counts the description changes a screen reader receives over a whole run, per control."""
    received = {}

    def on_change(event):
        received.setdefault(event.source, 0)
        received[event.source] += 1

    listener = Atspi.EventListener.new(on_change)
    listener.register("object:property-change:accessible-description")
    context = GLib.MainContext.default()

    def pump(seconds):
        end = time.time() + seconds
        while time.time() < end:
            while context.iteration(False):
                pass
            time.sleep(0.01)

    try:
        pump(1.0)  # the program learns that someone listens
        started = time.time()
        w.click_control(CHECK1)
        while time.time() < started + 20 and w.is_checked("Avvio/Pausa"):
            pump(0.1)
        seconds = time.time() - started
        pump(0.5)
    finally:
        listener.deregister("object:property-change:accessible-description")
    check(w.value_text("n° conteggi") == "1000", "a whole run")
    allowed = int(seconds * 4) + 3  # four a second, the click and the end
    for name, node in (("P(FA) %", w.by_description("P(FA) %")), ("P(D) %", w.by_description("P(D) %")),
                       ("Grafico", w.by_name("Grafico"))):
        got = received.get(node, 0)
        print("  %s: %d description changes over a run of %.2f s" % (name, got, seconds))
        check(1 <= got <= allowed, "%s changed its description %d times in %.2f s" % (name, got, seconds))
    hint = w.by_description("P(FA) %").description
    check(hint.startswith("P(FA) %" + SEPARATOR + "su 1000 passi: " + w.value_text("P(FA) %") + " %"),
          "the last hint is the whole run's: %r" % hint)


TESTS = [
    (test_the_bars_read_in_the_units_on_screen, {}),
    (test_the_threshold_reads_with_the_locales_separator, {"LANG": "it_IT.UTF-8", "LC_ALL": "it_IT.UTF-8"}),
    (test_the_plot_describes_what_it_shows, {}),
    (test_a_run_does_not_flood_the_reader, {}),
]


def main():
    executable = sys.argv[1]
    failures = 0
    with XSession() as session:
        for test, env in TESTS:
            failures += not passes_on_a_window(session, executable, test, extra_env=env)
    print("%d of %d accessibility tests failed" % (failures, len(TESTS)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
