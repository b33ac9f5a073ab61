"""End-to-end test of the verdicts the percentages' hints give, as a screen reader reads them over
AT-SPI from the real program in a real X server: where the Gaussian approximation is biased, at
+18 dB, Soglia 0.916, Beta 100 (it predicts P(D) = 50.1 % where the leaky sum gives about 53 %),
seeded runs are marked "fuori dall'intervallo previsto" about as often as chance allows; and a
finished run keeps its verdict when Si/Ni moves.

Usage: test_hint_verdicts.py EXECUTABLE
"""

import sys
import time

from window_driver import CHECK1, RUN_TIMEOUT, SEPARATOR, check, passes_on_a_window
from x_session import XSession

OUTSIDE = "fuori dall'intervallo previsto"
RUNS = 16
# Each run's 1000 steps are independent at Beta 100 and its interval holds 95 %: 4 or more of 16
# runs fall outside with probability 0.7 %. With the Gaussian's prediction about 10 of 16 do.
MOST_OUTSIDE = 3


def detection_hint(w):
    description = w.by_description("P(D) %").description
    check(description.startswith("P(D) %" + SEPARATOR), "the description of P(D) %%: %r" % description)
    return description[len("P(D) %" + SEPARATOR):]


def one_run(w, number):
    """Starts a run with the box, waits for it to end by itself and gives the P(D) hint."""
    started = time.time()
    w.click_control(CHECK1)
    # The captions still show the last run's 1000 until the new run's first step.
    check(w.wait_for(lambda: w.value_text("n\u00b0 conteggi") != "1000", timeout=30),
          "run %d starts" % number)
    ended = w.wait_for(lambda: w.value_text("n\u00b0 conteggi") == "1000" and not w.is_checked("Avvio/Pausa"),
                       timeout=RUN_TIMEOUT, interval=0.2)
    check(ended, "run %d ends by itself within %d s" % (number, RUN_TIMEOUT))
    # The hint follows the run's end at once; a moment for the event to reach the bus.
    check(w.wait_for(lambda: detection_hint(w).startswith("su 1000 passi: ")), "the hint of run %d" % number)
    hint = detection_hint(w)
    print("  run %2d (%.1f s): %s" % (number, time.time() - started, hint))
    return hint


def test_seeded_runs_where_the_gaussian_is_biased(w):
    w.scroll_bar("Soglia").queryValue().currentValue = 0.916
    check(w.wait_for(lambda: w.value_text("Soglia") == "0.916"), "Soglia 0.916: %r" % w.value_text("Soglia"))
    check(w.value_text("Si/Ni (db)") == "18", "Si/Ni +18 dB at the start")
    check(w.by_name("Beta", role="text").queryText().getText(0, -1) == "100", "Beta 100 at the start")

    hints = []
    for number in range(1, RUNS + 1):
        hint = one_run(w, number)
        check(hint.startswith("su 1000 passi: " + w.value_text("P(D) %") + " %"),
              "the hint counts the run the caption shows: %r" % hint)
        check("prossima" not in hint, "the controls hold the run's settings: %r" % hint)
        hints.append(hint)
    outside = sum(OUTSIDE in hint for hint in hints)
    print("  %d of %d runs marked %r" % (outside, RUNS, OUTSIDE))
    check(outside <= MOST_OUTSIDE, "%d of %d runs outside their interval, at most %d expected"
          % (outside, RUNS, MOST_OUTSIDE))
    # The exact 52.98 %, never the Gaussian's 50.1 %.
    for hint in hints:
        check(SEPARATOR + "previsto 53 %" in hint, "the exact prediction: %r" % hint)

    # The last run keeps its verdict when Si/Ni moves; the next run's prediction follows apart.
    last = detection_hint(w)
    w.scroll_bar("Si/Ni (db)").queryValue().currentValue = 6.0
    check(w.wait_for(lambda: w.value_text("Si/Ni (db)") == "6"), "+6 dB set over AT-SPI")
    moved = SEPARATOR + "per la prossima corsa: previsto "
    check(w.wait_for(lambda: detection_hint(w).startswith(last + moved)),
          "the run's verdict stays, the next run's prediction follows: %r" % detection_hint(w))


def main():
    executable = sys.argv[1]
    failures = 0
    with XSession() as session:
        failures += not passes_on_a_window(session, executable, test_seeded_runs_where_the_gaussian_is_biased,
                                           args=("--seme", "1"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
