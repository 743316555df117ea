#!/usr/bin/env bash
# The real server on each desktop back end, side by side on the same change: X11 on a private
# Xvfb, and GNOME on Wayland in the headless session of scripts/gnome-session.sh, both at
# 1600x900, each with a 250x250 window of bench/screen_change.cpp whose pattern moves at 60
# frames a second. Measures the server process's CPU per streamed frame, its CPU on a still
# screen with a viewer, and the time from a change of the window to the first picture a
# loopback viewer decodes that shows it.
#
#   bench/desktop_bench.sh [BUILD_DIR]     (default build/)
#
# VISTRELO_BENCH_SECONDS (default 6) sets each run's length, VISTRELO_BENCH_CHANGES (default
# 200) the latency sample. The CPU is the server process's alone: the display server's work
# (Xvfb's for the X grabs, the compositor's for its screen cast) is not in it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${VISTRELO_BENCH_SECONDS:-6}
changes=${VISTRELO_BENCH_CHANGES:-200}
token=desktop-bench-token

# Inside a desktop: starts the server there as a user would, and prints its measures.
measure() {
  local data=$work/data server=$work/server.log port pid moved before after mover
  mkdir -p "$data/vistrelo"
  printf '{"%s":"bench"}' "$(printf '%s' "$token" | sha256sum | cut -d' ' -f1)" >"$data/vistrelo/trusted.json"
  port=$(free_port)
  XDG_DATA_HOME=$data VISTRELO_SLEEP=1 "$build/vistrelo-server" "$port" >"$server" 2>&1 &
  pid=$!
  started "$pid"
  await_server "$port" "$pid" "$server"
  "$load" view "$port" "$token" 1 >/dev/null  # the first grab, once

  "$load" move $((seconds + 2)) &
  mover=$!
  started "$mover"
  sleep 1
  before=$(cpu_ms "$pid")
  moved=$("$load" view "$port" "$token" "$seconds")
  after=$(cpu_ms "$pid")
  wait "$mover"
  awk -v a="$before" -v b="$after" -v f="$(awk '$1 == "changed" { print $2 }' <<<"$moved")" -v s="$seconds" \
    'BEGIN { printf "ms_per_frame %.2f\nfps %.1f\n", (b - a) / f, f / s }'

  sleep 1
  before=$(cpu_ms "$pid")
  "$load" view "$port" "$token" "$seconds" >/dev/null
  after=$(cpu_ms "$pid")
  awk -v a="$before" -v b="$after" -v s="$seconds" 'BEGIN { printf "still_percent %.2f\n", (b - a) / (s * 10) }'

  "$load" latency "$port" "$token" "$changes"
}

if [ "${1:-}" = --inside ]; then
  build=$2
  load=$build/bench/screen_change
  source "$root/bench/common.sh"
  measure
  exit 0
fi

build=$(realpath -m "${1:-$root/build}")
source "$root/bench/common.sh"
build_targets vistrelo-server screen_change

start_xvfb x11 1600x900
env -u WAYLAND_DISPLAY DISPLAY="$x11" XDG_SESSION_TYPE=x11 XDG_CURRENT_DESKTOP= "$0" --inside "$build" >"$work/x11"
"$root/scripts/gnome-session.sh" "$0" --inside "$build" >"$work/gnome"

value() { awk -v key="$2" '$1 == key { print $2 }' "$work/$1"; }
printf '\n%-44s %10s %10s %10s %s\n' "1600x900, a 250x250 window moving" "X11" "GNOME" "ratio" "goal"
row() {
  awk -v l="$1" -v x="$(value x11 "$2")" -v g="$(value gnome "$2")" -v goal="$3" \
    'BEGIN { printf "%-44s %10.2f %10.2f %10.2f %s\n", l, x, g, (x > 0 ? g / x : 0), goal }'
}
row "server CPU per frame (ms)" ms_per_frame "GNOME within 1.2x of X11"
row "frames a second streamed" fps ""
row "server CPU, still screen (% of a core)" still_percent "under 1"
row "change to picture at a viewer, p50 (ms)" p50_ms ""
row "change to picture at a viewer, p99 (ms)" p99_ms "under 60 on GNOME"
printf '%-44s %10s %10s\n' "changes seen / missed" "$(value x11 seen)/$(value x11 missed)" \
  "$(value gnome seen)/$(value gnome missed)"
