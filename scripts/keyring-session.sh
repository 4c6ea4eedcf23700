#!/usr/bin/env bash
# Runs a command on a private D-Bus session bus with a keyring of its own, so
# tests never touch the user's real keyring and leave nothing behind:
#
#   keyring-session.sh COMMAND...          an unlocked gnome-keyring (Secret Service)
#   keyring-session.sh --no-secret-service COMMAND...
#                                          a bus with no Secret Service and nothing
#                                          that could be started for it
#   keyring-session.sh --frozen-secret-service COMMAND...
#                                          a keyring that owns the Secret Service name
#                                          but never answers (the daemon is stopped)
#
# Inside an unlocked session (MEDROVA_KEYRING_SESSION=1) the plain form runs
# the command directly, so one session can serve a whole test run.
set -euo pipefail

mode=unlocked
case "${1:-}" in
  --no-secret-service) mode=none; shift ;;
  --frozen-secret-service) mode=frozen; shift ;;
  --inside) shift; mode="$1"; shift; inside=1 ;;
esac
(($#)) || { echo "usage: $0 [--no-secret-service|--frozen-secret-service] COMMAND..." >&2; exit 2; }

if [[ -z "${inside:-}" ]]; then
  if [[ $mode == unlocked && "${MEDROVA_KEYRING_SESSION:-}" == 1 ]]; then
    exec "$@"
  fi
  # A bus of our own with no service files: nothing on it starts on demand
  # (the default session bus would start a keyring daemon in the real home).
  conf="$(mktemp)"
  trap 'rm -f "$conf"' EXIT
  cat >"$conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  # dbus-daemon complains on stderr when it may not raise its file limit; harmless.
  dbus-run-session --config-file="$conf" -- "$0" --inside "$mode" "$@" 2> >(grep --line-buffered -v 'Failed to set fd limit' >&2)
  exit $?
fi

# Inside the private bus.
home="$(mktemp -d)"
daemon=
cleanup() {
  if [[ -n $daemon ]]; then
    kill -CONT "$daemon" 2>/dev/null || true
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT

has_secret_service() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}

if [[ $mode != none ]]; then
  # The daemon alone gets a temporary HOME: the keyring files go there, and
  # the rest of the session keeps the real HOME. A password on stdin creates
  # and unlocks the "login" collection.
  printf %s medrova-test-keyring |
    HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home" \
      gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
  daemon=$!
  for _ in $(seq 1 600); do
    has_secret_service && break
    sleep 0.05
  done
  has_secret_service || { echo "keyring-session: gnome-keyring-daemon did not start" >&2; exit 1; }
  [[ $mode == frozen ]] && kill -STOP "$daemon"
fi

export MEDROVA_KEYRING_SESSION=$([[ $mode == unlocked ]] && echo 1 || echo 0)
"$@"
