#!/usr/bin/env python3
"""Checks the documentation against the program and against the tools that read it.

- The manual page renders with no warning from groff (every warning on) and from man; the
  AppStream description and the desktop entry pass appstreamcli and desktop-file-validate with no
  error or warning.
- Every shortcut of the main window's menu (its addMenuAction calls, in src/window/main) is in the
  manual page's TASTI with its item, and in the README.
- Every option of `--help` is in the manual page and in the README, and so is every limit and
  example the help gives (its numbers, ranges and lists: 6001, 1024, -18:6:1,5, ...).
- The windows the menu opens (their items' names) and `--curve` are in the manual page's
  DESCRIZIONE, the Debian description and the AppStream description.

  check_documentation.py EXECUTABLE REPOSITORY    checks the repository's documentation
  check_documentation.py --self-test EXECUTABLE   plants faults in a copy and expects each to fail
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

MAN_PAGE = "data/simulatore-terna.1"
METAINFO = "data/io.github.simulatore_terna.SimulatoreTerna.metainfo.xml"
DESKTOP = "data/io.github.simulatore_terna.SimulatoreTerna.desktop"
CONTROL = "debian/control"
README = "README.md"
MENU_SOURCES = "src/window/main"
# The modifiers as the manual page and the README write them.
MODIFIERS = {"CTRL": "Ctrl", "SHIFT": "Maiusc", "ALT": "Alt"}


def read(repository, relative):
    with open(os.path.join(repository, relative), encoding="utf-8") as f:
        return f.read()


def plain(text):
    """Dashes as ASCII and blanks as single spaces, so that a wrapped or typeset text compares."""
    return re.sub(r"\s+", " ", text.replace("\u2212", "-").replace("\u2010", "-"))


def tool(faults, command, what, env=None, clean=lambda out: not out.strip()):
    """Runs a checker; a fault when it fails or its output is not clean."""
    try:
        done = subprocess.run(command, capture_output=True, text=True, env=env, timeout=120)
    except FileNotFoundError:
        faults.append("%s: %s is not installed" % (what, command[0]))
        return
    out = done.stdout + done.stderr
    if done.returncode != 0 or not clean(out):
        faults.append("%s: %s says:\n%s" % (what, " ".join(command), out.rstrip()))


def rendered_manual(path):
    """The manual page as man shows it, wide enough that no line breaks inside a paragraph."""
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="2000", MANROFFSEQ="")
    done = subprocess.run(["man", "-E", "UTF-8", "-l", path], capture_output=True, text=True, env=env, timeout=120)
    return done.stdout


def sections(manual):
    """The rendered manual page's sections by their headings (lines in capitals at the margin)."""
    found, name = {}, None
    for line in manual.splitlines():
        if re.match(r"^[A-Z][A-Z ]+$", line):
            name = line.strip()
            found[name] = ""
        elif name:
            found[name] += line + "\n"
    return found


def menu_items(repository):
    """The main window's menu items with a shortcut: (item, key as written, whether it opens a window)."""
    items = []
    call = re.compile(r'addMenuAction\(\s*QStringLiteral\("([^"]+)"\),\s*QKeySequence\(([^)]*)\)')
    folder = os.path.join(repository, MENU_SOURCES)
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".cpp"):
            continue
        for item, keys in call.findall(read(repository, os.path.join(MENU_SOURCES, name))):
            parts = [p.strip() for p in keys.split("|") if p.strip()]
            key = [p[len("Qt::Key_"):] for p in parts if p.startswith("Qt::Key_")]
            if not key:
                continue
            modifiers = [MODIFIERS[p[len("Qt::"):]] for p in parts if p[len("Qt::"):] in MODIFIERS]
            opens = re.search(r'addMenuAction\(\s*QStringLiteral\("%s"\)[^\n]*show\w*Window' % re.escape(item),
                              read(repository, os.path.join(MENU_SOURCES, name))) is not None
            items.append((item.rstrip("\u2026"), "+".join(modifiers + key), opens))
    return items


def help_text(executable):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    return subprocess.run([executable, "--help"], capture_output=True, text=True, env=env, check=True,
                          timeout=60).stdout


def stated(token, text):
    """Whether a number, range or list is written in the text as it is, not as part of another."""
    return re.search(r"(?<![\w.,:])%s(?![\w]|[.,:]\d)" % re.escape(token), text) is not None


