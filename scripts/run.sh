#!/usr/bin/env bash
# Runs Vistrelo: installs what it needs and builds, then on a desktop (DISPLAY set) starts the
# tray app, which starts and watches the server itself; without a display it starts a private
# virtual screen (Xvfb) and serves it with the server alone on port 8080 (or the port given).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build

if [ -n "${DISPLAY:-}" ]; then
  exec build/vistrelo
fi

ready=$(mktemp -u)
mkfifo "$ready"
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$ready" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
read -r number <"$ready"
rm -f "$ready"
export DISPLAY=":$number"
echo "No display here: serving a virtual screen on $DISPLAY"
build/vistrelo-server "$@"
