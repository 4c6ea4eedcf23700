#!/usr/bin/env bash
# Installs the Debian packages Medrova needs to build, run and test, skipping
# those already present. Run as root on Debian 12.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev libqt6sql6-sqlite qt6-qpa-plugins
  libpugixml-dev zlib1g-dev libsqlite3-dev sqlite3 libssl-dev
  xvfb xauth fonts-wine fonts-dejavu-core
  libcurl4-openssl-dev curl
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus-daemon
  # The Windows pass (scripts/cross-check.sh) and the tests through wine.
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix jq wine wine64
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
