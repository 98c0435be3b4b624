#pragma once
// Bodies of the account-service, changelog, Microsoft sign-in and Telegram commands.
#include <string>

#include "platform/app_handle.hpp"
#include "util/json.hpp"

namespace vexo::accounts {

// Login and incognito save the settings and announce it (core::announce_settings_changed).
Result<json> login_vexorellium(platform::AppHandle& app, const std::string& login, const std::string& password);
Result<json> fetch_profile();
Result<json> upload_avatar(const std::string& data);
Result<json> set_incognito_remote(platform::AppHandle& app, bool enabled);
Result<json> fetch_friends();
Result<json> friend_action(const std::string& action, const std::string& name);
Result<json> fetch_wardrobe();
// `wardrobe` is the raw argument object; the body reads it by the wardrobe record's rules.
Result<json> save_wardrobe(const json& wardrobe);
Result<json> fetch_changelog();
Result<json> microsoft_login(platform::AppHandle& app);
Result<json> test_telegram_alert(const std::string& token, const std::string& chatId);

}  // namespace vexo::accounts
