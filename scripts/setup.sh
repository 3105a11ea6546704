#!/bin/sh
# Idempotent set-up: Debian packages, then npm packages. Quick when nothing
# is missing.
set -eu
cd "$(dirname "$0")/.."

PACKAGES="g++ cmake make pkg-config clang-16 libclang-rt-16-dev \
libmimalloc-dev libcurl4-openssl-dev libidn2-dev libxxhash-dev \
libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev openssl chromium nodejs npm"

# Only the package test's bare Debian root needs these, and only as root.
ROOT_ONLY_PACKAGES="debootstrap"
[ "$(id -u)" -eq 0 ] && PACKAGES="$PACKAGES $ROOT_ONLY_PACKAGES"

missing=""
for p in $PACKAGES; do
  # nodejs and npm may come from elsewhere than Debian; a working command will do.
  case $p in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case $status in
    *"install ok installed"*) ;;
    *) missing="$missing $p" ;;
  esac
done

if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "setup: installing Debian packages:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq $missing >/dev/null
  else
    echo "setup: missing Debian packages. Run:"
    echo "  sudo apt-get install -y$missing"
    exit 1
  fi
fi

# npm packages: reinstall only when package.json changed since the last install.
# The package's own install script (which builds the add-on for users) is
# skipped here: the make targets build everything with their own settings.
if [ ! -f node_modules/.package-lock.json ] || [ package.json -nt node_modules/.package-lock.json ]; then
  echo "setup: installing npm packages"
  npm install --no-audit --no-fund --loglevel=error --ignore-scripts
  touch node_modules/.package-lock.json
fi
