"""End-to-end tests of the program as a desktop program: its command line with and without a
display, reproducible runs from a seed, and the window's menu (saving a picture, the guide,
quitting) driven by real key presses in a real X server.

Usage: test_desktop.py EXECUTABLE
"""

import os
import re
import subprocess
import sys

from PIL import Image

from window_driver import CHECK1, Window, check, find_window, passes, pixels, without_display, x_output
from x_session import XSession

BLACK, RED, CYAN = (0, 0, 0), (255, 0, 0), (0, 255, 255)
HELP_TITLE = "Guida del simulatore della terna"
NO_DISPLAY = "impossibile aprire un display"


def run(executable, args, env):
    return subprocess.run([executable, *args], env=env, capture_output=True, text=True, timeout=30)


# --- the command line, with no display ------------------------------------------------------------
def test_help_and_version_need_no_display(executable):
    for option in ("--help", "-h"):
        done = run(executable, [option], without_display())
        check(done.returncode == 0, "%s: status %d, %s" % (option, done.returncode, done.stderr))
        for listed in ("--help", "--version", "--seme <N>", "--roc", "--scala <F>"):
            check(listed in done.stdout, "%s lists %s: %s" % (option, listed, done.stdout))
        check(done.stderr == "", "%s writes nothing on standard error: %r" % (option, done.stderr))
    for option in ("--version", "-v"):
        done = run(executable, [option], without_display())
        check(done.returncode == 0, "%s: status %d" % (option, done.returncode))
        check(re.fullmatch(r"simulatore-terna \d+\.\d+\.\d+\n", done.stdout), "%s: %r" % (option, done.stdout))


def test_no_display_gives_one_line_and_status_1(executable):
    # No display named; one named where no server listens; X named as the platform with no display.
    for env in (without_display(), without_display(DISPLAY=":987"), without_display(QT_QPA_PLATFORM="xcb")):
        done = run(executable, [], env)
        shown = {k: env[k] for k in ("DISPLAY", "QT_QPA_PLATFORM") if k in env}
        check(done.returncode == 1, "%s: status %d, %r" % (shown, done.returncode, done.stderr))
        lines = done.stderr.splitlines()
        check(len(lines) == 1 and NO_DISPLAY in lines[0], "%s: one line, %r" % (shown, done.stderr))
        check("DISPLAY" in lines[0] and "QT_QPA_PLATFORM=offscreen" in lines[0], "it says how to get one")


def test_a_wrong_option_or_value_gives_status_2(executable):
    for args, named in ((["--colore"], "--colore"), (["--seme", "sette"], "--seme"), (["--scala", "9"], "--scala"),
                        (["--seme"], "manca il valore dell'opzione --seme"),
                        (["--roc=1"], "l'opzione --roc non accetta valori")):
        done = run(executable, args, without_display())
        check(done.returncode == 2, "%s: status %d" % (args, done.returncode))
        lines = done.stderr.splitlines()
        check(len(lines) == 1 and named in lines[0], "%s: %r" % (args, done.stderr))


# --- the window, in the X server ---------------------------------------------------------------
def seeded_run(session, executable, seed):
    """A whole run at -18 dB, where both percentages lie inside (0, 100); then Ctrl+Q."""
    w = Window(session, executable, args=["--seme", str(seed)])
    try:
        for _ in range(5):  # from Command1 to the Si/Ni bar
            w.key("Tab")
        w.key("End")
        check(w.value_text("Si/Ni (db)") == "-18", "End moves Si/Ni to -18 dB")
        w.click_control(CHECK1)
        check(w.wait_for(lambda: w.value_text("n\u00b0 conteggi") == "1000", timeout=30), "the run reaches 1000")
        check(w.wait_for(lambda: not w.is_checked("Avvio/Pausa")), "the box clears itself")
        captions = w.value_text("P(FA) %"), w.value_text("P(D) %")
        for caption in captions:
            check(0 < float(caption) < 100, "a percentage inside (0, 100): %s" % (captions,))
        w.key("ctrl+q")
        check(w.process.wait(10) == 0, "Ctrl+Q ends the program with status 0")
        return captions
    finally:
        w.close()


def test_two_starts_with_the_same_seed_show_the_same_percentages(session, executable):
    first = seeded_run(session, executable, 7)
    again = seeded_run(session, executable, 7)
    print("  --seme 7 twice: P(FA), P(D) = %s and %s" % (first, again))
    check(first == again, "the same seed, the same percentages: %s and %s" % (first, again))


