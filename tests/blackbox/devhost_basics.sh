#!/usr/bin/env bash
# The development host answers the command interface and streams events.
source "$(dirname "$0")/lib.sh" "$@"
devhost_start

invoke no_such_command >/dev/null
expect_eq "$(last_status)" 404 "unknown command"
invoke "get_settings%20" >/dev/null
expect_eq "$(last_status)" 404 "name with a trailing blank"

body=$(invoke modrinth_search '{"buildId":"b","query":"q","offset":-1}')
expect_eq "$(last_status)" 400 "negative offset"
echo "$body" | grep -q '"error"' || { echo "FAIL: rejection without error text: $body" >&2; exit 1; }

invoke get_settings >/dev/null
case "$(last_status)" in 200|400) ;; *) echo "FAIL: get_settings answered $(last_status)" >&2; exit 1 ;; esac

# The events stream opens and sends at least its keep-alive within two seconds.
events=$(curl -s -N --max-time 2 "http://127.0.0.1:$DEVHOST_PORT/events" || true)
echo "$events" | grep -q 'keep-alive\|data:' || { echo "FAIL: no events stream" >&2; exit 1; }
echo "devhost basics: ok"
