"""End-to-end test of what the program keeps from one start to the next, in a real X server with
the session's own configuration folder (XDG_CONFIG_HOME): a first start at --scala 1.25 opens a
campaign that --curve saved, changes every control of the window "Curve di rivelazione" and its
scale of P(D), moves and resizes it and the window "Distribuzioni e curva ROC", and ends with
Ctrl+Q; a second start, without --scala, finds each of them back, the scale too, the file
dialog in the campaign's folder and the campaign among the recent ones. "Ripristina impostazioni
predefinite…" then forgets it all: a third start is as the first ever.

Usage: test_kept_settings.py EXECUTABLE
"""

import os
import subprocess
import sys
import tempfile
import time

from window_driver import ROC_TITLE, Window, check, extents, passes, window_geometry, without_display
from x_session import XSession

TITLE = "Curve di rivelazione"
SETTINGS_FILE = "io.github.simulatore_terna.SimulatoreTerna.conf"
# Where the two windows are left at the first start (client area's x, y, width and height),
# within the screen with their frames: the third is fitted to it at each first show.
CURVES_PLACE = (560, 90, 1300, 960)
ROC_PLACE = (60, 140, 1200, 840)
# The main window's first button, 1215 twips wide: 81 pixels at scale 1.
BUTTON = "Crt = f(Si/Ni)"


def button_width(w):
    return extents(w.by_name(BUTTON, role="push button"))[2]


def shown_window(w, title, key):
    w.key(key)
    found = w.find_window(title, settle=1)
    check(found is not None, "%s opens %r" % (key, title))
    return found


def place(w, window_id, box):
    x, y, width, height = box
    w.xdotool("windowsize", window_id, str(width), str(height))
    w.xdotool("windowmove", window_id, str(x), str(y))
    time.sleep(0.8)


def text_of(node):
    return node.queryText().getText(0, -1)


def value_of(w, name):
    return w.by_name(name, role="spin button").queryValue().currentValue


def type_into(w, alt, text):
    """A field reached by its Alt key, its text replaced by what is typed (a leading minus as its
    key: xdotool would take "-12" for an option of its own)."""
    w.key(alt, "ctrl+a")
    if text.startswith("-"):
        w.key("minus")
        text = text[1:]
    w.type_text(text)


def quit_with_ctrl_q(w):
    w.key("ctrl+q")
    check(w.process.wait(20) == 0, "Ctrl+Q ends the program with status 0")


# What every control of "Campagna" shows after the first start's changes, and at the defaults.
CHANGED = {"checked": {"Beta 100": False, "Beta 200": True, "Beta 800": True, "P(FA) 0.1": True, "P(FA) 0.01": False,
                       "P(FA) 0.001": True, "Correlatore lineare": True,
                       "Campionamento d'importanza per P(FA)": True},
           "texts": {"Altro valore di P(FA)": "0.005", "Seme": "77"},
           "values": {"Si/Ni da": -12, "a": 3, "passo": 0.5, "Passi per punto": 2000,
                      "Passi di rumore al massimo": 50000},
           "law": "gaussiani"}
DEFAULTS = {"checked": {"Beta 100": True, "Beta 200": False, "Beta 800": False, "P(FA) 0.1": False, "P(FA) 0.01": True,
                        "P(FA) 0.001": True, "Correlatore lineare": False,
                        "Campionamento d'importanza per P(FA)": False},
            "texts": {"Altro valore di P(FA)": "", "Seme": ""},
            "values": {"Si/Ni da": -18, "a": 6, "passo": 1, "Passi per punto": 10000,
                       "Passi di rumore al massimo": 10000000},
            "law": "uniformi"}


def law_shown(w):
    """The input law's box, read out as the law it shows and described as what it chooses."""
    for node in w.accessibles():
        if node.getRoleName() == "combo box" and node.description.startswith("la legge del segnale"):
            return node.name
    raise AssertionError("no box of the input law")


def controls_shown(w):
    return {"checked": {name: w.is_checked(name) for name in CHANGED["checked"]},
            "texts": {name: text_of(w.by_name(name, role="text")) for name in CHANGED["texts"]},
            "values": {name: value_of(w, name) for name in CHANGED["values"]},
            "law": law_shown(w)}


def change_every_control(w, window_id):
    """From the settings of the campaign opened (Beta 100, P(FA) 0.1, seed 9) to CHANGED."""
    w.xdotool("windowactivate", "--sync", window_id)
    time.sleep(0.5)
    w.key("alt+b", "space", "Tab", "space", "Tab", "Tab", "space")   # Beta 100 off, 200 and 800 on
    w.key("alt+f", "Tab", "Tab", "space")                            # P(FA) 0.001 on beside 0.1
    type_into(w, "alt+o", "0.005")
    type_into(w, "alt+s", "-12")
    type_into(w, "alt+a", "3")
    type_into(w, "alt+p", "0.5")
    type_into(w, "alt+r", "2000")
    type_into(w, "alt+m", "50000")
    type_into(w, "alt+e", "77")
    w.key("alt+l", "alt+n", "Tab", "Down")                           # the importance box, then the law
    w.key("alt+c", "Down")                                           # P(D) on a probability scale
    w.key("Tab")
    time.sleep(0.5)


