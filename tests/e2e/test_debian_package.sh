#!/bin/sh
# Builds the Debian package, checks what it holds and declares, installs it (as root, with its
# dependencies; otherwise into a scratch folder) and starts the installed program in a real X
# server until its window shows.
set -eu
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb="$(ls "$scratch"/package/simulatore-terna_*.deb)"

contents="$(dpkg-deb -c "$deb")"
for file in ./usr/bin/simulatore-terna ./usr/share/applications/simulatore-terna.desktop \
    ./usr/share/icons/hicolor/scalable/apps/simulatore-terna.svg; do
    echo "$contents" | grep -q " $file\$" || { echo "the package lacks $file"; exit 1; }
done
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6; do
    echo "$depends" | grep -q "$library" || { echo "the package does not declare $library: $depends"; exit 1; }
done
dpkg-deb -x "$deb" "$scratch/root"
grep -q '^Categories=Education;Science;$' "$scratch/root/usr/share/applications/simulatore-terna.desktop"

if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb" >/dev/null
    program=/usr/bin/simulatore-terna
else
    program="$scratch/root/usr/bin/simulatore-terna"
fi
/usr/bin/python3 "$here/check_program_starts.py" "$program"
if [ "$(id -u)" -eq 0 ]; then
    dpkg -r simulatore-terna >/dev/null
fi
echo "the package installs and its program starts"
