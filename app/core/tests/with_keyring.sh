#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring of its own, so
# tests of the secret store never touch the user's keyring and never wait on a prompt.
set -eu
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT INT TERM
mkdir -m 700 "$T/run" "$T/share"
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$T" XDG_DATA_HOME="$T/share" \
  XDG_RUNTIME_DIR="$T/run" SORVAN_KEYRING_HOME="$T" \
  dbus-run-session -- sh -c 'printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh "$@"
