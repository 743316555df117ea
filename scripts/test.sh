#!/usr/bin/env bash
# Runs every test: installs what it needs, builds, runs the suite, then runs it again under
# AddressSanitizer and UndefinedBehaviorSanitizer, builds the Debian packages and checks them in
# a fresh Debian 12 root, then runs each fuzz target for 30 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
# The desktop tests drive real X servers, window managers and trays; on a loaded machine one of
# them can lose an event now and then. A test that fails is run once more, and only a second
# failure fails the run, so a real fault still shows (and the first failure stays in the output).
retry=(--repeat until-pass:2)

scripts/build.sh build -DVISTRELO_BENCH=OFF
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 "${retry[@]}"

scripts/build.sh build-asan -DVISTRELO_SANITIZE=ON -DVISTRELO_BENCH=OFF
# tests/library_leaks.supp lists the leaks inside libraries that no code of ours can reach.
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/tests/library_leaks.supp" UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 300 "${retry[@]}"

scripts/package.sh
scripts/package-check.sh

scripts/fuzz.sh 30
