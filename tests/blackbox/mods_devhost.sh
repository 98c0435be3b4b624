#!/usr/bin/env bash
# Mods through the development host against a fake Modrinth: search with its marks, installation
# with dependencies and tracked records, toggling and removal, core-mod refusals and a .mrpack import.
source "$(dirname "$0")/lib.sh" "$@"

fakes_start mods_fake_modrinth
STATE="$FAKES_STATE"
BASE=$(cat "$STATE/base")

devhost_start --endpoints "$STATE/endpoints.json"
GAME="$BLACKBOX_TMP/config/.vexorellium"
MODS="$GAME/mods"

# jq-free JSON reading.
field() { python3 -c 'import json,sys; v=json.load(sys.stdin); exec("r="+sys.argv[1]); print(json.dumps(r, ensure_ascii=False))' "$1"; }

# --- search -------------------------------------------------------------------------------------
answer=$(invoke modrinth_search '{"buildId":"default-12111","query":"  sodium  ","offset":25}')
expect_eq "$(last_status)" 200 "search: $answer"
expect_eq "$(tail -n 1 "$STATE/search.log")" \
  "/v2/search?query=sodium&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22categories%3Afabric%22%5D%2C%5B%22versions%3A1.21.11%22%5D%5D&limit=25&offset=25&index=downloads" \
  "search address"
expect_eq "$(echo "$answer" | field 'v[0]["projectId"]')" '"AANobbMI"' "first hit"
expect_eq "$(echo "$answer" | field 'v[0]["installed"]')" 'false' "sodium not installed yet"
expect_eq "$(echo "$answer" | field 'any(h["projectId"]=="P7dR8mSH" for h in v)')" 'false' "Fabric API never a hit"
expect_eq "$(echo "$answer" | field 'list(v[0].keys())')" \
  '["projectId", "slug", "title", "description", "iconUrl", "downloads", "installed", "conflictReason"]' "hit keys"

invoke modrinth_search '{"buildId":"default-1214","query":"мод","offset":0}' >/dev/null
expect_eq "$(tail -n 1 "$STATE/search.log" | sed 's/&facets=.*versions%3A\([0-9.]*\)%22.*/ \1/')" \
  "/v2/search?query=%D0%BC%D0%BE%D0%B4 1.21.4" "Russian query and edition 1.21.4"

# --- install with dependencies ------------------------------------------------------------------
answer=$(invoke modrinth_install '{"buildId":"default-12111","projectId":"YL0pUsq1"}')
expect_eq "$(last_status)" 200 "install: $answer"
expect_eq "$answer" \
  '{"installedFilename":"iris-fabric-1.8.8+mc1.21.11.jar","versionNumber":"1.8.8+1.21.11","dependenciesAdded":["sodium-fabric-0.6.13+mc1.21.11.jar"]}' \
  "install answer"
expect_eq "$(cat "$MODS/iris-fabric-1.8.8+mc1.21.11.jar")" "iris" "iris jar"
expect_eq "$(cat "$MODS/sodium-fabric-0.6.13+mc1.21.11.jar")" "sodium" "sodium jar (the release wins)"
expect_eq "$(field 'sorted(v.keys())' <"$GAME/modrinth_meta.json")" \
  '["iris-fabric-1.8.8+mc1.21.11.jar", "sodium-fabric-0.6.13+mc1.21.11.jar"]' "tracked records"

answer=$(invoke get_build_mods '{"buildId":"default-12111"}')
expect_eq "$(echo "$answer" | field '[(m["name"], m["version"], m["projectId"]) for m in v]')" \
  '[["Iris Shaders", "1.8.8+1.21.11", "YL0pUsq1"], ["Sodium", "mc1.21.11-0.6.13", "AANobbMI"]]' "listed mods"

answer=$(invoke modrinth_search '{"buildId":"default-12111","query":"sodium","offset":0}')
expect_eq "$(echo "$answer" | field 'v[0]["installed"]')" 'true' "sodium installed now"

answer=$(invoke modrinth_install '{"buildId":"default-12111","projectId":"optifabric"}')
expect_eq "$(last_status)" 400 "conflicting project"
expect_eq "$answer" '{"error":"Конфликтует с Vexorellium и Sodium"}' "conflict text"

answer=$(invoke modrinth_install '{"buildId":"no-such-build","projectId":"YL0pUsq1"}')
expect_eq "$answer" '{"error":"Сборка не найдена"}' "unknown build"

# --- toggle and remove ---------------------------------------------------------------------------
answer=$(invoke toggle_mod '{"buildId":"default-12111","filename":"iris-fabric-1.8.8+mc1.21.11.jar"}')
expect_eq "$answer" '"iris-fabric-1.8.8+mc1.21.11.jar.disabled"' "toggle off"
answer=$(invoke get_build_mods '{"buildId":"default-12111"}')
expect_eq "$(echo "$answer" | field '[(m["filename"], m["enabled"], m["name"]) for m in v][0]')" \
  '["iris-fabric-1.8.8+mc1.21.11.jar.disabled", false, "Iris Shaders"]' "disabled mod keeps its record"
