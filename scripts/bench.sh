#!/bin/sh
# Builds and runs the benchmarks: the sample loop against its division-chain bound, then the
# real window's run, first frame, idle CPU and memory, on Qt's offscreen platform and then on a
# display, a private Xvfb; then the exact predictions and the campaigns of detection curves against the live step;
# last the live window beside a campaign of the window of detection curves, on a private Xvfb.
set -eu
cd "$(dirname "$0")/.."

sh scripts/install-packages.sh g++ make cmake qt6-base-dev libgl-dev fonts-liberation2 \
    libqcustomplot-dev qt6-svg-dev qt6-translations-l10n nlohmann-json3-dev zlib1g-dev \
    libgtest-dev libgmock-dev libbenchmark-dev xvfb openbox dbus-x11 at-spi2-core
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTERNA_TESTS=ON -DTERNA_BENCHMARKS=ON
cmake --build build/release --parallel "$(nproc)" --target bench_sample_loop bench_exact_prediction bench_statistics_hints window_measure bench_campaign curves_measure
build/release/bench/bench_sample_loop --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
QT_QPA_PLATFORM=offscreen build/release/bench/window_measure
python3 bench/in_x_session.py build/release/bench/window_measure
build/release/bench/bench_exact_prediction
build/release/bench/bench_statistics_hints
build/release/bench/bench_campaign
python3 bench/in_x_session.py build/release/bench/curves_measure
