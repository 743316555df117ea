#!/usr/bin/env bash
# Checks the packages in dist/ (scripts/package.sh builds them): lintian, the desktop entry and
# the AppStream file; then installs them with apt into a fresh Debian 12 root, which pulls every
# dependency from the registry, tries the programs there and purges them again, leaving no file
# of theirs behind.
#
# The fresh root is made once with debootstrap and kept, untouched, in VISTRELO_ROOT_CACHE
# (default /var/cache/vistrelo); every run works on a copy of it, and the packages apt fetched
# are kept beside it, so a second run takes seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
# The root is entered with chroot and given /proc, /sys and /dev by mounting.
[ "$(id -u)" -eq 0 ] || exec sudo "$0" "$@"
cache=${VISTRELO_ROOT_CACHE:-/var/cache/vistrelo}
pristine=$cache/bookworm-minbase
mirror=http://deb.debian.org/debian

say() { printf '== %s (at %ss)\n' "$*" "$SECONDS"; }
fail() { printf 'package-check: %s\n' "$*" >&2; exit 1; }

tools=(lintian desktop-file-utils appstream debootstrap)
missing=()
for package in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

shopt -s nullglob
packages=(dist/vistrelo_*.deb dist/vistrelo-phone_*.deb)
[ ${#packages[@]} -eq 2 ] || fail "dist/ needs one vistrelo and one vistrelo-phone package: run scripts/package.sh"

say "lintian"
lintian --fail-on error,warning --tag-display-limit 0 "${packages[@]}"

work=$(mktemp -d)
root=
cleanup() {
  # What this script started in the root (the server, Xvfb, the app) ends before it goes.
  local started
  started=$(jobs -p)
  [ -z "$started" ] || { kill $started 2>/dev/null; wait $started 2>/dev/null; } || true
  if [ -n "$root" ]; then
    for mount in dev/pts dev sys proc var/cache/apt/archives ""; do
      if mountpoint -q "$root/$mount"; then umount -l "$root/$mount"; fi
    done
    rmdir "$root"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

say "desktop entry and AppStream metainfo"
dpkg-deb -x "${packages[0]}" "$work/unpacked"
desktop-file-validate "$work/unpacked/usr/share/applications/vistrelo.desktop"
appstreamcli validate --no-net "$work/unpacked/usr/share/metainfo/org.vistrelo.Vistrelo.metainfo.xml"

if [ ! -d "$pristine" ]; then
  say "making the fresh Debian 12 root in $pristine (once)"
  mkdir -p "$cache"
  rm -rf "$pristine.partial"
  debootstrap --variant=minbase bookworm "$pristine.partial" "$mirror"
  mv "$pristine.partial" "$pristine"
fi

say "installing into a copy of $pristine"
root=$(mktemp -d "$cache/run.XXXXXX")
# In memory (about 1 GB once installed): unpacking into it and throwing it away take no disk
# writes, which on a busy machine cost a minute each.
mount -t tmpfs -o mode=755 vistrelo-check "$root"
cp -a "$pristine/." "$root/"
# This machine's sources (its mirror, its security updates) in place of debootstrap's.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
  rm -f "$root/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The copy is thrown away, so dpkg need not sync every file it unpacks.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
# No service of a package starts inside the root: it would outlive the check and hold it busy.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
mkdir -p "$cache/archives/partial"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mkdir -p "$root/tmp/packages"
cp "${packages[@]}" "$root/tmp/packages/"

inside() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
# Every file of the root but the kernel's, the devices, the temporary files, apt's downloads and
# lists, and man-db's cache of the pages it showed.
files() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./tmp -o -path ./run \
      -o -path ./var/cache/apt -o -path ./var/lib/apt/lists -o -path ./var/log -o -path ./var/cache/man \) \
      -prune -o -print | sort)
}