def test_what_is_kept_comes_back(session, executable, folder):
    campaign = os.path.join(folder, "prova.json")
    made = subprocess.run([executable, "--curve", os.path.join(folder, "prova.csv"), "--beta", "100", "--pfa", "0.1",
                           "--sini", "-6:-5:1", "--passi", "1000", "--seme", "9", "--salva-campagna", campaign],
                          env=without_display(), capture_output=True, text=True)
    check(made.returncode == 0 and os.path.isfile(campaign), "--curve saves a campaign: %s" % made.stderr)
    settings_file = os.path.join(session.env["XDG_CONFIG_HOME"], SETTINGS_FILE)

    # The first start: the campaign opened through the dialog, then every setting changed.
    w = Window(session, executable, args=("--scala", "1.25"))
    try:
        check(abs(button_width(w) - 101) <= 2, "--scala 1.25 scales the window: %d" % button_width(w))
        curves = shown_window(w, TITLE, "F3")
        place(w, curves, CURVES_PLACE)
        w.key("ctrl+o")
        check(w.find_window("Apri campagna", settle=1) is not None, "Ctrl+O opens the dialog")
        w.type_text(campaign)
        w.key("Return")
        status = lambda: w.by_description("Stato della campagna").name
        check(w.wait_for(lambda: "prova.json" in status(), timeout=20), "the campaign opens: %r" % status())
        change_every_control(w, curves)
        check(controls_shown(w) == CHANGED, "the controls changed: %s" % controls_shown(w))
        curves_left = window_geometry(session, curves)
        roc = shown_window(w, ROC_TITLE, "F2")
        place(w, roc, ROC_PLACE)
        roc_left = window_geometry(session, roc)
        print("  left: the third window at %s, the second at %s" % (curves_left, roc_left))
        quit_with_ctrl_q(w)
    finally:
        w.close()
    check(os.path.isfile(settings_file), "the settings are in %s" % settings_file)
    with open(settings_file, encoding="utf-8") as f:
        kept = f.read()
    print("  the settings' file: %d lines" % len(kept.splitlines()))

    # The second start, without --scala: everything is back.
    w = Window(session, executable)
    try:
        check(abs(button_width(w) - 101) <= 2, "the scale kept: %d" % button_width(w))
        curves = shown_window(w, TITLE, "F3")
        check(window_geometry(session, curves) == curves_left,
              "the third window where it was left: %s, not %s" % (window_geometry(session, curves), curves_left))
        shown = controls_shown(w)
        check(shown == CHANGED, "every control as it was left: %s" % shown)
        check(w.by_name("Campagne recenti").getState().contains(pyatspi_sensitive()), "a recent campaign is listed")
        # The dialog opens in the campaign's folder: its file name alone opens it.
        w.key("ctrl+o")
        check(w.find_window("Apri campagna", settle=1) is not None, "Ctrl+O opens the dialog")
        w.type_text("prova.json")
        w.key("Return")
        status = lambda: w.by_description("Stato della campagna").name
        check(w.wait_for(lambda: "prova.json" in status(), timeout=20), "the file opens by its name: %r" % status())
        plot = [n for n in w.accessibles() if n.name == TITLE and n.description and n.getRoleName() != "frame"]
        check(plot and "su una scala di probabilit\u00e0" in plot[0].description,
              "P(D) on the probability scale kept: %r" % (plot[0].description[:120] if plot else None))
        roc = shown_window(w, ROC_TITLE, "F2")
        check(window_geometry(session, roc) == roc_left,
              "the second window where it was left: %s, not %s" % (window_geometry(session, roc), roc_left))

        # Everything forgotten from the main window's menu, once agreed to.
        w.xdotool("windowactivate", "--sync", w.id)
        time.sleep(0.3)
        w.key("shift+F10")
        time.sleep(0.5)
        w.key("Up", "Up", "Return")
        check(w.find_window("Ripristina impostazioni predefinite", settle=0.5) is not None, "the question is asked")
        w.key("alt+r")
        time.sleep(0.5)
        check(controls_shown(w) == DEFAULTS, "the defaults shown at once: %s" % controls_shown(w))
        quit_with_ctrl_q(w)
    finally:
        w.close()

    # The third start: as the first ever.
    w = Window(session, executable)
    try:
        check(abs(button_width(w) - 81) <= 2, "the scale forgotten: %d" % button_width(w))
        curves = shown_window(w, TITLE, "F3")
        check(window_geometry(session, curves) != curves_left, "the third window's place forgotten")
        check(controls_shown(w) == DEFAULTS, "the controls at their defaults: %s" % controls_shown(w))
        check(not w.by_name("Campagne recenti").getState().contains(pyatspi_sensitive()), "no recent campaign")
    finally:
        w.close()


def pyatspi_sensitive():
    import pyatspi
    return pyatspi.STATE_SENSITIVE


def main():
    executable = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="terna-kept-")
    with XSession(width=1920, height=1200) as session:
        ok = passes("test_what_is_kept_comes_back",
                    lambda: test_what_is_kept_comes_back(session, executable, folder))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
