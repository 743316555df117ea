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

# The test builds keep line tables only, enough for a backtrace and the sanitizers' reports, and
# link with lld: full debug information and the default linker made compiling and linking most
# of the run on a machine of two cores.
quick=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
scripts/build.sh build -DVISTRELO_BENCH=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" "${quick[@]}"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 "${retry[@]}"

# -O1, as AddressSanitizer's makers advise for a usable speed: more optimisation only lengthens
# the build.
scripts/build.sh build-asan -DVISTRELO_SANITIZE=ON -DVISTRELO_BENCH=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" "${quick[@]}"
# tests/library_leaks.supp lists the leaks inside libraries that no code of ours can reach.
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/tests/library_leaks.supp" UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 300 "${retry[@]}"

scripts/package.sh
scripts/package-check.sh

scripts/fuzz.sh 30
