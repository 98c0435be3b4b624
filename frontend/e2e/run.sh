#!/usr/bin/env bash
# Browser test of the built front end against the development host and fake outside services.
# Usage: bash frontend/e2e/run.sh <build-dir>
# Needs <build-dir>/vexo-devhost and the black-box fakes, frontend/dist, and Debian's Chromium.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
frontend=$(cd "$here/.." && pwd)
repo=$(cd "$frontend/.." && pwd)
build=$(cd "${1:-build}" && pwd)

devhost="$build/vexo-devhost"
launch_fakes="$build/tests/blackbox/launch_fake_services"
modrinth_fake="$build/tests/blackbox/mods_fake_modrinth"
account_fakes="$build/tests/blackbox/accounts_fake_services"
for program in "$devhost" "$launch_fakes" "$modrinth_fake" "$account_fakes"; do
  [ -x "$program" ] || { echo "e2e: $program is not built" >&2; exit 1; }
done
[ -f "$frontend/dist/index.html" ] || { echo "e2e: frontend/dist is not built (npm run build)" >&2; exit 1; }
[ -x /usr/bin/chromium ] || { echo "e2e: /usr/bin/chromium is missing (apt-get install -y chromium)" >&2; exit 1; }

tmp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_for() {  # wait_for PATH WHAT
  for _ in $(seq 1 300); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  echo "e2e: $2" >&2
  exit 1
}

mkdir -p "$tmp/launch" "$tmp/modrinth" "$tmp/accounts" "$tmp/config"
"$launch_fakes" "$tmp/launch" 2>"$tmp/launch.log" &
pids+=($!)
"$modrinth_fake" "$tmp/modrinth" 2>"$tmp/modrinth.log" &
pids+=($!)
"$account_fakes" "$tmp/accounts" 2>"$tmp/accounts.log" &
pids+=($!)
wait_for "$tmp/launch/endpoints.json" "the fake download services did not start"
wait_for "$tmp/accounts/endpoints.json" "the fake account service did not start"
wait_for "$tmp/modrinth/endpoints.json" "the fake Modrinth did not start"

# One table: the game services and client-mod mirror of the launch fakes, Modrinth, and the
# account service, Telegram and the Microsoft chain of the account fakes; every other outside
# address points at a closed port on 127.0.0.1.
python3 - "$tmp/launch/endpoints.json" "$tmp/modrinth/endpoints.json" "$tmp/accounts/endpoints.json" "$tmp/endpoints.json" <<'PY'
import json, sys
table = json.load(open(sys.argv[1]))
table["modrinthApi"] = json.load(open(sys.argv[2]))["modrinthApi"]
accounts = json.load(open(sys.argv[3]))
for key in ("accountServiceBases", "telegramApi", "microsoftLogin", "xboxUserAuth", "xsts", "minecraftServices"):
    table[key] = accounts[key]
json.dump(table, open(sys.argv[4], "w"), indent=2)
PY

# A game runtime whose Java stays "running" until the test drops the stop file.
game="$tmp/config/.vexorellium"
mkdir -p "$game/runtime/java-21/jdk-21-jre/bin"
cat >"$game/runtime/java-21/jdk-21-jre/bin/java" <<SCRIPT
#!/bin/sh
i=0
while [ ! -e "$tmp/stop-game" ] && [ \$i -lt 1200 ]; do sleep 0.1; i=\$((i+1)); done
SCRIPT
chmod +x "$game/runtime/java-21/jdk-21-jre/bin/java"

# A real modpack: The 128MB Pack's index and overrides, its downloads pointed at the fake.
python3 - "$repo/tests/fixtures/mrpack/128mbpack" "$(cat "$tmp/modrinth/base")" "$tmp/pack.mrpack" <<'PY'
import hashlib, json, os, sys, zipfile
src, base, out = sys.argv[1:]
index = json.load(open(os.path.join(src, "modrinth.index.json")))
sha1 = hashlib.sha1(b"pack mod").hexdigest()
for f in index["files"]:
    f["downloads"] = [base + "/cdn/packmod-1.0.jar"]
    f["hashes"] = {"sha1": sha1}
    f.pop("fileSize", None)
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("modrinth.index.json", json.dumps(index))
    for folder, _, names in os.walk(os.path.join(src, "overrides")):
        for name in names:
            path = os.path.join(folder, name)
            z.write(path, os.path.relpath(path, src))
PY

port=$(free_port)
XDG_CONFIG_HOME="$tmp/config" "$devhost" --port "$port" --endpoints "$tmp/endpoints.json" --dist "$frontend/dist" \
  2>"$tmp/devhost.log" &
pids+=($!)
for _ in $(seq 1 100); do
  curl -s -o /dev/null -X POST "http://127.0.0.1:$port/invoke/get_settings" && break
  sleep 0.1
done

mkdir -p "$frontend/artifacts"
status=0
# The run takes about 20 s on a quiet machine and 40 s at a load of 30 on 8 cores; each wait in
# it is shorter than this, which only ends a run that hangs.
E2E_URL="http://127.0.0.1:$port/" E2E_GAME="$game" E2E_PACK="$tmp/pack.mrpack" E2E_STOP="$tmp/stop-game" \
  E2E_PROFILE="$tmp/chromium" E2E_ARTIFACTS="$frontend/artifacts" \
  timeout 600 node "$here/e2e.mjs" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- devhost log" >&2
  tail -n 40 "$tmp/devhost.log" >&2 || true
fi
exit "$status"
