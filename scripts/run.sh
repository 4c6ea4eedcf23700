#!/usr/bin/env bash
# Installs what is missing, builds, and starts Medrova on a demo prefix of its
# own (build/demo-prefix). Pass --no-demo to use $WINEPREFIX (default ~/.wine).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
# Only what running needs: the program and its tools, not the tests.
# The demo accepts versions signed with the tests' update key (a test key).
"$root/scripts/build.sh" --program "$root/build" -DMEDROVA_UPDATE_PUBLIC_KEY="$(cat "$root/tests/update/update-test-key.pub")"

demo=1
[[ "${1:-}" == "--no-demo" ]] && demo=
if [[ -n "$demo" ]]; then
  export WINEPREFIX="$root/build/demo-prefix"
  # The wholesalers' web servers, played by the simulator for this run: it
  # ends with this script (its standard input closes, and the trap stops it).
  coproc SIM { exec "$root/build/bin/medrova-wholesaler-sim" --port 0; }
  sim_pid=$SIM_PID
  trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
  line=
  read -r -t 60 -u "${SIM[0]}" line || true
  if [[ "$line" != LISTENING\ * ]]; then
    echo "The wholesaler simulator did not start." >&2
    exit 1
  fi
  "$root/build/bin/medrova-demo-seed" "$WINEPREFIX" --servers "127.0.0.1:${line#LISTENING }"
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
  medrova=(xvfb-run -a -s "-screen 0 1280x1024x24" "${medrova[@]}")
fi
# Not exec: the simulator is stopped when Medrova ends.
status=0
"${medrova[@]}" || status=$?
exit "$status"
