#pragma once
// The launcher's whole configuration, one record in "launcher_settings.json" in the data folder.
// Every command loads it afresh; a change is a read-modify-write under the data folder's lock.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folder_lock.hpp"
#include "platform/app_handle.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::core {

// Members carry the JSON key names and stand in the order the file writes them.
struct LauncherSettings {
  std::string nickname = "VexoPlayer";
  std::uint32_t ramMb = 4096;
  std::string gameDir;  // default_settings() fills in the data folder
  std::string language = "ru";
  std::optional<std::string> customWallpaper;
  std::string accountType = "offline";
  std::optional<std::string> msUsername;
  std::optional<std::string> msUuid;
  std::optional<std::string> msAccessToken;   // protected in the file
  std::optional<std::string> msRefreshToken;  // protected in the file
  std::optional<std::string> globalsServer;
  std::optional<std::string> globalsLogin;
  std::optional<std::string> globalsToken;  // protected in the file
  bool closeOnLaunch = true;
  bool incognito = false;
  bool fpsBoost = false;
  bool installRecommendedMods = false;
  bool telegramEnabled = false;
  std::optional<std::string> telegramToken;  // protected in the file
  std::optional<std::string> telegramChatId;
  std::string activeBuildId = "default-12111";
  // Keys the record does not know, with their values, written back after activeBuildId.
  json extra = json::object();

  bool operator==(const LauncherSettings&) const = default;
};

LauncherSettings default_settings();

// The record's own keys, in record order; one of them twice rejects a record.
std::vector<std::string_view> settings_keys();

// Reads a record from a JSON value: missing keys take their defaults, unknown keys are kept,
// a wrong type rejects the whole record. (No fix-ups, no unprotecting.)
Result<LauncherSettings> settings_from_json(const json& value);
// The record as JSON, plain values, keys in record order then the unknown keys.
json settings_to_json(const LauncherSettings& settings);

// Reads the text of a settings file: UTF-8, one object and nothing after it but white space,
// no byte-order mark, no known key twice; protected values are unprotected (a value that is not
// protected is taken as it stands).
Result<LauncherSettings> settings_from_file_text(std::string_view text);
// The file's text: two-space indentation, the four secret values protected.
Result<std::string> settings_file_text(const LauncherSettings& settings);

// The load's fix-ups: language "en" or "ru", ramMb of at least 1024, a non-empty activeBuildId.
void apply_settings_fixups(LauncherSettings& settings);

// Reads the settings file afresh with its fix-ups; the defaults when it is missing or damaged.
// Takes the account-service token from the client's account file when the record has none.
// Never fails, writes nothing.
LauncherSettings load_settings();
// The settings' lock (the data folder's), with the one text every command gives for it:
// "write settings: " and the lock's text.
Result<FolderLock> lock_settings();
// Writes the settings file, then (failures ignored) the client's account, fps-boost and Telegram
// files, under the data folder's lock. Fails with "create_dir_all: ..." or "write settings: ...".
Status save_settings(const LauncherSettings& settings);
// A read-modify-write of the settings file under the data folder's lock: loads the record, lets
// `change` edit it and saves it, so an edit another process saved in between is kept. Answers the
// record as saved, or the error of `lock_settings` or of `save_settings`. `change` must not wait on the
// network: the lock is held while it runs.
Result<LauncherSettings> modify_settings(const std::function<void(LauncherSettings&)>& change);
// The same, but `change` answers whether it changed the record; when it did not, nothing is saved
// and the record is answered as loaded.
Result<LauncherSettings> modify_settings_if(const std::function<bool(LauncherSettings&)>& change);

// Tells the page that the back end saved the settings on its own (a launch's refresh, a sign-in,
// a sign-out): the page holds a copy that it saves whole, so it takes the back end's fields into
// that copy before it saves again. Event "settings-changed", payload null.
inline constexpr std::string_view kSettingsChangedEvent = "settings-changed";
void announce_settings_changed(platform::AppHandle& app);

}  // namespace vexo::core
