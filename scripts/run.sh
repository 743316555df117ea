#!/usr/bin/env bash
# Runs Vistrelo: installs what it needs, builds, and starts the server on port 8080 (or the
# port given). Without a display it first starts a private virtual screen (Xvfb) to serve.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build

if [ -z "${DISPLAY:-}" ]; then
  ready=$(mktemp -u)
  mkfifo "$ready"
  Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$ready" 2>/dev/null &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null' EXIT
  read -r number <"$ready"
  rm -f "$ready"
  export DISPLAY=":$number"
  echo "No display here: serving a virtual screen on $DISPLAY"
fi
build/vistrelo-server "$@"
