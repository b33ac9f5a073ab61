#!/usr/bin/env python3
"""Checks that one library writes files only through the program's one writer,
src/core/files/file_replacement.cpp, the file that replaces a target whole or not at all.

Outside that file no source may call what makes, replaces, syncs or writes a named file: the
system's calls (open, creat, mkstemp, rename, link, unlink, fsync, write, ...), the C library's
fopen, the standard library's file streams, and Qt's QSaveFile, QTemporaryFile, a QFile opened to
write, a picture saved to a file name, a writer given one. Bytes made in memory (a QBuffer, a
picture saved into one) and standard output are no file and pass. And each export's own file
must still reach the writer: the windows' exports (writeExport) through writeFileAtomically, the
batch mode through FileReplacement.

  check_one_writer.py REPOSITORY LIBRARY    checks one library's sources
  check_one_writer.py --self-test           plants direct writes in a copy and expects failures
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

WRITER = "src/core/files/file_replacement.cpp"
# The files through which the exports reach the writer, and the name each must use.
REACHES = {
    "window": [("src/window/export/save_file.cpp", "replaceFile"),
               ("src/window/export/file_export.cpp", "writeFileAtomically")],
    "app": [("src/app/curve_command.cpp", "FileReplacement")],
}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp")

SYSTEM_CALLS = ("open", "openat", "creat", "mkstemp", "mkostemp", "mkstemps", "mkostemps", "rename", "renameat",
                "renameat2", "link", "linkat", "symlink", "symlinkat", "unlink", "unlinkat", "truncate", "ftruncate",
                "fsync", "fdatasync", "syncfs", "write", "pwrite", "writev", "pwritev", "fchmod", "chmod", "tmpfile")
# A free function called as itself or as ::name(), never a member (file.open(), a->write()).
DIRECT = [
    (re.compile(r"(?:(?<![\w.>:])|(?<![\w.>])::)(%s)\s*\(" % "|".join(SYSTEM_CALLS)), "a system call on a file"),
    (re.compile(r"\b(fopen|freopen|fdopen|fputs_unlocked)\s*\("), "the C library's files"),
    (re.compile(r"\bstd::(basic_)?(ofstream|fstream|filebuf)\b"), "a file stream"),
    (re.compile(r"\b(std::)?filesystem::(rename|remove|remove_all|copy|copy_file|resize_file|permissions|"
                r"create_symlink|create_hard_link)\b"), "std::filesystem changing a file"),
    (re.compile(r"\b(QSaveFile|QTemporaryFile|QLockFile|QImageWriter|QTextDocumentWriter)\b"), "a Qt file writer"),
    (re.compile(r"\bQFile::(rename|copy|remove|link|resize|moveToTrash|setPermissions)\s*\("), "QFile changing a file"),
    (re.compile(r"\b(setFileName|setOutputFileName)\s*\("), "a writer given a file name"),
    (re.compile(r"\.save\s*\(\s*(?![&)])"), "a picture saved to a file name"),
    (re.compile(r"\bsave(Png|Pdf|Jpg|Bmp|Rastered)\s*\("), "a plot saved to a file name"),
    (re.compile(r"\bQPdfWriter\b[^;(]*\(\s*(?![&)])"), "a PDF writer on a file name"),
]
QFILE = re.compile(r"\bQFile\s*(?:\*\s*)?(\w+)\s*[({;=]")
OPENED_TO_WRITE = r"\b%s\s*(?:\.|->)\s*open\s*\([^;]*\b(WriteOnly|ReadWrite|Append|Truncate|NewOnly)\b"


def code_of(text):
    """The text with its comments and its string and character literals blanked, lines kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif text[i] in "\"'":
            quote, j = text[i], i + 1
            while j < n and text[j] != quote and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(quote + " " * (min(j, n) - i - 1) + quote)
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def direct_writes(relative, text):
    """[(line, what)] of each direct write in one file's code."""
    code = code_of(text)
    found = []
    for number, line in enumerate(code.splitlines(), 1):
        for pattern, what in DIRECT:
            if pattern.search(line):
                found.append((number, what))
    for name in set(QFILE.findall(code)):
        for match in re.finditer(OPENED_TO_WRITE % re.escape(name), code):
            found.append((code.count("\n", 0, match.start()) + 1, "a QFile opened to write"))
    return sorted(set(found))


