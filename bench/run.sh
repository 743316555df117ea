#!/usr/bin/env bash
# Builds and runs every benchmark into one build folder (default build/): each Google Benchmark
# program of bench/*_bench.cpp, then each bench/*_bench.sh script in turn.
set -euo pipefail
shopt -s nullglob
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
log=$(mktemp)
trap 'rm -f "$log"' EXIT
quietly() { "$@" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }; }

quietly "$root/scripts/install-deps.sh" --with-bench

[ -f "$build/CMakeCache.txt" ] || quietly cmake -S "$root" -B "$build" -G Ninja
programs=()
for source in "$root"/bench/*_bench.cpp; do programs+=("$(basename "$source" .cpp)"); done
[ ${#programs[@]} -eq 0 ] || quietly cmake --build "$build" --target "${programs[@]}"
for program in "${programs[@]}"; do "$build/bench/$program"; done

for script in "$root"/bench/*_bench.sh; do "$script" "$build"; done
