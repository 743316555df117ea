#!/usr/bin/env bash
# Installs the Debian packages Vistrelo builds and tests with. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config lld
  libasio-dev libssl-dev openssl nlohmann-json3-dev libicu-dev
  libturbojpeg0-dev libjpeg62-turbo-dev libyuv-dev
  libx11-dev libxext-dev libxdamage-dev libxrandr-dev libxcomposite-dev libxrender-dev
  libxfixes-dev libxtst-dev libxi-dev libxss-dev
  libavahi-client-dev qt6-base-dev qt6-svg-dev libxcb1-dev
  pkexec polkitd
  libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev libfuzzer-14-dev
  xvfb xauth x11-xserver-utils x11-xkb-utils
  openbox trayer tint2 xdotool imagemagick at-spi2-core python3-pyatspi ffmpeg
  avahi-daemon avahi-utils dbus iproute2 curl
  libgeonames-dev fonts-quicksand x11-utils
  librsvg2-bin help2man
  libpipewire-0.3-dev libsdbus-c++-dev libxkbcommon-dev mutter xwayland pipewire pipewire-bin wireplumber libglib2.0-bin weston wev zenity
  libwayland-dev wayland-protocols
)
if [ "${1:-}" = "--with-bench" ]; then
  packages+=(nginx-light)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