def check(executable, repository):
    faults = []
    man_page = os.path.join(repository, MAN_PAGE)
    env = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
    tool(faults, ["groff", "-man", "-ww", "-z", "-K", "utf8", man_page], "groff on the manual page")
    # man's output is the typeset page; only what it says on standard error is a warning.
    done = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", man_page], capture_output=True,
                          text=True, env=env, timeout=120)
    if done.returncode != 0 or done.stderr.strip():
        faults.append("man warns about the manual page:\n" + done.stderr.rstrip())
    tool(faults, ["appstreamcli", "validate", "--no-net", os.path.join(repository, METAINFO)],
         "the AppStream description", clean=lambda out: not re.search(r"^[EW]: ", out, re.M))
    tool(faults, ["desktop-file-validate", os.path.join(repository, DESKTOP)], "the desktop entry")

    manual = rendered_manual(man_page)
    parts = sections(manual)
    readme = plain(read(repository, README))
    for section in ("DESCRIZIONE", "OPZIONI", "TASTI", "STATO DI USCITA"):
        if section not in parts:
            faults.append("the manual page has no section %s" % section)
    keys = parts.get("TASTI", "")

    items = menu_items(repository)
    if len(items) < 5:
        faults.append("only %d menu items with shortcuts found in %s: %s" % (len(items), MENU_SOURCES, items))
    for item, key, _ in items:
        if not re.search(r"^\s*%s\s+.*%s" % (re.escape(key), re.escape(item)), keys, re.M):
            faults.append("the manual page's TASTI lacks %s, %s" % (key, item))
        if not re.search(r"\*\*%s\W*\*\* \(%s\b" % (re.escape(item), re.escape(key)), readme):
            faults.append("the README lacks the menu item **%s** (%s)" % (item, key))

    shown = help_text(executable)
    manual_text = plain(manual)
    options = sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", shown)))
    for option in options:
        # An item of its own in OPZIONI, "--seme N" or "-h, --help" at the head of its paragraph.
        if not re.search(r"^\s*(-\w, )?%s(?![\w-])" % re.escape(option), parts.get("OPZIONI", ""), re.M):
            faults.append("the manual page's OPZIONI has no item %s" % option)
        if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(option), readme):
            faults.append("the README does not name %s" % option)
    # The limits and the examples: every number of three digits or more, and every range or list.
    tokens = {t.rstrip(".,;:)") for t in re.findall(r"(?<![\w.])-?\d[\w.,:+-]*", shown)}
    tokens = sorted(t for t in tokens if len(t.lstrip("-")) >= 3 or re.search(r"[.,:e]", t))
    for token in tokens:
        for name, text in (("manual page", manual_text), ("README", readme)):
            if not stated(token, text):
                faults.append("the help says %s, the %s does not" % (token, name))

    control = plain(read(repository, CONTROL).split("Description:", 1)[-1])
    metainfo = plain(re.sub(r"<[^>]+>", " ", read(repository, METAINFO).split("<description>", 1)[-1]
                            .split("</description>", 1)[0]))
    description = plain(parts.get("DESCRIZIONE", ""))
    windows = [item for item, _, opens in items if opens]
    if len(windows) < 2:
        faults.append("the menu opens %d windows, not the second and the third: %s" % (len(windows), windows))
    for name, text in (("Debian description", control), ("AppStream description", metainfo),
                       ("manual page's DESCRIZIONE", description)):
        for window in windows:
            if window not in text:
                faults.append("the %s does not name the window «%s»" % (name, window))
        if not re.search(r"(?<![\w-])--curve(?![\w-])", text):
            faults.append("the %s does not name --curve" % name)

    for fault in faults:
        print(fault)
    print("documentation: %d menu items, %d options, %d limits and examples, %d faults"
          % (len(items), len(options), len(tokens), len(faults)))
    return not faults


# Each plant: what it is, the file, the text replaced (everywhere) and what replaces it.
PLANTS = [
    ("F3 left out of the manual page's keys", MAN_PAGE, '.TP\n.B F3\nApre la finestra\n.BR "Curve di rivelazione" .\n',
     ""),
    ("a macro groff does not know", MAN_PAGE, ".SH TASTI\n", ".SH TASTI\n.ZZ\n"),
    ("a manual page limit that is not the program's", MAN_PAGE, "6001", "6000"),
    ("the thread limit left out of the README", README, "from 1 to 1024", "from 1"),
    ("the third window's key left out of the README", README, "**Curve di rivelazione** (F3)",
     "**Curve di rivelazione**"),
    ("--curve left out of the Debian description", CONTROL, "through the --curve\n option", "through an\n option"),
    ("the third window left out of the AppStream description", METAINFO, "«Curve di rivelazione»", "«Curve»"),
    ("an AppStream description that is no valid XML", METAINFO, "</description>", "</descrizione>"),
    ("an option of the help missing from the manual page", MAN_PAGE, ".B \\-\\-lineare\nAggiunge",
     ".B \\-\\-lin\nAggiunge"),
]


def self_test(executable, repository):
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        def copy():
            target = tempfile.mkdtemp(dir=tmp)
            for relative in (MAN_PAGE, METAINFO, DESKTOP, CONTROL, README):
                os.makedirs(os.path.dirname(os.path.join(target, relative)), exist_ok=True)
                shutil.copy(os.path.join(repository, relative), os.path.join(target, relative))
            shutil.copytree(os.path.join(repository, MENU_SOURCES), os.path.join(target, MENU_SOURCES))
            return target

        if not check(executable, copy()):
            print("the unplanted copy fails, so no plant can be judged")
            return False
        for what, relative, old, new in PLANTS:
            target = copy()
            text = read(target, relative)
            if old not in text:
                print("MISSED %s: %r is not in %s any more; the plant needs updating" % (what, old, relative))
                ok = False
                continue
            with open(os.path.join(target, relative), "w", encoding="utf-8") as f:
                f.write(text.replace(old, new))
            caught = not check(executable, target)
            print("%s %s" % ("caught" if caught else "MISSED", what))
            ok = ok and caught
    return ok


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--self-test":
        here = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
        sys.exit(0 if self_test(sys.argv[2], here) else 1)
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    sys.exit(0 if check(sys.argv[1], sys.argv[2]) else 1)
