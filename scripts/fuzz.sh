#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, AddressSanitizer and UndefinedBehavior-
# Sanitizer into build-fuzz/, then runs each in turn for SECONDS (default 600), starting from its
# seed inputs in tests/fuzz/corpus/. What a run learns stays in build-fuzz/corpus/ for the next
# one. An input that breaks an invariant, crashes or leaks is kept in build-fuzz/crashes/ and
# fails the script; replay it with build-fuzz/tests/fuzz/TARGET_fuzz FILE.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (targets: the names of tests/fuzz/*_fuzz.cpp)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name%_fuzz}")
  done
fi

build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DVISTRELO_FUZZ=ON -DVISTRELO_SANITIZE=ON \
  -DVISTRELO_TESTS=OFF -DVISTRELO_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_targets
mkdir -p "$build/crashes"

failed=0
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  log="$build/$target.log"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -close_fd_mask=1 -artifact_prefix="$build/crashes/$target-")
  [ -f "tests/fuzz/$target.dict" ] && args+=(-dict="tests/fuzz/$target.dict")
  if UBSAN_OPTIONS=print_stacktrace=1 "$build/tests/fuzz/${target}_fuzz" "${args[@]}" \
      "$build/corpus/$target" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, no fault"
  else
    echo "fuzz $target: FAILED, see $log and $build/crashes/"
    tail -n 60 "$log"
    failed=1
  fi
done
exit $failed
