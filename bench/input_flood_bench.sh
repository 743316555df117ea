#!/usr/bin/env bash
# Floods vistrelo-server, serving a private Xvfb, with POST /input from one connection that holds
# a trusted token (bench/input_flood.cpp) and prints what that costs the server in memory and
# what it costs another connection's answers. Loopback only; ends after the flood.
#
#   bench/input_flood_bench.sh [BUILD_DIR]     (default build/; the programs it needs are built)
#
# The flood lasts VISTRELO_BENCH_SECONDS seconds (default 10).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
seconds=${VISTRELO_BENCH_SECONDS:-10}
token=input-flood-token

source "$root/bench/common.sh"
umask 077
build_targets vistrelo-server input_flood

# Typing is what makes input slow, so the commands go to a real X server.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
started $!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=:$(cat "$work/display")

folder="$work/home/Library/Application Support/Vistrelo"
mkdir -p "$folder"
hash=$(printf '%s' "$token" | sha256sum | cut -d' ' -f1)
printf '{"%s":"flood"}' "$hash" >"$folder/trusted.json"
port=$(free_port)
HOME=$work/home DISPLAY=$display VISTRELO_SLEEP=1 "$build/vistrelo-server" "$port" >"$work/server.log" 2>&1 &
server_pid=$!
started "$server_pid"
await_server "$port" "$server_pid" "$work/server.log"

"$build/bench/input_flood" "$port" "$token" "$seconds" "$server_pid"
