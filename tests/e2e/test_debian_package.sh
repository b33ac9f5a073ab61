#!/bin/sh
# Builds the Debian package from a copy of the source tree the way Debian does, holds it and its
# desktop files to Debian's and freedesktop's checkers, checks what it holds and declares,
# installs it (as root or through sudo, with its dependencies; otherwise into a scratch folder),
# starts the installed program in a real X server until its window shows, and removes it again.
# Usage: sh tests/e2e/test_debian_package.sh <build-dir>; the scratch folder goes inside it.
# Quiet on success but for its last line; on failure it shows what the failing tool said.
set -eu
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
app_id=io.github.simulatore_terna.SimulatoreTerna

scratch="$(mktemp -d "$build/debian-package.XXXXXX")"
as_root=""
installed_here=no
cleanup() {
    if [ "$installed_here" = yes ]; then
        package_manager dpkg -r simulatore-terna >/dev/null 2>&1 || echo "could not remove simulatore-terna again"
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
# Another apt-get or dpkg at work (an unattended upgrade) is waited for, not a failure.
. "$source_dir/scripts/package_manager.sh"
trap 'exit 1' HUP INT TERM

fail() {
    echo "test_debian_package: $1" >&2
    if [ $# -gt 1 ] && [ -f "$2" ]; then
        cat "$2" >&2
    fi
    exit 1
}

# dpkg-buildpackage writes its packages beside the tree it builds, so build a copy: the files git
# knows of (tracked, or new and not ignored), or else the tree without build folders. Two copies,
# in folders of different names and lengths, each built once: the two packages must be the same
# bytes, so that anyone can check a package against the sources it says it comes from.
copy_tree() {
    mkdir -p "$1"
    if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
            xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\n" "$f"; done' sh |
            tar -cf - -T -) | tar -xf - -C "$1"
    else
        (cd "$source_dir" && tar -cf - --exclude=./.git --exclude='./build*' \
            --exclude="./${build#"$source_dir"/}" .) | tar -xf - -C "$1"
    fi
    [ -x "$1/debian/rules" ] || fail "the copied tree has no executable debian/rules"
}
build_package() {
    (cd "$1" && dpkg-buildpackage -us -uc -b >"$2" 2>&1) || fail "dpkg-buildpackage failed:" "$2"
}

copy_tree "$scratch/source"
copy_tree "$scratch/second/copy-of-the-source"
build_package "$scratch/source" "$scratch/build.log"
build_package "$scratch/second/copy-of-the-source" "$scratch/second-build.log"
deb="$(ls "$scratch"/simulatore-terna_*.deb)"
changes="$(ls "$scratch"/simulatore-terna_*.changes)"
ls "$scratch"/simulatore-terna-dbgsym_*.deb >/dev/null 2>&1 || fail "no dbgsym package was built"
for built in "$scratch"/simulatore-terna_*.deb "$scratch"/simulatore-terna-dbgsym_*.deb; do
    again="$scratch/second/$(basename "$built")"
    [ -f "$again" ] || fail "the second build made no $(basename "$built")"
    if ! cmp -s "$built" "$again"; then
        { echo "two builds of $(basename "$built") differ:"
          for deb_file in "$built" "$again"; do dpkg-deb -c "$deb_file" >"$deb_file.list"; done
          diff "$built.list" "$again.list" | head -40; } >"$scratch/reproducible.log" 2>&1
        fail "the package is not reproducible:" "$scratch/reproducible.log"
    fi
done

# Lintian on the .changes checks both packages and the .buildinfo.
lintian --fail-on error,warning "$changes" >"$scratch/lintian.log" 2>&1 ||
    fail "lintian failed:" "$scratch/lintian.log"
if grep -q '^[EW]: ' "$scratch/lintian.log"; then
    fail "lintian reports errors or warnings:" "$scratch/lintian.log"
fi

contents="$(dpkg-deb -c "$deb")"
for file in ./usr/bin/simulatore-terna \
    "./usr/share/applications/$app_id.desktop" \
    "./usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
    "./usr/share/metainfo/$app_id.metainfo.xml" \
    ./usr/share/man/man1/simulatore-terna.1.gz \
    ./usr/share/doc/simulatore-terna/copyright; do
    echo "$contents" | grep -q " $file\$" || fail "the package lacks $file"
done
depends="$(dpkg-deb -f "$deb" Depends)"
for package in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 fonts-liberation2 qt6-translations-l10n; do
    echo "$depends" | grep -q "\\b$package\\b" || fail "the package does not depend on $package: $depends"
done

# The checkers judge the files as installed, not the sources they came from.
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
program="$root/usr/bin/simulatore-terna"
readelf -S "$program" | grep -q '\.symtab' && fail "the installed program is not stripped"
readelf -d "$program" | grep -q 'FLAGS_1.*NOW.*PIE' || fail "the installed program is not a PIE bound now"
readelf -l "$program" | grep -q 'GNU_RELRO' || fail "the installed program has no read-only relocations"

metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$scratch/appstream.log" 2>&1 ||
    fail "appstreamcli rejects the metainfo:" "$scratch/appstream.log"
if grep -q '^[EW]: ' "$scratch/appstream.log"; then
    fail "appstreamcli warns about the metainfo:" "$scratch/appstream.log"
fi
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
version="$(dpkg-deb -f "$deb" Version)"
grep -q "<release version=\"${version%-*}\" date=" "$metainfo" ||
    fail "the metainfo lists no release ${version%-*}, the packaged version"
grep -q '<content_rating type="oars-1.1"/>' "$metainfo" || fail "the metainfo has no OARS content rating"

desktop="$root/usr/share/applications/$app_id.desktop"
desktop-file-validate "$desktop" >"$scratch/desktop.log" 2>&1 || true
[ -s "$scratch/desktop.log" ] && fail "desktop-file-validate complains:" "$scratch/desktop.log"
grep -q '^Exec=simulatore-terna$' "$desktop" || fail "the desktop entry does not start simulatore-terna"
grep -q "^Icon=$app_id\$" "$desktop" || fail "the desktop entry does not name the icon $app_id"
grep -q '^StartupWMClass=simulatore-terna$' "$desktop" || fail "the desktop entry does not match the windows' class"
if grep -rqE 'seed[-_]178011f8|\.example' "$root"/usr/share "$scratch"/source/debian; then
    fail "a placeholder name is left in the package"
fi
grep -q '^Categories=Education;Physics;$' "$desktop" || fail "the desktop entry is not filed under Education and Physics"

man_page="$root/usr/share/man/man1/simulatore-terna.1.gz"
LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$man_page" >"$scratch/man.out" 2>"$scratch/man.log" ||
    fail "man cannot render the manual page:" "$scratch/man.log"
[ -s "$scratch/man.log" ] && fail "man warns about the manual page:" "$scratch/man.log"
for section in NOME SINTASSI DESCRIZIONE OPZIONI TASTI FILE 'STATO DI USCITA' AMBIENTE 'VEDERE ANCHE'; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man_page" 2>/dev/null | grep -q "^$section\$" ||
        fail "the manual page has no section $section"
done

if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    as_root="sudo -n"
fi
if [ "$(id -u)" -eq 0 ] || [ -n "$as_root" ]; then
    dpkg-query -W -f='${Status}' simulatore-terna 2>/dev/null | grep -q 'install ok installed' ||
        installed_here=yes
    package_manager apt-get install -y --no-install-recommends "$deb" \
        >"$scratch/apt.log" 2>&1 || fail "apt-get cannot install the package:" "$scratch/apt.log"
    program=/usr/bin/simulatore-terna
    [ "$(dpkg-query -W -f='${Version}' simulatore-terna)" = 1.0.0-1 ] ||
        fail "apt-get did not install the package just built"
fi
/usr/bin/python3 "$here/check_program_starts.py" "$program" >"$scratch/start.log" 2>&1 ||
    fail "the installed program did not show its window:" "$scratch/start.log"
echo "the package builds the same twice, passes lintian, installs and its program starts"
