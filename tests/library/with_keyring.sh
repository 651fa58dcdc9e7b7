#!/usr/bin/env bash
# Runs a command with a private D-Bus session and an unlocked gnome-keyring
# (the Secret Service), in a throw-away home so no real keyring is touched.
set -euo pipefail
home=$(mktemp -d "${TMPDIR:-/tmp}/kantholz-keyring.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export KANTHOLZ_KEYRING=real
exec dbus-run-session -- bash -c 'echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$@"' keyring "$@"
