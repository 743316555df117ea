#!/usr/bin/env bash
# Runs a command inside a private headless GNOME session: its own session bus, PipeWire with
# WirePlumber, and mutter as a headless Wayland compositor with one 1600x900 monitor, all under a
# temporary XDG_RUNTIME_DIR that goes with them. The command sees the environment a user's GNOME
# Wayland session gives (XDG_SESSION_TYPE, XDG_CURRENT_DESKTOP, WAYLAND_DISPLAY, the bus); its exit
# status is the script's. With --xwayland mutter starts XWayland too, as a desktop's GNOME does
# for its X programs, and the command gets its DISPLAY and XAUTHORITY; else it has no X display.
# --monitor WxH gives the monitor another size. --layout LAYOUT SERVICE starts mutter on another
# keyboard layout: mutter reads it from org.freedesktop.locale1 on the system bus, so the session
# gets a private system bus where SERVICE, started with LAYOUT, answers for that name (the
# command gets the bus too, and VISTRELO_KEYBOARD_LAYOUT).
#
#   scripts/gnome-session.sh [--xwayland] [--monitor WxH] [--layout LAYOUT SERVICE] COMMAND [ARGUMENT...]
#
# The command may end the compositor and start another with the command line in
# VISTRELO_MUTTER_COMMAND; the one the script started is VISTRELO_MUTTER_PID.
set -euo pipefail
usage() { echo "usage: $0 [--xwayland] [--monitor WxH] [--layout LAYOUT SERVICE] COMMAND [ARGUMENT...]" >&2; exit 2; }
xwayland=0
monitor=1600x900
layout=
while [ $# -gt 0 ]; do
  case $1 in
    --xwayland) xwayland=1; shift ;;
    --monitor) [ $# -ge 2 ] || usage; monitor=$2; shift 2 ;;
    --layout) [ $# -ge 3 ] || usage; layout=$2; locale_service=$3; shift 3 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || usage
[[ $monitor =~ ^[0-9]+x[0-9]+$ ]] || usage
programs=(dbus-daemon pipewire wireplumber mutter gdbus)
[ "$xwayland" = 0 ] || programs+=(Xwayland)
for program in "${programs[@]}"; do
  command -v "$program" >/dev/null || { echo "$0: $program is missing: run scripts/install-deps.sh" >&2; exit 2; }
done

session=$(mktemp -d "${TMPDIR:-/tmp}/vistrelo-gnome.XXXXXX")
chmod 700 "$session"
started=()
finish() {
  # Newest first, so that nothing is left talking to a bus that has gone.
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill "${started[i]}" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$session"
}
trap finish EXIT
trap 'exit 143' TERM INT

unset DISPLAY WAYLAND_DISPLAY XAUTHORITY
export XDG_RUNTIME_DIR="$session/runtime" XDG_CONFIG_HOME="$session/config" XDG_STATE_HOME="$session/state"
export XDG_DATA_HOME="$session/data" XDG_CACHE_HOME="$session/cache"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export GSETTINGS_BACKEND=memory XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME NO_AT_BRIDGE=1
logs="$session/logs"
mkdir "$logs"

# Waits up to 20 seconds for a condition, checking it ten times a second.
await() {
  local what=$1
  shift
  for _ in $(seq 200); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "$0: $what did not come up; its logs:" >&2
  tail -n 20 "$logs"/* >&2
  return 1
}

dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" >"$logs/dbus" 2>&1 &
started+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
await "the session bus" test -S "$XDG_RUNTIME_DIR/bus"

if [ -n "$layout" ]; then
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/system-bus" >"$logs/system-bus" 2>&1 &
  started+=($!)
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/system-bus" VISTRELO_KEYBOARD_LAYOUT=$layout
  await "the private system bus" test -S "$XDG_RUNTIME_DIR/system-bus"
  "$locale_service" "$layout" >"$logs/locale" 2>&1 &
  started+=($!)
  await "the keyboard layout's service" \
    gdbus introspect --system --dest org.freedesktop.locale1 --object-path /org/freedesktop/locale1
fi

pipewire >"$logs/pipewire" 2>&1 &
started+=($!)
await "PipeWire" test -S "$XDG_RUNTIME_DIR/pipewire-0"
wireplumber >"$logs/wireplumber" 2>&1 &
started+=($!)

x11=--no-x11
[ "$xwayland" = 0 ] || x11=
export VISTRELO_MUTTER_COMMAND="mutter --wayland --headless $x11 --virtual-monitor $monitor"
$VISTRELO_MUTTER_COMMAND >"$logs/mutter" 2>&1 &
started+=($!)
export VISTRELO_MUTTER_PID=$!
await "mutter's Wayland socket" test -S "$XDG_RUNTIME_DIR/wayland-0"
await "mutter's screen cast interface" \
  gdbus introspect --session --dest org.gnome.Mutter.ScreenCast --object-path /org/gnome/Mutter/ScreenCast
export WAYLAND_DISPLAY=wayland-0
if [ "$xwayland" = 1 ]; then
  # mutter names the display it gave XWayland in its log, and keeps the cookie in the runtime folder.
  public='Using public X11 display \(:[0-9]*\)'
  await "XWayland" grep -q "$public" "$logs/mutter"
  DISPLAY=$(sed -n "s/.*$public.*/\1/p" "$logs/mutter" | head -n 1)
  XAUTHORITY=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name '.mutter-Xwaylandauth.*' | head -n 1)
  export DISPLAY XAUTHORITY
  await "XWayland's display" xdpyinfo
fi

status=0
"$@" || status=$?
exit "$status"
