#!/usr/bin/env bash
# Capture and streaming on private Xvfb screens whose whole picture keeps changing: CPU per
# frame of our grab + scale + encode against the grab plus TurboJPEG alone (the limit) and
# against ffmpeg's x11grab encoding MJPEG; CPU on a still screen; change-to-first-byte latency
# at a loopback viewer; 1, 8 and 32 viewers, with one more that never reads; 32 viewers over the
# server's own TLS against the cipher alone; a new viewer's first part; a phone behind a slow link.
#
#   bench/capture_bench.sh [BUILD_DIR]     (default build/)
#
# VISTRELO_BENCH_SECONDS (default 4) sets each run's length, VISTRELO_BENCH_CHANGES (default
# 200) the latency sample, VISTRELO_BENCH_TRIALS (30) the new viewers, VISTRELO_BENCH_SLOW_CHANGES
# (20) the changes the phone behind a slow link sees; that phone needs root, for its network
# namespace. CPU times leave out the threads that stand in for the user and the
# phones, and the X server, whose own work for our grabs has a column of its own; per frame,
# both are taken over the seconds after a warm-up, without capture's one-off start.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
seconds=${VISTRELO_BENCH_SECONDS:-4}
changes=${VISTRELO_BENCH_CHANGES:-200}
trials=${VISTRELO_BENCH_TRIALS:-30}
slow_changes=${VISTRELO_BENCH_SLOW_CHANGES:-20}

source "$root/bench/common.sh"
build_targets capture_load
load=$build/bench/capture_load

value() { awk -v key="$2" '$1 == key { print $2 }' <<<"$1"; }
run() { DISPLAY=$1 "$load" "${@:2}"; }
# On the screen of that name, with the X server's CPU over the measured seconds in x_ms.
run_x() { local pid=$1_pid; VISTRELO_BENCH_X_PID=${!pid} run "${!1}" "${@:2}"; }

# ffmpeg grabbing the same changing screen: its CPU per frame, and bytes per frame beside ours.
ffmpeg_frame() {
  local display=$1 size=$2 output=$3 frames=$((seconds * 30))
  DISPLAY=$display "$load" paint $((seconds + 3)) >/dev/null &
  local painter=$!
  sleep 1
  local cpu
  cpu=$( { /usr/bin/time -f "%U %S" ffmpeg -loglevel error -f x11grab -framerate 30 -video_size "$size" \
            -i "$display" -frames:v "$frames" -vf "scale=$output" -c:v mjpeg -q:v 8 -pix_fmt yuvj420p \
            -f mjpeg -y "$work/ff.mjpeg" >/dev/null; } 2>&1 | tail -1)
  wait "$painter"
  awk -v cpu="$cpu" -v frames="$frames" -v bytes="$(stat -c %s "$work/ff.mjpeg")" \
    'BEGIN { split(cpu, t, " "); printf "%.2f %.0f\n", (t[1] + t[2]) * 1000 / frames, bytes / frames / 1024 }'
}

start_xvfb plain 1600x900
start_xvfb hidpi 3024x1964

printf '\n%-34s %12s %12s %12s %12s %10s %12s\n' "per frame (CPU ms)" "grab" "bare JPEG" "grab+bare" "ours" "ours/limit" \
  "X server"
for screen in plain hidpi; do
  display=${!screen}
  grab=$(value "$(run "$display" grab "$seconds")" ms_per_frame)
  bare=$(value "$(run "$display" bare "$seconds")" ms_per_frame)
  # The X server's work for our grabs: its CPU while we stream, less its CPU painting alone.
  painting=$(value "$(run_x $screen paint "$seconds")" x_ms)
  ours=$(run_x $screen ours "$seconds")
  streaming=$(value "$ours" x_ms)
  label="$([ $screen = plain ] && echo 1600x900 || echo 3024x1964) -> $(value "$ours" width | cut -d. -f1)x$(value "$ours" height | cut -d. -f1) @ $(value "$ours" fps | cut -d. -f1) fps"
  awk -v l="$label" -v g="$grab" -v b="$bare" -v o="$(value "$ours" ms_per_frame)" \
    -v x="$(awk -v s="$streaming" -v p="$painting" -v f="$(value "$ours" frames)" 'BEGIN { print (s - p) / f }')" \
    'BEGIN { printf "%-34s %12.2f %12.2f %12.2f %12.2f %10.2f %12.2f\n", l, g, b, g + b, o, o / (g + b), x }'
  eval "ours_$screen=$(value "$ours" ms_per_frame) kib_$screen=$(value "$ours" jpeg_kib)"
  eval "whole_$screen=$(awk -v o="$(value "$ours" ms_per_frame)" -v x="$(awk -v s="$streaming" -v p="$painting" \
    -v f="$(value "$ours" frames)" 'BEGIN { print (s - p) / f }')" 'BEGIN { print o + x }')"
