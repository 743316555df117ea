#!/usr/bin/env bash
# Pairs vistrelo-phone with vistrelo-server VISTRELO_BENCH_PAIRINGS times back to back (default
# 1000), typing each code the server prints and reopening the window with SIGUSR1 before each,
# and prints pairings per second and the server's peak resident memory (VmHWM).
#
#   bench/pairing_bench.sh [BUILD_DIR]     (default build/; the two programs it needs are built)
#
# Each pairing is what a phone does: two TLS 1.3 handshakes, /pair/start, six commit and reveal
# rounds, and on the server two device-file writes and one lockout.json write.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
pairings=${VISTRELO_BENCH_PAIRINGS:-1000}

source "$root/bench/common.sh"
umask 077
build_targets vistrelo-server vistrelo-phone
phone=$build/tools/vistrelo-phone

# Reads the server's status lines until one starts with the prefix; that line in $line.
await_line() {
  local prefix=$1
  while IFS= read -r -t 20 line <&3; do
    [[ $line == "$prefix"* ]] && return 0
  done
  echo "the server did not print \"$prefix\"" >&2
  exit 1
}

port=$(free_port)
mkdir -p "$work/home" "$work/phone"
mkfifo "$work/lines"
HOME=$work/home VISTRELO_SLEEP=1 VISTRELO_MANUAL_PAIR=1 env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME \
  "$build/vistrelo-server" "$port" >"$work/lines" 2>&1 &
server_pid=$!
started "$server_pid"
exec 3<"$work/lines"
await_line "https://"

start=$(date +%s.%N)
for ((n = 0; n < pairings; n++)); do
  kill -USR1 "$server_pid"
  await_line "PAIR-OPEN"
  coproc PHONE { XDG_CONFIG_HOME=$work/phone "$phone" pair "127.0.0.1:$port" --name bench >/dev/null 2>"$work/phone.err"; }
  phone_pid=$PHONE_PID
  await_line "PAIR "
  code=${line:5:6}
  echo "$code" >&"${PHONE[1]}"
  await_line "PAIR-CLOSED"
  wait "$phone_pid" || { echo "pairing $n failed: $(cat "$work/phone.err")" >&2; exit 1; }
done
end=$(date +%s.%N)

peak=$(awk '/^VmHWM:/ { print $2, $3 }' "/proc/$server_pid/status")
awk -v n="$pairings" -v s="$start" -v e="$end" -v peak="$peak" 'BEGIN {
  printf "pairing: %d pairings in %.2f s, %.1f pairings/s, server peak RSS %s\n", n, e - s, n / (e - s), peak
}'
