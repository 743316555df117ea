# Shared by the bench scripts: source it after setting root and build.

# A scratch folder and the background programs a script starts (each named with `started PID`):
# all of them go when the script ends, however it ends, so no server or X server outlives a run.
work=$(mktemp -d)
children=()
started() { children+=("$1"); }
clean_up() {
  local pid
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${children[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap clean_up EXIT

# Builds the named targets into $build, quietly unless the build fails.
build_targets() {
  { [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja
    cmake --build "$build" --target "$@"; } >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
}

# A free port outside the ephemeral range, so the clients' own ports never take it.
free_port() {
  local used port
  used=$(ss -Htan | awk '{ sub(/.*:/, "", $4); print $4 }')
  for port in $(shuf -i 20000-32000 -n 100); do
    grep -qx "$port" <<<"$used" || { echo "$port"; return 0; }
  done
  return 1
}

# Starts Xvfb of the given size on a display number of its own choosing, named in the variable.
start_xvfb() {
  local fifo=$work/display.$2 number
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "$2x24" -nolisten tcp +extension DAMAGE +extension Composite \
    3>"$fifo" >/dev/null 2>&1 &
  started $!
  printf -v "$1_pid" '%s' $!
  read -r number <"$fifo"
  printf -v "$1" ':%s' "$number"
}

# CPU milliseconds a process has used so far.
cpu_ms() { awk -v tick="$(getconf CLK_TCK)" '{ print ($14 + $15) * 1000 / tick }' "/proc/$1/stat"; }

# Waits until the server of the given process answers on the port; shows its log and ends the
# script when it ends first.
await_server() {
  local port=$1 pid=$2 log=$3
  for _ in $(seq 200); do
    curl -sfk --tlsv1.3 -o /dev/null "https://127.0.0.1:$port/hello" && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.05
  done
}