done

# One line of text (32 rows across the screen) changing, against a whole-screen change: our CPU
# plus the X server's for each frame.
printf '\n%-34s %12s %12s %12s %12s\n' "one line changing (CPU ms)" "ours" "X server" "both" "of whole"
for screen in plain hidpi; do
  painting=$(value "$(run_x $screen paintline "$seconds")" x_ms)
  line=$(run_x $screen line "$seconds")
  streaming=$(value "$line" x_ms)
  whole=whole_$screen
  awk -v l="$([ $screen = plain ] && echo 1600x900 || echo 3024x1964)" -v o="$(value "$line" ms_per_frame)" \
    -v x="$(awk -v s="$streaming" -v p="$painting" -v f="$(value "$line" frames)" 'BEGIN { print (s - p) / f }')" \
    -v w="${!whole}" 'BEGIN { printf "%-34s %12.2f %12.2f %12.2f %11.0f%%\n", l, o, x, o + x, (o + x) * 100 / w }'
done
# The pointer moving alone over a still screen, drawn into the stream, measured the same way.
painting=$(value "$(run_x plain paintpointer "$seconds")" x_ms)
pointer=$(run_x plain pointer "$seconds")
streaming=$(value "$pointer" x_ms)
awk -v o="$(value "$pointer" ms_per_frame)" -v w="$whole_plain" \
  -v x="$(awk -v s="$streaming" -v p="$painting" -v f="$(value "$pointer" frames)" 'BEGIN { print (s - p) / f }')" \
  'BEGIN { printf "%-34s %12.2f %12.2f %12.2f %11.0f%%\n", "pointer moving alone, 1600x900", o, x, o + x, (o + x) * 100 / w }'

printf '\n%-34s %12s %12s %12s %12s\n' "against ffmpeg x11grab mjpeg" "ffmpeg ms" "ours ms" "ffmpeg/ours" "KiB ff/ours"
read -r ff_ms ff_kib < <(ffmpeg_frame "$plain" 1600x900 1600:900)
awk -v f="$ff_ms" -v o="$ours_plain" -v fk="$ff_kib" -v ok="$kib_plain" \
  'BEGIN { printf "%-34s %12.2f %12.2f %12.1f %7.0f/%-4.0f\n", "1600x900", f, o, f / o, fk, ok }'
read -r ff_ms ff_kib < <(ffmpeg_frame "$hidpi" 3024x1964 1600:1039)
awk -v f="$ff_ms" -v o="$ours_hidpi" -v fk="$ff_kib" -v ok="$kib_hidpi" \
  'BEGIN { printf "%-34s %12.2f %12.2f %12.1f %7.0f/%-4.0f\n", "3024x1964 -> 1600x1039", f, o, f / o, fk, ok }'

idle=$(run "$plain" idle "$seconds")
printf '\n%-34s %11.2f%% of a core, %s frames encoded\n' "still screen" "$(value "$idle" cpu_percent)" \
  "$(value "$idle" frames_encoded | cut -d. -f1)"
unwatched=$(run "$plain" unwatched "$seconds")
printf '%-34s %11.2f%% of a core, %s frames encoded\n' "nobody watching, screen changing" \
  "$(value "$unwatched" cpu_percent)" "$(value "$unwatched" frames_encoded | cut -d. -f1)"

latency=$(run "$plain" latency "$changes")
printf '%-34s p50 %.1f ms, p99 %.1f ms over %s changes\n' "change to first byte at a viewer" \
  "$(value "$latency" p50_ms)" "$(value "$latency" p99_ms)" "$(value "$latency" changes_seen | cut -d. -f1)"

printf '\n%-34s %12s %12s %12s %12s %12s\n' "viewers (1600x900)" "encodes/s" "slowest fps" "server CPU" "RSS MiB" "RSS growth"
for viewers in 1 8 32 "32 stalled"; do
  set -- $viewers
  out=$(run "$plain" viewers "$1" "$seconds" ${2:-})
  awk -v l="$viewers$([ -n "${2:-}" ] && echo " + 1 not reading")" -v e="$(value "$out" encoded_fps)" \
    -v m="$(value "$out" min_viewer_fps)" -v c="$(value "$out" server_cpu_percent)" \
    -v r="$(value "$out" rss_mib)" -v g="$(value "$out" rss_growth_mib)" \
    'BEGIN { sub(/ stalled/, "", l); printf "%-34s %12.1f %12.1f %11.1f%% %12.1f %12.2f\n", l, e, m, c, r, g }'