# A step's output is shown when it fails.
quietly() { "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log"; return 1; }; }
# Waits, 30 seconds at the most, until the command after the process id succeeds; gives up at
# once when that process has ended.
await() {
  local process=$1
  shift
  for _ in $(seq 300); do
    "$@" && return 0
    kill -0 "$process" 2>/dev/null || break
    sleep 0.1
  done
  "$@"
}
quietly inside apt-get update
# What the check itself uses, installed first so that its files count as the root's own.
quietly inside apt-get install -y --no-install-recommends curl man-db xvfb xauth
files >"$work/before"
quietly inside sh -c 'cd /tmp/packages && apt-get install -y ./vistrelo_*.deb ./vistrelo-phone_*.deb'

say "the installed programs"
for program in vistrelo vistrelo-server vistrelo-phone /usr/libexec/vistrelo/vistrelo-lid; do
  inside "$program" --version
done
[ "$(inside vistrelo-server --selftest)" = "selftest ok" ] || fail "vistrelo-server --selftest did not pass"
for page in vistrelo vistrelo-server vistrelo-phone vistrelo-lid; do
  inside env MANPAGER=cat MANWIDTH=80 man "$page" | grep -q '^NAME' || fail "man $page shows no manual page"
done
grep -q '<annotate key="org.freedesktop.policykit.exec.path">/usr/libexec/vistrelo/vistrelo-lid</annotate>' \
  "$root/usr/share/polkit-1/actions/org.vistrelo.lid.policy" || fail "the polkit action does not name vistrelo-lid"

say "the user service"
mkdir -p "$root/tmp/runtime"
chmod 700 "$root/tmp/runtime"
inside env XDG_RUNTIME_DIR=/tmp/runtime systemd-analyze --user verify /usr/lib/systemd/user/vistrelo-server.service
[ -z "$(find "$root/etc/systemd/user" -name vistrelo-server.service 2>/dev/null)" ] ||
  fail "the user service is enabled for every user, beside every tray app"

say "the server answers GET /hello"
mkdir -p "$root/tmp/home"
inside vistrelo-server 0 >"$work/server.log" 2>&1 &
server=$!
await "$server" grep -qs 'https://[0-9.]*:[0-9]' "$work/server.log" ||
  { cat "$work/server.log"; fail "the server printed no address"; }
address=$(grep -o -m1 'https://[0-9.]*:[0-9]*' "$work/server.log")
port=${address##*:}
hello=$(inside curl -sk --tlsv1.3 "https://127.0.0.1:$port/hello") || { cat "$work/server.log"; fail "GET /hello failed"; }
printf '%s\n' "$hello"
case $hello in *'"ok":'*) ;; *) fail "GET /hello answered no greeting" ;; esac
kill "$server"
wait "$server" || true

say "the installed app starts the installed server"
inside Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x800x24 >"$work/display" 2>/dev/null &
xvfb=$!
await "$xvfb" test -s "$work/display" || fail "Xvfb did not start"
display=$(head -1 "$work/display")
inside env DISPLAY=":$display" vistrelo >"$work/app.log" 2>&1 &
app=$!
log=$root/tmp/home/.local/state/vistrelo/vistrelo.log
# The server's first line, in the app's log: the app found the server and started it (on port
# 8080, which may be taken on this machine; the server's other lines are its own tests' concern).
await "$app" grep -qs '^Certificate fingerprint: ' "$log" ||
  { cat "$work/app.log" "$log"; fail "the app did not start the server"; }
grep -m1 '^Certificate fingerprint: ' "$log"
kill "$app"
wait "$app" || true
kill "$xvfb"
wait "$xvfb" || true

say "purging"
# Ours: every file the packages brought, and every new one that names us (a maintainer script's).
inside dpkg-query -L vistrelo vistrelo-phone | sed 's|^|.|' | sort -u | comm -23 - "$work/before" >"$work/ours"
rm -rf "$root/tmp/home"
quietly inside apt-get purge -y vistrelo vistrelo-phone
files >"$work/purged"
grep -i vistrelo "$work/purged" | comm -23 - "$work/before" >>"$work/ours" || true
# A folder the packages shared with a dependency installed alongside stays, rightly.
left=$(sort -u "$work/ours" | comm -12 - "$work/purged" | while read -r path; do
  [ -d "$root/$path" ] && inside dpkg-query -S "${path#.}" >/dev/null 2>&1 || printf '%s\n' "$path"
done)
[ -z "$left" ] || fail "purge left these behind: $left"
say "package check passed"
