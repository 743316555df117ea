#!/usr/bin/env bash
# Runs every test: installs what it needs, builds, runs the suite, then runs it again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then runs each fuzz target for 30 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

scripts/build.sh build -DVISTRELO_BENCH=OFF
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

scripts/build.sh build-asan -DVISTRELO_SANITIZE=ON -DVISTRELO_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 300

scripts/fuzz.sh 30
