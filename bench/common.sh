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
