#!/usr/bin/env bash
# The account, changelog, Telegram and Microsoft commands through the development host against
# fake online services: answers passed through, the stored account, the local wardrobe files.
source "$(dirname "$0")/lib.sh" "$@"

fakes_start accounts_fake_services
STATE="$FAKES_STATE"

devhost_start --endpoints "$STATE/endpoints.json"
GAME="$BLACKBOX_TMP/config/.vexorellium"
setting() { invoke get_settings | python3 -c "import json,sys; print(json.dumps(json.load(sys.stdin)['$1'], ensure_ascii=False))"; }

expect_eq "$(invoke fetch_profile)" '{"error":"not_logged_in","ok":false}' "profile before sign-in"
expect_eq "$(invoke fetch_friends)" '{"friends":[],"ok":true,"requests":[]}' "friends before sign-in"
expect_eq "$(invoke upload_avatar '{"data":"x"}')" '{"error":"Не авторизован"}' "avatar before sign-in"
expect_eq "$(last_status)" 400 "avatar before sign-in status"

expect_eq "$(invoke login_vexorellium '{"login":"alice","password":"wrong"}')" \
  '{"error":"Неверный логин или пароль","ok":false}' "refused sign-in"
expect_eq "$(last_status)" 200 "a refusal is an answer, not an error"
expect_eq "$(setting globalsToken)" null "nothing stored after a refusal"

expect_eq "$(invoke login_vexorellium '{"login":"alice","password":"secret"}')" \
  '{"login":"alice","ok":true,"token":"tok-alice"}' "sign-in"
expect_eq "$(setting globalsLogin)" '"alice"' "stored login"
expect_eq "$(cat "$GAME/Vexorellium/globals_auth.json")" '{"login":"alice","token":"tok-alice"}' "client's account file"

expect_eq "$(invoke fetch_profile)" '{"login":"alice","ok":true,"online":true}' "profile"
expect_eq "$(invoke friend_action '{"action":"Accept","name":"bob"}')" '{"error":"Unknown action"}' "action in capitals"
expect_eq "$(invoke friend_action '{"action":"accept","name":"bob"}')" '{"ok":true}' "accept"

expect_eq "$(invoke set_incognito_remote '{"enabled":true}')" '{"incognito":true,"ok":true}' "incognito"
expect_eq "$(setting incognito)" true "incognito stored"

wardrobe='{"bodywear":-1,"cape":-1,"hat":2,"pet":"","watch":"w1","wings":-1}'
expect_eq "$(invoke save_wardrobe '{"wardrobe":{"hat":2,"watch":"w1"}}')" "{\"ok\":true,\"wardrobe\":$wardrobe}" "save wardrobe"
grep -qx 'hat=2' "$GAME/config/vexorellium-cosmetics.properties" || { echo "FAIL: cosmetics file" >&2; exit 1; }
grep -qx 'watch=w1' "$GAME/config/vexorellium-quorin-cosmetics.properties" || { echo "FAIL: Quorin file" >&2; exit 1; }
expect_eq "$(invoke fetch_wardrobe)" "{\"ok\":true,\"wardrobe\":$wardrobe}" "wardrobe from the service"
invoke save_wardrobe '{"wardrobe":{"wings":1.5}}' >/dev/null
expect_eq "$(last_status)" 400 "a fractional slot is rejected"

expect_eq "$(invoke fetch_changelog | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["version"])')" 2.0.2 \
  "changelog from the second mirror"

expect_eq "$(invoke test_telegram_alert '{"token":" 123:bot ","chatId":" 42 "}')" '{"ok":true}' "Telegram test"
expect_eq "$(invoke test_telegram_alert '{"token":"123:bot","chatId":"  "}')" '{"error":"Укажите Bot Token и Chat ID"}' \
  "Telegram without chat id"
expect_eq "$(invoke test_telegram_alert '{"token":"999:other","chatId":"42"}')" '{"error":"Unauthorized"}' \
  "Telegram refusal"

answer=$(invoke microsoft_login)
expect_eq "$(last_status)" 400 "Microsoft sign-in without windows"
case "$answer" in *"Не удалось открыть окно входа Microsoft: "*) ;; *) echo "FAIL: microsoft_login answered $answer" >&2; exit 1 ;; esac

invoke logout_vexorellium >/dev/null
expect_eq "$(invoke fetch_friends)" '{"friends":[],"ok":true,"requests":[]}' "friends after sign-out"
echo "accounts devhost: ok"
