#!/usr/bin/env bash
# Builds the Debian packages vistrelo and vistrelo-phone from this tree, as it is now (changes not
# yet committed included), and leaves them in dist/. Installs what the build needs first. The
# build runs in a copy, so the tree gets no build folder of debhelper's and nothing lands in the
# folder above it, where dpkg-buildpackage writes its results.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$PWD

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# dpkg-checkbuilddeps (of dpkg-dev) reads debian/control; apt installs what it names.
if ! dpkg-checkbuilddeps >/dev/null 2>&1; then
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends dpkg-dev
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get build-dep -y --no-install-recommends "$tree"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/vistrelo"
tar -C "$tree" --exclude=./.git --exclude='./build*' --exclude=./dist --exclude=./.cache -c . |
  tar -C "$work/vistrelo" -x
# Debug symbol packages are left out: nobody installs them from dist/. So the debug information
# they would hold is not made either (-g0 after the build flags' -g), which spares a fifth of the
# build; the programs are stripped of it all the same.
(cd "$work/vistrelo" &&
  DEB_CXXFLAGS_APPEND="-g0 ${DEB_CXXFLAGS_APPEND:-}" DEB_BUILD_OPTIONS="noddebs ${DEB_BUILD_OPTIONS:-parallel=$(nproc)}" \
    dpkg-buildpackage -b -us -uc)

mkdir -p dist
rm -f dist/*.deb
mv "$work"/*.deb dist/
ls -l dist/*.deb
