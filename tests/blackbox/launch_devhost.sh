#!/usr/bin/env bash
# launch_minecraft through the development host against fake download services: the progress
# and game-state events on /events, the Java program's arguments and working folder, and the
# one-launch guard while a launch is being prepared.
source "$(dirname "$0")/lib.sh" "$@"

fakes_start launch_fake_services
STATE="$FAKES_STATE"
EVENTS_PID=""
launch_cleanup() {
  [ -n "$EVENTS_PID" ] && kill "$EVENTS_PID" 2>/dev/null || true
  blackbox_cleanup
}
trap launch_cleanup EXIT

# The game folder is the data folder; its runtime holds a Java program that records its call.
GAME="$BLACKBOX_TMP/config/.vexorellium"
CALLS="$BLACKBOX_TMP/calls"
mkdir -p "$GAME/runtime/java-21/jdk-21-jre/bin" "$CALLS"
cat >"$GAME/runtime/java-21/jdk-21-jre/bin/java" <<SCRIPT
#!/bin/sh
n=\$(ls "$CALLS" | wc -l)
{ pwd; printf '%s\n' "\$@"; } >"$CALLS/.partial-\$\$"
mv "$CALLS/.partial-\$\$" "$CALLS/call-\$n"
SCRIPT
chmod +x "$GAME/runtime/java-21/jdk-21-jre/bin/java"

devhost_start --endpoints "$STATE/endpoints.json"
curl -s -N "http://127.0.0.1:$DEVHOST_PORT/events" >"$BLACKBOX_TMP/events" &
EVENTS_PID=$!
# The stream is subscribed once its first keep-alive has arrived.
for _ in $(seq 1 50); do
  grep -q 'keep-alive' "$BLACKBOX_TMP/events" 2>/dev/null && break
  sleep 0.1
done
grep -q 'keep-alive' "$BLACKBOX_TMP/events" || { echo "FAIL: the events stream did not open" >&2; exit 1; }

# The settings file as a player's earlier session left it: missing keys take their defaults.
printf '{\n  "nickname": " Steve ",\n  "activeBuildId": "default-1214"\n}' >"$GAME/launcher_settings.json"

# events_since N: the events after the first N lines of the stream, one compact JSON per line.
events_since() { grep '^data: ' "$BLACKBOX_TMP/events" | sed 's/^data: //' | tail -n +"$(( $1 + 1 ))"; }
event_count() { grep -c '^data: ' "$BLACKBOX_TMP/events" || true; }
wait_for_stopped() {  # wait_for_stopped TOTAL: until TOTAL "stopped" events have arrived
  for _ in $(seq 1 300); do
    [ "$(grep -c '"payload":"stopped"' "$BLACKBOX_TMP/events" || true)" -ge "$1" ] && return 0
    sleep 0.1
  done
  echo "FAIL: no game-state stopped" >&2
  cat "$BLACKBOX_TMP/events" >&2
  exit 1
}
percents_and_states() {  # the percents and game states in order, blank-separated
  python3 -c '
import json, sys
out = []
for line in sys.stdin:
    e = json.loads(line)
    out.append(str(e["payload"]["percent"]) if e["event"] == "launch-progress" else e["event"] + ":" + e["payload"])
print(" ".join(out))'
}

# First launch: nothing installed but the runtime, so the assets are fetched (66).
before=$(event_count)
answer=$(invoke launch_minecraft)
expect_eq "$(last_status)" 200 "first launch: $answer"
expect_eq "$answer" "null" "first launch answer"
wait_for_stopped 1
expect_eq "$(events_since "$before" | percents_and_states)" \
  "22 28 36 48 60 66 78 90 98 100 game-state:running game-state:stopped" "first launch events"
events_since "$before" | grep -q '"step":"Обновление Vexorellium v3.1.0..."' || { echo "FAIL: step text of 78" >&2; exit 1; }

# The Java program ran in the build's own folder.
BUILD="$GAME/builds/default-1214"
call="$CALLS/call-0"
wait_for_file "$call" "bin/java was not run"
expect_eq "$(head -n 1 "$call")" "$(cd "$BUILD" && pwd)" "working folder"
args=$(tail -n +2 "$call")
expect_eq "$(echo "$args" | head -n 1)" "-Xmx4096M" "first argument"
tail_args=$(echo "$args" | tail -n 8 | tr '\n' ' ')
expect_eq "$tail_args" "--uuid c0a391a6-070b-3ca8-8647-24919f87cf40 --accessToken 0 --userType legacy --versionType Vexorellium " "account arguments"
echo "$args" | grep -qx -- "--username" && echo "$args" | grep -qx "Steve" || { echo "FAIL: user name" >&2; exit 1; }
echo "$args" | grep -qx "fabric-loader-0.16.10-1.21.4" || { echo "FAIL: version argument" >&2; exit 1; }
# The Linux classpath: entries joined with ":", the client jar last.
classpath=$(echo "$args" | grep -A1 -x -- "-cp" | tail -n 1)
case "$classpath" in
  *";"*) echo "FAIL: classpath joined with ';': $classpath" >&2; exit 1 ;;
  "$GAME/libraries/"*":$GAME/versions/1.21.4/1.21.4.jar") ;;
  *) echo "FAIL: classpath $classpath" >&2; exit 1 ;;
esac
natives=$(echo "$args" | grep '^-Djava.library.path=' | sed 's/^-Djava.library.path=//')
expect_eq "$(ls "$natives" | grep -c '\.so$')" "9" "native libraries extracted for Linux"
[ -z "$(ls "$natives" | grep -v '\.so$')" ] || { echo "FAIL: not only .so files in $natives" >&2; exit 1; }
[ -f "$BUILD/mods/Vexorellium-3.1.0.jar" ] || { echo "FAIL: client jar not installed" >&2; exit 1; }
[ -f "$BUILD/config/vexorellium-fpsboost.txt" ] || { echo "FAIL: fps-boost file not written" >&2; exit 1; }

# Second launch: everything in place, no assets step.
before=$(event_count)
answer=$(invoke launch_minecraft)
expect_eq "$(last_status)" 200 "second launch: $answer"
wait_for_stopped 2
expect_eq "$(events_since "$before" | percents_and_states)" \
  "22 28 36 48 60 78 90 98 100 game-state:running game-state:stopped" "second launch events"

# The guard: while a launch waits for its manifest, another call is refused; afterwards accepted.
touch "$STATE/hold"
rm -f "$STATE/manifest-asked"
curl -s -o "$BLACKBOX_TMP/held-answer" -X POST --data '{}' "http://127.0.0.1:$DEVHOST_PORT/invoke/launch_minecraft" &
held=$!
wait_for_file "$STATE/manifest-asked" "the held launch did not ask for the manifest"
refused=$(invoke launch_minecraft)
expect_eq "$(last_status)" 400 "second call while preparing"
expect_eq "$refused" '{"error":"Запуск уже выполняется"}' "refusal text"
rm -f "$STATE/hold"
wait "$held"
expect_eq "$(cat "$BLACKBOX_TMP/held-answer")" "null" "held launch answer"
wait_for_stopped 3
answer=$(invoke launch_minecraft)
expect_eq "$answer" "null" "launch after the guard is free"
wait_for_stopped 4
echo "launch through the development host: ok"
