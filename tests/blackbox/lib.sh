# Shared helpers for the black-box scripts: start the development host on a free port with a
# temporary data folder, call commands over HTTP, stop it on exit.
# Usage: source tests/blackbox/lib.sh <build-dir>; devhost_start [--endpoints FILE]
set -euo pipefail

BUILD_DIR=${1:-build}
BLACKBOX_TMP=$(mktemp -d)
DEVHOST_PID=""

FAKES_PID=""

blackbox_cleanup() {
  [ -n "$FAKES_PID" ] && kill "$FAKES_PID" 2>/dev/null && wait "$FAKES_PID" 2>/dev/null || true
  [ -n "$DEVHOST_PID" ] && kill "$DEVHOST_PID" 2>/dev/null && wait "$DEVHOST_PID" 2>/dev/null || true
  rm -rf "$BLACKBOX_TMP"
}
trap blackbox_cleanup EXIT

wait_for_file() {  # wait_for_file PATH WHAT
  for _ in $(seq 1 300); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  echo "FAIL: $2" >&2
  exit 1
}

# fakes_start PROGRAM: starts a fake-services program of tests/blackbox (built into
# $BUILD_DIR/tests/blackbox) with its state folder $FAKES_STATE, stops it on exit, and waits for
# its $FAKES_STATE/endpoints.json.
fakes_start() {
  local program="$BUILD_DIR/tests/blackbox/$1"
  if [ ! -x "$program" ]; then
    echo "FAIL: $program is not built" >&2
    exit 1
  fi
  FAKES_STATE="$BLACKBOX_TMP/fakes"
  mkdir -p "$FAKES_STATE"
  "$program" "$FAKES_STATE" 2>"$BLACKBOX_TMP/fakes.log" &
  FAKES_PID=$!
  wait_for_file "$FAKES_STATE/endpoints.json" "$1 did not start"
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

devhost_start() {
  DEVHOST_PORT=$(free_port)
  export XDG_CONFIG_HOME="$BLACKBOX_TMP/config"
  mkdir -p "$XDG_CONFIG_HOME"
  "$BUILD_DIR/vexo-devhost" --port "$DEVHOST_PORT" "$@" 2>"$BLACKBOX_TMP/devhost.log" &
  DEVHOST_PID=$!
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "http://127.0.0.1:$DEVHOST_PORT/invoke/get_settings" -X POST && return 0
    sleep 0.1
  done
  echo "devhost did not start" >&2
  cat "$BLACKBOX_TMP/devhost.log" >&2
  return 1
}

# invoke <command> [json-args] -> prints the body; `last_status` prints the HTTP status (works
# also when invoke ran in a command substitution).
invoke() {
  local out="$BLACKBOX_TMP/answer"
  curl -s -o "$out" -w '%{http_code}' -X POST -H 'Content-Type: application/json' \
    --data "${2:-{\}}" "http://127.0.0.1:$DEVHOST_PORT/invoke/$1" >"$BLACKBOX_TMP/status" || true
  cat "$out"
}
last_status() { cat "$BLACKBOX_TMP/status"; }

expect_eq() {
  if [ "$1" != "$2" ]; then
    echo "FAIL: $3: expected [$2], got [$1]" >&2
    exit 1
  fi
}
