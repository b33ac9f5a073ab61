"""End-to-end test of where a screen reader, a magnifier or a test that clicks finds the main
window's controls over AT-SPI: in the screen's own pixels, at a scale of 1 and at --scala 1.5.

At a scale of 1 every control is reported at its box of the layout (the check box at its
indicator and caption, as Qt reports it). At 1.5 each control is reported one and a half times as
far from the window's corner and one and a half times as big, within a device pixel or two, and a
click at the middle of what is reported reaches the control.

Usage: test_accessible_positions.py EXECUTABLE
"""

import sys

import pyatspi

from window_driver import COMMAND1, COMMAND3, HSCROLL1, check, extents, passes_on_a_window, pixels
from x_session import XSession

# Large enough that the window fits at 1.5, so that the factor is not lowered.
SCREEN = (1920, 1200)
# A logical pixel's edge falls between two device pixels at 1.5; Qt rounds the window's corner too.
TOLERANCE = 2


def controls(w):
    """The window's accessible nodes that are on the screen, by their path of child indices from
    the window, with their role, name and extents relative to the window's client area. The combo
    box's edit field and list keep Qt's own interfaces, which report logical pixels: they are left
    out, and the combo box itself is in."""
    found = {}
    w.app.clear_cache()

    def walk(node, path):
        if node is None or len(path) > 8:
            return
        if path and not node.getState().contains(pyatspi.STATE_SHOWING):
            return
        if node.getRoleName() == "combo box" and path:
            x, y, width, height = extents(node)
            found[path] = (node.getRoleName(), node.name, (x - w.origin[0], y - w.origin[1], width, height))
            return
        try:
            component = node.queryComponent()
        except NotImplementedError:
            component = None
        if component is not None and path:
            x, y, width, height = extents(node)
            if width > 0 and height > 0:
                found[path] = (node.getRoleName(), node.name, (x - w.origin[0], y - w.origin[1], width, height))
        for i in range(node.childCount):
            walk(node.getChildAtIndex(i), path + (i,))

    frames = [node for node in w.app if node is not None and node.name == "Form1"]
    check(len(frames) == 1, "one window named Form1: %r" % [node.name for node in w.app])
    walk(frames[0], ())
    return found


def by_name(found, name, role):
    hits = [box for (got_role, got_name, box) in found.values() if got_name == name and got_role == role]
    check(len(hits) == 1, "one %s named %r: %d" % (role, name, len(hits)))
    return hits[0]


def layout_box(twips, scale=1.0):
    left, top, width, height = twips
    return (round(pixels(left) * scale), round(pixels(top) * scale), round(pixels(width) * scale),
            round(pixels(height) * scale))


def near(got, expected, tolerance=TOLERANCE):
    return all(abs(a - b) <= tolerance for a, b in zip(got, expected))


def scaled(box, scale):
    x, y, width, height = box
    return (round(x * scale), round(y * scale), round(width * scale), round(height * scale))


def click_middle(w, box):
    x, y, width, height = box
    w.click_pixel(w.origin[0] + x + width // 2, w.origin[1] + y + height // 2)


def test_controls_lie_where_they_are_drawn(w, scale, at_one):
    """At a scale of 1 the places are kept in at_one, for the test at 1.5 to compare with."""
    found = controls(w)
    check(len(found) >= 30, "the window's controls have places: %d" % len(found))
    buttons = {"Crt = f(Si/Ni)": COMMAND1, "Reset": COMMAND3}
    if scale == 1:
        # Unchanged: the layout's own boxes.
        for caption, twips in buttons.items():
            got = by_name(found, caption, "push button")
            check(got == layout_box(twips), "%s at %r, its box %r" % (caption, got, layout_box(twips)))
        bar = by_name(found, "Si/Ni (db)", "scroll bar")
        check(bar == layout_box(HSCROLL1), "the Si/Ni bar at %r, its box %r" % (bar, layout_box(HSCROLL1)))
        at_one.update(found)
    else:
        check(w.process.poll() is None, "the program runs at 1.5")
        for caption, twips in buttons.items():
            got = by_name(found, caption, "push button")
            check(near(got, layout_box(twips, scale)),
                  "%s at %r, drawn at %r" % (caption, got, layout_box(twips, scale)))
        check(at_one, "the run at a scale of 1 read the places")
        # Every control, one and a half times as far and as big as at a scale of 1.
        missed = []
        for path, (role, label, box) in at_one.items():
            check(path in found, "%s %r at %r is in the tree at 1.5 too" % (role, label, path))
            got_role, got_label, got = found[path]
            check((got_role, got_label) == (role, label), "the same control at %r" % (path,))
            if not near(got, scaled(box, scale)):
                missed.append("%s %r at %r, drawn at %r" % (role, label, got, scaled(box, scale)))
        print("  %d places compared at 1.5" % len(at_one))
        check(not missed, "reported away from where they are drawn:\n  " + "\n  ".join(missed))
    # A click at the middle of what the check box reports reaches it, at either scale.
    check_box = by_name(found, "Avvio/Pausa", "check box")
    print("  at %s Avvio/Pausa is reported at %r from the window's corner, which is at %r"
          % (scale, check_box, w.origin))
    check(not w.is_checked("Avvio/Pausa"), "the run has not started")
    click_middle(w, check_box)
    check(w.wait_for(lambda: w.is_checked("Avvio/Pausa"), timeout=5),
          "a click at the middle of %r starts the run" % (check_box,))
    click_middle(w, check_box)
    check(w.wait_for(lambda: not w.is_checked("Avvio/Pausa"), timeout=5), "a second click pauses it")


def main():
    executable = sys.argv[1]
    failures = 0
    with XSession(*SCREEN) as session:
        at_one = {}
        for scale in (1, 1.5):
            name = "test_controls_lie_where_they_are_drawn_at_%s" % str(scale).replace(".", "_")
            failures += not passes_on_a_window(session, executable, test_controls_lie_where_they_are_drawn,
                                               (scale, at_one), name=name, args=("--scala", str(scale)))
    print("%d of 2 accessible position tests failed" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