def test_ctrl_s_saves_a_png_of_the_window(session, executable):
    w = Window(session, executable)
    try:
        w.click_control(CHECK1)
        check(w.wait_for(lambda: w.value_text("n\u00b0 conteggi") == "1000", timeout=30), "a whole run first")
        path = os.path.join(session.tmp, "finestra salvata.png")
        w.key("ctrl+s")
        check(find_window(session, "Salva immagine della finestra", settle=0.3), "Ctrl+S opens the save dialog")
        w.key("ctrl+a")
        w.type_text(path)
        w.key("Return")
        width, height = w.geometry()[2:]
        # Polled until the whole file reads as the picture, so a file still being written (or a
        # partial one) is never taken for the result.
        found = {}

        def saved_picture():
            try:
                with Image.open(path) as image:
                    image.load()
                    found["picture"] = (image.format, image.size)
            except (OSError, SyntaxError, ValueError) as error:  # absent, or not yet a whole image
                found["picture"] = error
                return False
            return found["picture"] == ("PNG", (width, height))

        check(w.wait_for(saved_picture, timeout=10),
              "a PNG of the window's size %s is written: %s" % ((width, height), found.get("picture")))
        check(w.process.poll() is None, "the program goes on")
    finally:
        w.close()


def test_f1_opens_the_help_window(session, executable):
    w = Window(session, executable)
    try:
        w.key("F1")
        help_window = find_window(session, HELP_TITLE)
        check(help_window, "F1 opens a window named %r" % HELP_TITLE)
        pid = x_output(session, "xdotool", "getwindowpid", help_window).strip()
        check(pid == str(w.process.pid), "the help window is the program's")
    finally:
        w.close()


def test_scala_2_scales_the_whole_layout(session, executable):
    """On a screen large enough for the doubled layout, everything lies at twice its place."""
    w = Window(session, executable, args=["--scala", "2"])
    try:
        width, height = w.geometry()[2:]
        check(width >= 2 * pixels(15375) and height >= 2 * pixels(10935), "the window holds the doubled layout")
        at = lambda x, y: (w.origin[0] + 2 * pixels(x), w.origin[1] + 2 * pixels(y))
        shot = w.screenshot()
        # The markers are widgets and cover two by two pixels; the drawings are hairlines, one
        # screen pixel wide at their doubled places, since the surface's image has the screen's
        # pixel ratio.
        for (x, y), colour, what, block in (((2760, 500), BLACK, "the frame's corner point", 1),
                                            ((4600, 2000), BLACK, "the vertical axis", 1),
                                            ((6000, 2000), CYAN, "the beam-18 bar", 2),
                                            ((3680, 3337), RED, "the beam-348 circle", 2)):
            px, py = at(x, y)
            for dx in range(block):
                for dy in range(block):
                    got = shot.getpixel((px + dx, py + dy))
                    check(got == colour, "%s at twice its place, pixel +%d+%d: %s" % (what, dx, dy, got))
        left, top, box_width, box_height = CHECK1
        w.click_pixel(*at(left + box_width / 2, top + box_height / 2))
        check(w.wait_for(lambda: w.is_checked("Avvio/Pausa")), "a click at the doubled place ticks the box")
        check(w.wait_for(lambda: int(w.value_text("n\u00b0 conteggi") or 0) > 0), "and the run goes")
    finally:
        w.close()


COMMAND_LINE_TESTS = [
    test_help_and_version_need_no_display,
    test_no_display_gives_one_line_and_status_1,
    test_a_wrong_option_or_value_gives_status_2,
]
WINDOW_TESTS = [
    test_two_starts_with_the_same_seed_show_the_same_percentages,
    test_ctrl_s_saves_a_png_of_the_window,
    test_f1_opens_the_help_window,
    test_scala_2_scales_the_whole_layout,
]


def main():
    executable = sys.argv[1]
    failures = sum(not passes(test.__name__, lambda: test(executable)) for test in COMMAND_LINE_TESTS)
    # Large enough for the layout at twice its size.
    with XSession(width=2400, height=1800) as session:
        failures += sum(not passes(test.__name__, lambda: test(session, executable)) for test in WINDOW_TESTS)
    total = len(COMMAND_LINE_TESTS) + len(WINDOW_TESTS)
    print("%d of %d desktop tests failed" % (failures, total))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
