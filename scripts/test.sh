#!/bin/sh
# Builds everything and runs every test: the command-line, core and window tests, the end-to-end
# tests in a real X server, and then the command-line, core and window tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer (where the program runs too slowly for the end-to-end tests).
set -eu
cd "$(dirname "$0")/.."

sh scripts/install-packages.sh g++ make cmake qt6-base-dev libgl-dev fonts-liberation2 \
    libqcustomplot-dev qt6-svg-dev qt6-translations-l10n nlohmann-json3-dev zlib1g-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    xvfb xauth openbox xdotool x11-utils imagemagick dpkg-dev strace \
    dbus at-spi2-core python3-pyatspi python3-pil poppler-utils \
    debhelper fakeroot lintian appstream desktop-file-utils man-db
jobs="$(nproc)"

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTERNA_TESTS=ON -DTERNA_BENCHMARKS=ON
cmake --build build/release --parallel "$jobs"
ctest --test-dir build/release --output-on-failure --no-tests=error

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTERNA_SANITIZE=ON -DTERNA_TESTS=ON -DTERNA_BENCHMARKS=OFF
cmake --build build/sanitize --parallel "$jobs"
ctest --test-dir build/sanitize --output-on-failure --no-tests=error
