#!/usr/bin/env bash
# Settings and build list through the development host: the answers and the files on disk.
source "$(dirname "$0")/lib.sh" "$@"
devhost_start

DATA="$XDG_CONFIG_HOME/.vexorellium"
# json_get <json> <key or index>... -> the value there, as JSON
json_get() {
  python3 -c 'import json, sys
v = json.loads(sys.argv[1])
for k in sys.argv[2:]:
    v = v[int(k)] if isinstance(v, list) else v[k]
print(json.dumps(v, ensure_ascii=False))' "$@"
}

# Defaults without a file; nothing written.
body=$(invoke get_settings)
expect_eq "$(last_status)" 200 "get_settings status"
expect_eq "$(json_get "$body" nickname)" '"VexoPlayer"' "default nickname"
expect_eq "$(json_get "$body" gameDir)" "\"$DATA\"" "default game folder"
expect_eq "$(json_get "$body" activeBuildId)" '"default-12111"' "default active build"
[ ! -e "$DATA/launcher_settings.json" ] || { echo "FAIL: get_settings wrote the settings file" >&2; exit 1; }

# update_settings answers the record as received and keeps unknown keys.
body=$(invoke update_settings '{"settings":{"nickname":"Алекс","ramMb":512,"globalsLogin":"p","globalsToken":"tok-secret","themeColor":"teal"}}')
expect_eq "$(last_status)" 200 "update_settings status"
expect_eq "$(json_get "$body" ramMb)" 512 "ramMb answered as sent"
expect_eq "$(json_get "$body" themeColor)" '"teal"' "unknown key answered"
expect_eq "$(json_get "$body" closeOnLaunch)" true "missing key default"
grep -q '^  "themeColor": "teal"$' "$DATA/launcher_settings.json" || { echo "FAIL: unknown key not saved" >&2; exit 1; }
! grep -q 'tok-secret' "$DATA/launcher_settings.json" || { echo "FAIL: token stored in plain text" >&2; exit 1; }
expect_eq "$(cat "$DATA/Vexorellium/globals_auth.json")" '{"login":"p","token":"tok-secret"}' "client account file"

body=$(invoke get_settings)
expect_eq "$(json_get "$body" ramMb)" 4096 "ramMb fixed on load"
expect_eq "$(json_get "$body" nickname)" '"Алекс"' "nickname kept"
expect_eq "$(json_get "$body" globalsToken)" '"tok-secret"' "token plain over the interface"

body=$(invoke update_settings '{"settings":{"ramMb":"4096"}}')
expect_eq "$(last_status)" 400 "wrong type rejected"
expect_eq "$(json_get "$(invoke get_settings)" nickname)" '"Алекс"' "rejected update saved nothing"

# Builds: defaults, create, delete.
body=$(invoke get_builds)
expect_eq "$(last_status)" 200 "get_builds status"
expect_eq "$(json_get "$body" 3 id)" '"default-vanilla"' "fourth default build"
[ -f "$DATA/builds.json" ] || { echo "FAIL: builds.json not written" >&2; exit 1; }

build=$(invoke create_build '{"name":"   ","edition":"26.3"}')
expect_eq "$(last_status)" 200 "create_build status"
expect_eq "$(json_get "$build" name)" '"Сборка 26.3"' "name of a blank build"
id=$(json_get "$build" id | tr -d '"')
case "$id" in custom-[0-9]*) ;; *) echo "FAIL: build id $id" >&2; exit 1 ;; esac
[ -d "$DATA/builds/$id/mods" ] && [ -d "$DATA/builds/$id/shaderpacks" ] || { echo "FAIL: build folders" >&2; exit 1; }
expect_eq "$(json_get "$(invoke get_settings)" activeBuildId)" "\"$id\"" "new build active"

second=$(json_get "$(invoke create_build '{"name":"Second","edition":"Vanilla"}')" id | tr -d '"')
[ "$second" != "$id" ] || { echo "FAIL: two builds share the id $id" >&2; exit 1; }
expect_eq "$(json_get "$(invoke get_builds)" 5 id)" "\"$second\"" "second build listed"

body=$(invoke delete_build '{"buildId":"default-vanilla"}')
expect_eq "$(last_status)" 400 "default build not deletable"
expect_eq "$(json_get "$body" error)" '"Базовую сборку нельзя удалить"' "default build refusal text"

body=$(invoke delete_build "{\"buildId\":\"$second\"}")
expect_eq "$(last_status)" 200 "delete_build status"
[ ! -e "$DATA/builds/$second" ] || { echo "FAIL: deleted build's folder stays" >&2; exit 1; }
expect_eq "$(json_get "$(invoke get_settings)" activeBuildId)" '"default-12111"' "active build reset"
ids=$(python3 -c 'import json,sys; print(" ".join(b["id"] for b in json.loads(sys.argv[1])))' "$(invoke get_builds)")
expect_eq "$ids" "default-12111 default-1214 default-263 default-vanilla $id" "remaining builds"

body=$(invoke logout_vexorellium)
expect_eq "$(json_get "$body" globalsToken)" null "logout clears the token"
[ ! -e "$DATA/Vexorellium/globals_auth.json" ] || { echo "FAIL: account file stays after logout" >&2; exit 1; }
echo "core devhost: ok"
