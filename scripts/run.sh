#!/usr/bin/env bash
# Installs what is missing, builds, and starts Medrova on a demo prefix of its
# own (build/demo-prefix). Pass --no-demo to use $WINEPREFIX (default ~/.wine).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
# Only what running needs: the program and its tools, not the tests.
# The demo accepts versions signed with the tests' update key (a test key).
"$root/scripts/build.sh" --program "$root/build" -DMEDROVA_UPDATE_PUBLIC_KEY="$(cat "$root/tests/update/update-test-key.pub")"

if [[ "${1:-}" != "--no-demo" ]]; then
  export WINEPREFIX="$root/build/demo-prefix"
  # Loreal's service, played by the simulator on a free loopback port for
  # this run; it ends when Medrova does (its standard input closes).
  coproc SIM { exec "$root/build/bin/medrova-wholesaler-sim" --port 0; }
  read -r -u "${SIM[0]}" _ sim_port
  "$root/build/bin/medrova-demo-seed" "$WINEPREFIX" --loreal-server "127.0.0.1:$sim_port"
  echo "Demo prefix: $WINEPREFIX"
fi

medrova=("$root/build/bin/medrova")
# Passwords live in the user's keyring. Without a desktop session there is
# none: this run gets a throw-away keyring of its own, forgotten at the end.
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
  echo "No D-Bus session found: Medrova keeps passwords in a keyring for this run only."
  medrova=("$root/scripts/keyring-session.sh" "${medrova[@]}")
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: starting Medrova on a virtual display (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "${medrova[@]}"
fi
exec "${medrova[@]}"
