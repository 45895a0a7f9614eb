#!/usr/bin/env bash
# Installs what is needed, builds, and runs the program against the stand-in service with its
# demo data on 127.0.0.1. The stand-in stops when the program exits.
set -euo pipefail
cd "$(dirname "$0")/.."
# Without a display the program would only abort after the build, with several lines of Qt's.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set): run it in a desktop session or under xvfb-run" >&2
  exit 1
fi
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
TARGETS=(sorvan_databrowser stand_in_service)
# Configuring costs seconds at every start; Ninja configures again by itself when a build file
# changed. So only a new build folder, or one configured without the program (a partial
# configure), is configured here.
needs_configure() {
  [ -f "$BUILD_DIR/build.ninja" ] || return 0
  local t
  for t in "${TARGETS[@]}"; do
    ninja -C "$BUILD_DIR" -t query "$t" >/dev/null 2>&1 || return 0
  done
  return 1
}
if needs_configure; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -USORVAN_SUBDIRS -USORVAN_TOOLS
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "${TARGETS[@]}"

# The demo folder is written once; its accounts keep the password they were written with.
DEMO_DIR=${SORVAN_DEMO_DIR:-"$BUILD_DIR/demo-data"}
PASSWORD_FILE="$DEMO_DIR.password"
if [ -f "$DEMO_DIR/seed.json" ] && [ -f "$PASSWORD_FILE" ]; then
  password=$(cat "$PASSWORD_FILE")
else
  password=${SORVAN_DEMO_PASSWORD:-sorvan-demo}
fi

service_out=$(mktemp)
"$BUILD_DIR/bin/stand_in_service" --demo "$DEMO_DIR" --demo-password "$password" \
  >"$service_out" 2>&1 &
service_pid=$!
stop_service() {
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
  rm -f "$service_out"
}
trap stop_service EXIT

url=""
for _ in $(seq 1 600); do
  url=$(sed -n 's/^listening on //p' "$service_out" | head -n 1)
  [ -n "$url" ] && break
  if ! kill -0 "$service_pid" 2>/dev/null; then
    echo "The stand-in service did not start:" >&2
    cat "$service_out" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "The stand-in service did not answer in time." >&2
  exit 1
fi
umask 077
printf '%s' "$password" >"$PASSWORD_FILE"

# Qt wants a private runtime folder and warns at every start without one.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR="$(cd "$BUILD_DIR" && pwd)/xdg-runtime"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 0700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
fi

echo "Stand-in service with demo data: $url"
echo "Demo login: user name demo_admin, password $password"
echo "  (also demo_user, demo_scope_admin and demo_superuser, same password)"
"$BUILD_DIR/bin/sorvan_databrowser" --service-url "$url" "$@"