answer=$(invoke remove_mod '{"buildId":"default-12111","filename":"iris-fabric-1.8.8+mc1.21.11.jar.disabled"}')
expect_eq "$answer" 'null' "remove"
[ ! -e "$MODS/iris-fabric-1.8.8+mc1.21.11.jar.disabled" ] || { echo "FAIL: removed file still there" >&2; exit 1; }
expect_eq "$(field 'sorted(v.keys())' <"$GAME/modrinth_meta.json")" '["sodium-fabric-0.6.13+mc1.21.11.jar"]' "record removed"

touch "$MODS/fabric-api-0.119.2+1.21.11.jar"
expect_eq "$(invoke toggle_mod '{"buildId":"default-12111","filename":"fabric-api-0.119.2+1.21.11.jar"}')" \
  '{"error":"Системный мод ядра нельзя отключить"}' "core mod toggle"
expect_eq "$(invoke remove_mod '{"buildId":"default-12111","filename":"Vexorellium-2.0.jar"}')" \
  '{"error":"Системный мод ядра нельзя удалить"}' "core mod remove"
expect_eq "$(invoke toggle_mod '{"buildId":"default-12111","filename":"../launcher_settings.json"}')" \
  '{"error":"Файл мода не найден"}' "no path outside the mods folder"
expect_eq "$(invoke get_build_mods '{"buildId":"default-12111"}' | field 'v[0]["name"]')" '"Fabric API"' "core mod first"

# --- modpack import ------------------------------------------------------------------------------
PACK="$BLACKBOX_TMP/pack.mrpack"
python3 - "$PACK" "$BASE" <<'PY'
import hashlib, json, sys, zipfile
pack, base = sys.argv[1], sys.argv[2]
sha1 = lambda b: hashlib.sha1(b).hexdigest()
files = [
    {"path": "mods/packmod-1.0.jar", "hashes": {"sha1": sha1(b"pack mod").upper()}, "downloads": [base + "/cdn/packmod-1.0.jar"]},
    {"path": "mods/server-side.jar", "env": {"client": "unsupported", "server": "required"}, "downloads": [base + "/cdn/packmod-1.0.jar"]},
    {"path": "mods/fabric-api-0.1.jar", "downloads": [base + "/cdn/packmod-1.0.jar"]},
    {"path": "../escape.jar", "downloads": [base + "/cdn/packmod-1.0.jar"]},
    {"path": "mods/liar-1.0.jar", "hashes": {"sha1": sha1(b"something else")}, "downloads": [base + "/cdn/liar-1.0.jar"]},
]
with zipfile.ZipFile(pack, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("modrinth.index.json", json.dumps({"formatVersion": 1, "game": "minecraft", "files": files}))
    z.writestr("overrides/config/sodium-options.json", "{}")
    z.writestr("overrides/options.txt", "common")
    z.writestr("client-overrides/options.txt", "client")
    z.writestr("overrides/../escaped.txt", "x")
PY
answer=$(invoke modrinth_import_mrpack "{\"buildId\":\"imported\",\"path\":\"$PACK\"}")
expect_eq "$(last_status)" 200 "import: $answer"
expect_eq "$answer" "1" "downloaded count"
IMPORTED="$GAME/builds/imported"
expect_eq "$(cat "$IMPORTED/mods/packmod-1.0.jar")" "pack mod" "pack file"
expect_eq "$(cat "$IMPORTED/options.txt")" "client" "client overrides stand later"
expect_eq "$(cat "$IMPORTED/config/sodium-options.json")" "{}" "override config"
for never in "$IMPORTED/mods/server-side.jar" "$IMPORTED/mods/fabric-api-0.1.jar" "$IMPORTED/mods/liar-1.0.jar" \
             "$GAME/builds/escape.jar" "$GAME/builds/escaped.txt" "$IMPORTED/modrinth_meta.json"; do
  [ ! -e "$never" ] || { echo "FAIL: $never should not exist" >&2; exit 1; }
done
expect_eq "$(invoke get_build_mods '{"buildId":"imported"}' | field '[(m["name"], m["version"]) for m in v]')" \
  '[["packmod", "1.0"]]' "imported mods listed by file name"

echo "not a zip" >"$BLACKBOX_TMP/bad.mrpack"
answer=$(invoke modrinth_import_mrpack "{\"buildId\":\"imported\",\"path\":\"$BLACKBOX_TMP/bad.mrpack\"}")
expect_eq "$(last_status)" 400 "bad pack"
case "$answer" in '{"error":"Некорректный .mrpack архив: '*) ;; *) echo "FAIL: bad pack text: $answer" >&2; exit 1 ;; esac
expect_eq "$(invoke modrinth_import_mrpack "{\"buildId\":\"imported\",\"path\":\"$BLACKBOX_TMP/none.mrpack\"}")" \
  '{"error":"Не удалось открыть .mrpack: No such file or directory (os error 2)"}' "missing pack"

echo "mods through the development host: ok"
