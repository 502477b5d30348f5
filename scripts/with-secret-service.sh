#!/bin/sh
# Runs a command on a private session bus with a secret service of its own:
# gnome-keyring in a scratch home, its login keyring created and unlocked.
# Usage: dbus-run-session -- scripts/with-secret-service.sh COMMAND...
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'brakon-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
export BRAKON_SECRET_SERVICE=1
"$@"
