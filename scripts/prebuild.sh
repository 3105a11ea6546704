#!/bin/sh
# Makes the prebuilt add-on that the npm package ships (npm's prepack step):
# prebuilds/linux-x64/morvane.node, with Debian's libmimalloc.so.2 beside it
# (found through the add-on's $ORIGIN run path) and the licences of the
# libraries inside. On any other platform nothing is made and installs
# build from source.
set -eu
cd "$(dirname "$0")/.."
platform=$(node -p 'process.platform + "-" + process.arch')
if [ "$platform" != linux-x64 ] || ! ldd --version 2>&1 | grep -qi 'glibc\|gnu libc'; then
  echo "prebuild: prebuilt add-ons are made on x86-64 glibc Linux only; $platform installs build from source" >&2
  exit 0
fi

BUILD_DIR=build-prebuild QUIET=1 CMAKE_ARGS="-DMORVANE_WERROR=ON -DMORVANE_GLIBC_BASELINE=ON" sh scripts/build.sh addon

out=prebuilds/$platform
rm -rf prebuilds
mkdir -p "$out"
cp build-prebuild/morvane.node "$out/morvane.node"
strip --strip-unneeded "$out/morvane.node"
mimalloc=$(ldd "$out/morvane.node" | awk '$1 == "libmimalloc.so.2" { print $3 }')
if [ -z "$mimalloc" ]; then
  echo "prebuild: libmimalloc.so.2 not found (install libmimalloc2.0)" >&2
  exit 1
fi
cp -L "$mimalloc" "$out/libmimalloc.so.2"
node tools/bind_old_glibc_versions.js "$out/libmimalloc.so.2" >/dev/null

# mimalloc ships as a library, xxHash is linked in: both licences ask for
# their notices to travel with the binaries.
{
  for package in libmimalloc2.0 libxxhash-dev; do
    echo "==== $package (Debian: /usr/share/doc/$package/copyright)"
    cat "/usr/share/doc/$package/copyright"
    echo
  done
} >"$out/THIRD_PARTY_NOTICES"

node tools/check_prebuild.js "$out" >&2
