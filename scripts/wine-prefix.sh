#!/usr/bin/env bash
# Prepares the Wine prefix that the tests which start Windows programs share
# (wine's first start in a new prefix takes long): scripts/wine-prefix.sh
# <folder>. Ready when it returns; a prefix that is there already is only
# brought up to date by wine itself. Without wine there is nothing to do, and
# those tests say they were skipped.
set -euo pipefail
prefix="${1:?usage: wine-prefix.sh <folder>}"
command -v wine >/dev/null || { echo "wine-prefix: wine is not installed"; exit 0; }
mkdir -p "$prefix"
export WINEPREFIX="$(cd "$prefix" && pwd)"
# No Mono or Gecko installers, no debug chatter, no display needed.
export WINEDLLOVERRIDES="mscoree=d;mshtml=d" WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
wine wineboot --init >/dev/null 2>&1 || { echo "wine-prefix: wineboot failed"; exit 1; }
wineserver -w
echo "wine-prefix: $WINEPREFIX ready"
