#!/usr/bin/env bash
# Installs every Debian package the till, its tests and its tools need. Quick when all
# are present: apt-get runs only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qt6-base-dev
  libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev libssl-dev libzip-dev
  libusb-1.0-0-dev libcups2-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  cups cups-client fonts-dejavu-core openssl desktop-file-utils
  g++-mingw-w64-x86-64-posix clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
)

missing=()
if command -v dpkg-query >/dev/null 2>&1; then
  for p in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
  done
else
  missing=("${PACKAGES[@]}")
fi

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

if ! command -v apt-get >/dev/null 2>&1; then
  echo "setup: this machine has no apt-get; install these packages by hand: ${missing[*]}" >&2
  exit 1
fi

SUDO=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=(sudo)
  else
    echo "setup: not root and no sudo; install these packages as root: ${missing[*]}" >&2
    exit 1
  fi
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
