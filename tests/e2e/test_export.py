"""End-to-end test of saving, through the real file dialog in a real X server: a bare name while
the file with the filter's suffix is there asks about that file and "No" keeps its bytes; the SVG
filter with a bare name writes an SVG; on a really full file system (a small tmpfs, mounted when
the test runs as root), in a read-only folder and in a folder that is not there, Ctrl+S and both
exports of the second window say so in a message box and leave the old file as it was.

Usage: test_export.py EXECUTABLE
"""

import os
import subprocess
import sys
import tempfile
import time

from window_driver import ROC_TITLE, check, passes_on_a_window
from x_session import XSession

OLD = b"i byte di prima\n"
SAVE_WINDOW, EXPORT_DATA, SAVE_PLOTS = "Salva immagine della finestra", "Esporta dati", "Salva grafici"


def wait_for_window(w, title):
    found = w.find_window(title, settle=0.3)
    check(found is not None, "no window %r" % title)
    return found


def wait_gone(w, title, timeout=10):
    check(w.wait_for(lambda: not w.windows_named(title), timeout), "the window %r stays" % title)


def contents(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def message_texts(w):
    return [node.name for node in w.accessibles() if "Impossibile scrivere" in (node.name or "")]


def question_about(w, path):
    return any(node.name and path in node.name and "esiste gi" in node.name for node in w.accessibles())


def open_dialog(w, title, keys):
    """Presses the keys that open the dialog in the window that has the focus, and waits for it."""
    w.key(*keys)
    return wait_for_window(w, title)


def type_name(w, dialog, path):
    w.xdotool("windowactivate", "--sync", dialog)
    w.key("ctrl+a")
    w.type_text(path)
    w.key("Return")


def save(w, title, keys, path):
    """Opens the dialog, gives it the name and accepts it; leaves whatever comes next on screen."""
    type_name(w, open_dialog(w, title, keys), path)
    time.sleep(0.5)


def expect_failure(w, title, path):
    """The message box names the file; Return closes it."""
    check(w.wait_for(lambda: any(path in text for text in message_texts(w)), 10),
          "%s to %s: no message naming the file (%s)" % (title, path, message_texts(w)))
    w.key("Return")
    wait_gone(w, title)


def open_second_window(w):
    w.key("F2")
    return wait_for_window(w, ROC_TITLE)


def test_a_bare_name_asks_about_the_file_it_writes(w, folder):
    for title, keys, file_name in ((SAVE_WINDOW, ("ctrl+s",), "esistente.png"),
                                   (EXPORT_DATA, ("alt+d",), "esistente.csv")):
        target = os.path.join(folder, file_name)
        with open(target, "wb") as f:
            f.write(OLD)
        if title == EXPORT_DATA:
            w.xdotool("windowactivate", "--sync", open_second_window(w))
        else:
            w.xdotool("windowactivate", "--sync", w.id)
        save(w, title, keys, os.path.join(folder, "esistente"))
        check(w.wait_for(lambda: question_about(w, target), 10), "the question names %s" % target)
        w.key("Return")  # No is the default
        check(w.wait_for(lambda: not question_about(w, target) and w.windows_named(title), 10),
              "after No the dialog comes again")
        w.key("Escape")
        wait_gone(w, title)
        check(contents(target) == OLD, "No keeps the bytes of %s" % target)
        check(not os.path.exists(os.path.join(folder, "esistente")), "no file without a suffix")


def test_the_svg_filter_with_a_bare_name_writes_svg(w, folder):
    w.xdotool("windowactivate", "--sync", open_second_window(w))
    dialog = open_dialog(w, SAVE_PLOTS, ("alt+g",))
    # From the name, the next control in the Tab order is the filter: one step down is SVG.
    w.key("Tab")
    w.key("Down")
    w.key("shift+Tab")
    filters = [node.name for node in w.accessibles() if node.getRoleName() == "combo box"]
    check(any("SVG" in name for name in filters), "the SVG filter is chosen: %s" % filters)
    type_name(w, dialog, os.path.join(folder, "disegno"))
    wait_gone(w, SAVE_PLOTS)
    drawing = contents(os.path.join(folder, "disegno.svg"))
    check(drawing is not None and drawing.startswith(b"<?xml") and b"<svg" in drawing,
          "disegno.svg is an SVG drawing: %r" % (drawing or b"")[:40])


def fill(folder):
    """Fills the file system the folder is on, to the last byte."""
    with open(os.path.join(folder, "riempitivo"), "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"\0" * 512)
        except OSError:
            pass
        try:
            while True:
                f.write(b"\0")
        except OSError:
            pass


def every_save_fails_and_keeps_the_old_files(w, folder, why, make_old=True):
    cases = ((SAVE_WINDOW, ("ctrl+s",), "vecchio.png", w.id), (EXPORT_DATA, ("alt+d",), "vecchio.csv", None),
             (SAVE_PLOTS, ("alt+g",), "vecchio.pdf", None))
    for title, keys, name, target_window in cases:
        path = os.path.join(folder, name)
        w.xdotool("windowactivate", "--sync", target_window or open_second_window(w))
        save(w, title, keys, path)
        if make_old:
            check(w.wait_for(lambda: question_about(w, path), 10), "the question about %s" % path)
            w.key("alt+s")  # Sì
            time.sleep(0.3)
        expect_failure(w, title, path)
        if make_old:
            check(contents(path) == OLD, "%s: %s keeps its bytes" % (why, name))
        else:
            check(not os.path.exists(path), "%s: no %s is made" % (why, name))


def test_a_full_disk_a_read_only_and_a_missing_folder_give_the_message(w, folder):
    if os.geteuid() != 0:
        print("skip the full and read-only file systems: they need root to mount a tmpfs")
    else:
        mount = tempfile.mkdtemp(prefix="terna-full-", dir=folder)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", mount], check=True)
        try:
            for name in ("vecchio.png", "vecchio.csv", "vecchio.pdf"):
                with open(os.path.join(mount, name), "wb") as f:
                    f.write(OLD)
            fill(mount)
            every_save_fails_and_keeps_the_old_files(w, mount, "a full disk")
            os.remove(os.path.join(mount, "riempitivo"))
            subprocess.run(["mount", "-o", "remount,ro", mount], check=True)
            every_save_fails_and_keeps_the_old_files(w, mount, "a read-only folder")
        finally:
            subprocess.run(["umount", mount])
    every_save_fails_and_keeps_the_old_files(w, os.path.join(folder, "manca"), "a missing folder", make_old=False)


TESTS = [
    test_a_bare_name_asks_about_the_file_it_writes,
    test_the_svg_filter_with_a_bare_name_writes_svg,
    test_a_full_disk_a_read_only_and_a_missing_folder_give_the_message,
]


def main():
    executable = sys.argv[1]
    failures = 0
    with XSession(2300, 1020) as session:
        for test in TESTS:
            folder = tempfile.mkdtemp(prefix="terna-export-")
            try:
                failures += not passes_on_a_window(session, executable, test, (folder,), extra_env={"HOME": folder})
            finally:
                subprocess.run(["rm", "-rf", folder])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
