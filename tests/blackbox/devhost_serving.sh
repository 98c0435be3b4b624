#!/usr/bin/env bash
# The development host as an HTTP server: a POST without a body, calls over one kept-alive
# connection, and the listen queue.
source "$(dirname "$0")/lib.sh" "$@"
devhost_start
base="http://127.0.0.1:$DEVHOST_PORT"

# The README's own example: curl -X POST sends neither a body nor a Content-Length.
status=$(curl -s --max-time 5 -o "$BLACKBOX_TMP/plain" -w '%{http_code}' -X POST "$base/invoke/get_settings" || true)
expect_eq "$status" 200 "a POST without a body"
grep -q '"nickname":"VexoPlayer"' "$BLACKBOX_TMP/plain" || { echo "FAIL: no settings: $(cat "$BLACKBOX_TMP/plain")" >&2; exit 1; }

# Arguments are read strictly: a known key standing twice fails the call, and nothing is saved.
body=$(invoke update_settings '{"settings":{"nickname":"a","nickname":"b"}}')
expect_eq "$(last_status)" 400 "a repeated settings key"
expect_eq "$body" '{"error":"command update_settings: argument `settings` holds the key `nickname` twice"}' \
  "the refusal of a repeated settings key"
[ ! -e "$XDG_CONFIG_HOME/.vexorellium/launcher_settings.json" ] || { echo "FAIL: the settings were saved" >&2; exit 1; }

# 1,000 calls over one kept-alive connection take under 2 ms each on average (with Nagle's
# algorithm against the client's delayed ACK they take some 40 ms each).
calls=1000
config="$BLACKBOX_TMP/calls.curl"
for _ in $(seq "$calls"); do printf 'url = "%s/invoke/get_settings"\noutput = "/dev/null"\n' "$base"; done >"$config"
start=$(date +%s%N)
curl -s --max-time 120 -X POST -H 'Content-Type: application/json' --data '{}' -K "$config" \
  -w '%{http_code} %{num_connects}\n' >"$BLACKBOX_TMP/calls" || true
elapsed_us=$((($(date +%s%N) - start) / 1000))
expect_eq "$(grep -c '^200 ' "$BLACKBOX_TMP/calls")" "$calls" "answered calls"
expect_eq "$(awk '{ n += $2 } END { print n }' "$BLACKBOX_TMP/calls")" 1 "connections opened for $calls calls"
average_us=$((elapsed_us / calls))
echo "keep-alive: $calls calls in $((elapsed_us / 1000)) ms, $average_us us each on average"
[ "$average_us" -lt 2000 ] || { echo "FAIL: $average_us us per kept-alive call (at most 2000)" >&2; exit 1; }

# The listen queue is the system's usual one, not httplib's 5 (ss shows it as Send-Q).
backlog=$(ss -Hltn "sport = :$DEVHOST_PORT" | awk '{ print $3 }')
[ "${backlog:-0}" -ge 128 ] || { echo "FAIL: listen queue of ${backlog:-?}" >&2; exit 1; }
echo "devhost serving: ok"
