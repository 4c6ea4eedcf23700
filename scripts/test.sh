#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (ctest).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
werror=OFF
[[ -n "${CI:-}" ]] && werror=ON
# The tests' update key (a test key): the self-update accepts test-signed versions.
"$root/scripts/build.sh" "$root/build-test" -DMEDROVA_WERROR=$werror \
  -DMEDROVA_UPDATE_PUBLIC_KEY="$(cat "$root/tests/update/update-test-key.pub")"
# Every source compiled for Windows, and POSIX kept in its place.
status=0
"$root/scripts/cross-check.sh" "$root/build-test" || status=1
cd "$root/build-test"
# One private D-Bus session with an unlocked throw-away keyring for the whole
# run: the keyring tests never touch the user's own keyring.
QT_QPA_PLATFORM=offscreen "$root/scripts/keyring-session.sh" \
  ctest --output-on-failure --parallel "$(nproc)" --timeout 600 || status=$?
exit "$status"