def check(repository, library):
    faults = []
    root = os.path.join(repository, "src", library)
    for folder, folders, files in os.walk(root):
        folders.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, repository).replace(os.sep, "/")
            if relative == WRITER:
                continue
            with open(path, encoding="utf-8") as source:
                text = source.read()
            for number, what in direct_writes(relative, text):
                faults.append("%s:%d: %s, past the one writer (%s)" % (relative, number, what, WRITER))
    for relative, name in REACHES.get(library, []):
        path = os.path.join(repository, relative)
        text = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
        if not re.search(r"\b%s\b" % name, code_of(text)):
            faults.append("%s: no longer writes through %s" % (relative, name))
    for fault in faults:
        print(fault)
    print("%s: %d direct writes or exports past the one writer" % (library, len(faults)))
    return not faults


# Each fault as the lines planted at the end of a file, with the library that must then fail.
PLANTS = [
    ("window", "an export through its own QSaveFile", "src/window/export/file_export.cpp",
     ["bool plantedSave(const QString &path, const QByteArray &bytes)",
      "{",
      "    QSaveFile file(path);",
      "    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();",
      "}"]),
    ("window", "an export opening the file itself", "src/window/roc/roc_export.cpp",
     ["void plantedWrite(const QString &path, const QByteArray &bytes)",
      "{",
      "    QFile out(path);",
      "    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))",
      "        out.write(bytes);",
      "}"]),
    ("window", "a picture saved straight to its file", "src/window/export/file_export.cpp",
     ["bool plantedPicture(const QImage &image, const QString &path) { return image.save(path, \"PNG\"); }"]),
    ("app", "the batch mode with its own temporary file, sync and rename", "src/app/curve_command.cpp",
     ["bool plantedCommit(const char *temporary, const char *target, int fd)",
      "{",
      "    return ::fsync(fd) == 0 && ::rename(temporary, target) == 0;",
      "}"]),
    ("app", "the batch mode writing with the C library", "src/app/curve_command.cpp",
     ["void plantedCsv(const char *path, const std::string &csv)",
      "{",
      "    if (std::FILE *out = std::fopen(path, \"w\"))",
      "        std::fputs(csv.c_str(), out);",
      "}"]),
]
# The ways to the writer taken away: the name each export must use replaced.
UNPLUGGED = [
    ("app", "the batch mode no longer through the writer", "src/app/curve_command.cpp", "FileReplacement",
     "PendingFile"),
    ("window", "the exports no longer through the writer", "src/window/export/file_export.cpp",
     "writeFileAtomically", "writeDirectly"),
]


def copy_of(repository, tmp):
    copy = os.path.join(tmp, "repository")
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(os.path.join(repository, "src"), os.path.join(copy, "src"))
    return copy


def run_check(copy, library):
    return subprocess.run([sys.executable, __file__, copy, library], capture_output=True, text=True)


def self_test(repository):
    """Each planted fault fails the check on a copy that passes it unplanted, naming the planted lines."""
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        for library in ("core", "window", "app"):
            result = run_check(copy_of(repository, tmp), library)
            if result.returncode != 0:
                print("the unplanted copy fails for %s, so no plant can be judged:\n%s" % (library, result.stdout))
                ok = False
        if not ok:
            return False
        for library, what, relative, lines in PLANTS:
            copy = copy_of(repository, tmp)
            with open(os.path.join(copy, relative), encoding="utf-8") as source:
                text = source.read()
            first = text.count("\n") + 1
            with open(os.path.join(copy, relative), "a", encoding="utf-8") as planted:
                planted.write("\n".join(lines) + "\n")
            result = run_check(copy, library)
            named = [m for m in re.findall(r"^%s:(\d+):" % re.escape(relative), result.stdout, re.M)
                     if int(m) >= first]
            caught = result.returncode != 0 and named
            print("%s %s: %s from line %d" % ("caught" if caught else "MISSED", what, relative, first))
            if not caught:
                print(result.stdout, end="")
            ok = ok and bool(caught)
        for library, what, relative, name, other in UNPLUGGED:
            copy = copy_of(repository, tmp)
            path = os.path.join(copy, relative)
            with open(path, encoding="utf-8") as source:
                text = source.read()
            with open(path, "w", encoding="utf-8") as unplugged:
                unplugged.write(re.sub(r"\b%s\b" % name, other, text))
            result = run_check(copy, library)
            caught = result.returncode != 0 and ("%s: no longer writes through %s" % (relative, name)) in result.stdout
            print("%s %s: %s" % ("caught" if caught else "MISSED", what, relative))
            if not caught:
                print(result.stdout, end="")
            ok = ok and caught
    return ok


if __name__ == "__main__":
    here = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(0 if self_test(here) else 1)
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    sys.exit(0 if check(sys.argv[1], sys.argv[2]) else 1)