done

# The stream over the server's own TLS: the network queue's CPU per part at 32 viewers against
# AES-128-GCM alone on the same bytes (and over plain TCP, what the kernel's loopback costs by
# itself), and a new viewer's wait for its first whole part.
printf '\n%-34s %12s %12s %12s %12s %12s %10s\n' "32 viewers (1600x900), per part" "parts/s" "KiB/part" "CPU us" \
  "of it system" "AES-GCM us" "ratio"
for transport in tls plain; do
  fanout=$(run "$plain" fanout 32 "$seconds" $([ $transport = plain ] && echo plain))
  awk -v l="$([ $transport = tls ] && echo "over TLS" || echo "plain TCP: the kernel alone")" \
    -v p="$(value "$fanout" parts_per_second)" -v k="$(value "$fanout" kib_per_part)" \
    -v c="$(value "$fanout" cpu_us_per_part)" -v s="$(value "$fanout" system_us_per_part)" \
    -v a="$(value "$fanout" aes_us_per_part)" -v r="$(value "$fanout" ratio)" \
    'BEGIN { printf "%-34s %12.0f %12.1f %12.1f %12.1f %12.1f %9.2fx\n", l, p, k, c, s, a, r }'
done
for how in first joining; do
  first=$(run "$plain" firstpart "$trials" $([ $how = joining ] && echo joining))
  printf '%-34s p50 %.1f ms, max %.1f ms over %s viewers\n' \
    "new viewer to first part, $([ $how = first ] && echo "nobody watching" || echo "joining one")" \
    "$(value "$first" p50_ms)" "$(value "$first" max_ms)" "$(value "$first" trials_seen | cut -d. -f1)"
done

# A phone in a network namespace of its own behind a veth link shaped to 4 Mbit/s (tbf, with
# 100 ms of queue), the whole screen changing and a square at its centre changing colour.
slow_phone() {
  local ns=vistrelo-bench-$$ near=vbench$$a far=vbench$$b
  ip netns add "$ns"
  trap "ip netns del $ns" EXIT  # in this subshell; the far end of the link goes with it
  ip link add "$near" type veth peer name "$far"
  ip link set "$far" netns "$ns"
  ip addr add 10.201.0.1/24 dev "$near"
  ip link set "$near" up
  ip -n "$ns" addr add 10.201.0.2/24 dev "$far"
  ip -n "$ns" link set "$far" up
  tc qdisc add dev "$near" root tbf rate 4mbit burst 32kbit latency 100ms
  run "$plain" slowphone "$slow_changes" "$ns" 10.201.0.1 || true
}
if [ "$(id -u)" = 0 ] && command -v ip >/dev/null && command -v tc >/dev/null; then
  slow=$(slow_phone)
  awk -v p="$(value "$slow" p50_ms)" -v m="$(value "$slow" max_ms)" -v k="$(value "$slow" kib_per_part)" \
    -v n="$(value "$slow" changes_seen)" -v um="$(value "$slow" unsent_max_kib)" -v ua="$(value "$slow" unsent_mean_kib)" \
    'BEGIN { send = k * 1024 * 8 / 4e6 * 1000
             printf "\n%-34s p50 %.0f ms, max %.0f ms over %d changes; goal %.0f ms (a part of %.0f KiB takes %.0f ms)\n",
                    "phone at 4 Mbit/s: change to picture", p, m, n, send + 100, k, send
             printf "%-34s max %.1f KiB, mean %.1f KiB\n", "  unsent in the server'"'"'s socket", um, ua }'
else
  echo "phone at 4 Mbit/s: needs root, ip and tc (network namespaces); skipped"
fi
echo
echo "goals: ours/limit <= 1.2; ffmpeg/ours >= 5; HiDPI under 8 ms; one line at most 10% of whole; still and"
echo "       nobody watching under 0.5%;"
echo "       p50 < 15 ms, p99 < 45 ms; pointer alone at most 10% of whole; TLS ratio <= 2.5x; first part"
echo "       under 20 ms; change to picture at 4 Mbit/s within a part's send time + 100 ms"
