#!/bin/sh
# Makes, once, a minimal Debian root (debootstrap --variant=minbase) in the
# cache folder given as the argument, and prints its path. Debian 11 comes
# first: its glibc 2.31 is the oldest the prebuilt add-on is made for; Debian
# 12 is the fallback if the older release cannot be fetched. Neither has
# libcurl, mimalloc or any development package.
# Exits 77, saying why, when no root can be made here (not root, no
# debootstrap, no network).
set -eu
cache=$1
for suite in bullseye bookworm; do
  root=$cache/debian-$suite-minbase
  if [ -f "$root/.complete" ]; then
    echo "$root"
    exit 0
  fi
done
if [ "$(id -u)" != 0 ]; then
  echo "debootstrap and chroot need root" >&2
  exit 77
fi
if ! command -v debootstrap >/dev/null 2>&1; then
  echo "debootstrap is not installed (scripts/setup.sh installs it when run as root)" >&2
  exit 77
fi
# The archive this machine's apt uses, when it names one.
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
mkdir -p "$cache"
for suite in bullseye bookworm; do
  root=$cache/debian-$suite-minbase
  rm -rf "$root.partial"
  # shellcheck disable=SC2086
  if debootstrap --variant=minbase "$suite" "$root.partial" $mirror >"$cache/debootstrap-$suite.log" 2>&1; then
    touch "$root.partial/.complete"
    rm -rf "$root"
    mv "$root.partial" "$root"
    echo "$root"
    exit 0
  fi
  rm -rf "$root.partial"
done
echo "debootstrap failed (no network?); see $cache/debootstrap-*.log" >&2
exit 77
