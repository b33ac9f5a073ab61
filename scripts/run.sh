#!/bin/sh
# Builds the simulator and opens its window; any arguments go to the program (--help lists them).
set -eu
cd "$(dirname "$0")/.."

sh scripts/install-packages.sh g++ make cmake qt6-base-dev libgl-dev fonts-liberation2 \
    libqcustomplot-dev qt6-svg-dev qt6-translations-l10n nlohmann-json3-dev zlib1g-dev
cmake -S . -B build/app -DCMAKE_BUILD_TYPE=Release -DTERNA_TESTS=OFF -DTERNA_BENCHMARKS=OFF
cmake --build build/app --parallel "$(nproc)" --target simulatore-terna
exec build/app/src/app/simulatore-terna "$@"
