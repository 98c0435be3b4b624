/*
 * Converts LauncherSettings to and from JSON through one table that pairs each key with a member
 * pointer, and loads and saves the settings file with its secret fields protected. Reading goes
 * from file text to a strict parse with a duplicate check, then to settings_from_json (defaults
 * first, unknown keys kept in `extra`), then unprotects the secrets; writing reverses these steps.
 * load_settings applies fix-ups and may take the account token from the client's account file.
 * Saves and read-modify-write changes run under the data folder's lock, and a save also rewrites
 * the client's account, FPS and Telegram files.
 */
#include "core/settings.hpp"

#include <array>
#include <limits>
#include <variant>

#include "core/client_files.hpp"
#include "core/folder_lock.hpp"
#include "core/folders.hpp"
#include "core/read_file.hpp"
#include "os/error_text.hpp"
#include "platform/secret_store.hpp"
#include "util/atomic_file.hpp"
#include "util/json_strict.hpp"

namespace vexo::core {
namespace {

namespace fs = std::filesystem;
using S = LauncherSettings;

using Member = std::variant<std::string S::*, std::optional<std::string> S::*, bool S::*, std::uint32_t S::*>;

// A secret field must point at a std::optional<std::string> member, because the file reading and
// writing below std::get that alternative for every secret entry.
struct Field {
  std::string_view key;
  Member member;
  bool secret = false;  // protected in the file
};

// The record's keys in the order the file writes them.
const std::array<Field, 21> kFields{{
    {"nickname", &S::nickname},
    {"ramMb", &S::ramMb},
    {"gameDir", &S::gameDir},
    {"language", &S::language},
    {"customWallpaper", &S::customWallpaper},
    {"accountType", &S::accountType},
    {"msUsername", &S::msUsername},
    {"msUuid", &S::msUuid},
    {"msAccessToken", &S::msAccessToken, true},
    {"msRefreshToken", &S::msRefreshToken, true},
    {"globalsServer", &S::globalsServer},
    {"globalsLogin", &S::globalsLogin},
    {"globalsToken", &S::globalsToken, true},
    {"closeOnLaunch", &S::closeOnLaunch},
    {"incognito", &S::incognito},
    {"fpsBoost", &S::fpsBoost},
    {"installRecommendedMods", &S::installRecommendedMods},
    {"telegramEnabled", &S::telegramEnabled},
    {"telegramToken", &S::telegramToken, true},
    {"telegramChatId", &S::telegramChatId},
    {"activeBuildId", &S::activeBuildId},
}};

// A linear search over the 21 entries; a key that is not found goes to `extra` in
// settings_from_json.
const Field* find_field(std::string_view key) {
  for (const auto& field : kFields)
    if (field.key == key) return &field;
  return nullptr;
}

std::vector<std::string_view> known_keys() {
  std::vector<std::string_view> keys;
  for (const auto& field : kFields) keys.push_back(field.key);
  return keys;
}

// For example, a nickname given as 5 yields "`nickname` must be a text, not number".
std::string wrong_type(std::string_view key, std::string_view expected, const json& value) {
  return "`" + std::string(key) + "` must be " + std::string(expected) + ", not " + value.type_name();
}

// Stores `value` into the record's member, or says why it does not fit.
Status read_field(S& settings, const Field& field, const json& value) {
  struct Reader {
    S& settings;
    const Field& field;
    const json& value;
    Status operator()(std::string S::*member) const {
      if (!value.is_string()) return fail(wrong_type(field.key, "a text", value));
      settings.*member = value.get<std::string>();
      return {};
    }
    Status operator()(std::optional<std::string> S::*member) const {
      // null clears the member, so an unset value written as null reads back as nullopt.
      if (value.is_null()) settings.*member = std::nullopt;
      else if (value.is_string()) settings.*member = value.get<std::string>();
      else return fail(wrong_type(field.key, "a text or null", value));
      return {};
    }
    Status operator()(bool S::*member) const {
      if (!value.is_boolean()) return fail(wrong_type(field.key, "true or false", value));
      settings.*member = value.get<bool>();
      return {};
    }
    Status operator()(std::uint32_t S::*member) const {
      constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
      // Takes an unsigned JSON number up to 4294967295: 8192 is stored, while 4294967296 falls
      // through and fails.
      if (value.is_number_unsigned() && value.get<std::uint64_t>() <= kMax) {
        settings.*member = static_cast<std::uint32_t>(value.get<std::uint64_t>());
        return {};
      }
      // A non-negative number held as signed is also accepted, and -1 fails; a floating number
      // such as 4096.0 passes neither test and fails.
      if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= 0 &&
          value.get<std::int64_t>() <= std::int64_t{kMax}) {
        settings.*member = static_cast<std::uint32_t>(value.get<std::int64_t>());
        return {};
      }
      return fail("`" + std::string(field.key) + "` must be a whole number from 0 to 4294967295");
    }
  };
  return std::visit(Reader{settings, field, value}, field.member);
}

json field_json(const S& settings, const Field& field) {
  return std::visit(
      [&](auto member) -> json {
        const auto& v = settings.*member;
        // Optional members write null when empty; every other member writes its value as is.
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::optional<std::string>>)
          return v ? json(*v) : json(nullptr);
        else
          return json(v);
      },
      field.member);
}

// The client's account file may hold the token that the settings lack.
void take_account_file(S& settings) {
  // Reads the account file of the game folder that the settings name; a file that cannot be read,
  // is not an object, or has no non-empty text token leaves the settings unchanged.
  auto text = read_whole_file(account_file_path(game_dir(settings.gameDir)));
  if (!text) return;
  auto value = parse_json(*text);
  if (!value || !value->is_object()) return;
  auto token = value->find("token");
  if (token == value->end() || !token->is_string() || token->get<std::string>().empty()) return;
  settings.globalsToken = token->get<std::string>();
  auto login = value->find("login");
  // The login is replaced together with the token, and it is cleared when the file gives no text
  // login.
  settings.globalsLogin =
      login != value->end() && login->is_string() ? std::optional(login->get<std::string>()) : std::nullopt;
}

void write_account_file(const fs::path& game, const S& settings) {
  const auto path = account_file_path(game);
  // When either value is unset, the account file is removed, and any error from the removal is
  // ignored.
  if (!settings.globalsLogin || !settings.globalsToken) {
    std::error_code ec;
    fs::remove(path, ec);
    return;
  }
  // When both are set but one is empty, the existing file is neither removed nor rewritten.
  if (settings.globalsLogin->empty() || settings.globalsToken->empty()) return;
  (void)replace_secret_file(path, account_file_text(*settings.globalsLogin, *settings.globalsToken));
}

}  // namespace

LauncherSettings default_settings() {
  LauncherSettings settings;
  // gameDir starts as the data folder's text, so game_dir() of a default record gives data_dir().
  settings.gameDir = path_text(data_dir());
  return settings;
}

std::vector<std::string_view> settings_keys() { return known_keys(); }

Result<LauncherSettings> settings_from_json(const json& value) {
  if (!value.is_object()) return fail(std::string("the settings must be an object, not ") + value.type_name());
  LauncherSettings settings = default_settings();
  for (const auto& [key, member] : value.items()) {
    if (const Field* field = find_field(key)) {
      if (auto read = read_field(settings, *field, member); !read) return fail(read.error());
    } else {
      // Unknown keys keep their values in `extra`, so they survive a load and a save.
      settings.extra[key] = member;
    }
  }
  return settings;
}

json settings_to_json(const LauncherSettings& settings) {
  json out = json::object();
  for (const auto& field : kFields) out[std::string(field.key)] = field_json(settings, field);
  if (settings.extra.is_object())
    for (const auto& [key, value] : settings.extra.items())
      if (!find_field(key)) out[key] = value;
  return out;
}

Result<LauncherSettings> settings_from_file_text(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return fail(parsed.error());
  // The parse records duplicate keys, and if any of them is a known key the whole text is refused
  // rather than one copy being chosen.
  if (has_duplicate_among(parsed->duplicates, 1, known_keys())) return fail("a settings key stands twice");
  auto settings = settings_from_json(parsed->value);
  if (!settings) return settings;
  for (const auto& field : kFields) {
    if (!field.secret) continue;
    auto& value = (*settings).*std::get<std::optional<std::string> S::*>(field.member);
    // A value that is not in protected form (an older file, a hand edit) is taken as it stands.
    if (value)
      if (auto plain = platform::unprotect_secret(*value)) value = std::move(*plain);
  }
  return settings;
}

Result<std::string> settings_file_text(const LauncherSettings& settings) {
  json out = settings_to_json(settings);
  for (const auto& field : kFields) {
    if (!field.secret) continue;
    const auto& value = settings.*std::get<std::optional<std::string> S::*>(field.member);
    if (!value) continue;
    // settings_to_json has just put the plain value under this key; a failure to protect it aborts
    // the whole text, so the plain value is never returned.
    auto sealed = platform::protect_secret(*value);
    if (!sealed) return fail(sealed.error());
    out[std::string(field.key)] = std::move(*sealed);
  }
  return dump_pretty(out);
}

void apply_settings_fixups(LauncherSettings& settings) {
  // Any language other than "en", empty included, becomes "ru"; for example, "de" becomes "ru".
  if (settings.language != "en") settings.language = "ru";
  // A ramMb below 1024, such as 512 or 0, resets to 4096; 1024 itself is kept.
  if (settings.ramMb < 1024) settings.ramMb = 4096;
  if (settings.activeBuildId.empty()) settings.activeBuildId = std::string(kPrimaryBuildId);
}

LauncherSettings load_settings() {
  LauncherSettings settings = default_settings();
  if (auto text = read_whole_file(settings_path()))
    if (auto read = settings_from_file_text(*text)) settings = std::move(*read);
  apply_settings_fixups(settings);
  // The account file is consulted only when the settings hold no non-empty token.
  if (!settings.globalsToken || settings.globalsToken->empty()) take_account_file(settings);
  return settings;
}

Result<FolderLock> lock_settings() {
  auto locked = lock_folder(data_dir(), kListLockWait);
  if (!locked) return fail("write settings: " + locked.error());
  return locked;
}

Status save_settings(const LauncherSettings& settings) {
  const fs::path game = game_dir(settings.gameDir);
  std::error_code ec;
  fs::create_directories(game, ec);
  if (ec) return fail("create_dir_all: " + os::os_error_text(ec));
  // The settings file lives in the data folder whatever `gameDir` says, so its lock is the data
  // folder's: a change of `gameDir` never moves the lock under a writer.
  auto locked = lock_settings();
  if (!locked) return fail(locked.error());

  auto text = settings_file_text(settings);
  if (!text) return fail("write settings: " + text.error());
  // Only failures up to and including this write of the settings file are reported; the client
  // files below are written on a best-effort basis.
  if (auto written = replace_file(settings_path(), *text); !written) return fail("write settings: " + written.error());

  // The client's files follow the settings; none of them may fail the save.
  fs::create_directories(game / "Vexorellium", ec);
  write_account_file(game, settings);
  (void)write_fps_boost(game, settings.fpsBoost);
  const fs::path build = build_dir(game, settings.activeBuildId);
  // The FPS file goes to the game folder and, when the active build has a folder of its own, there
  // too; the lexical comparison avoids writing the primary build's file twice.
  if (!same_path(build, game)) (void)write_fps_boost(build, settings.fpsBoost);
  write_telegram_properties(game, settings.activeBuildId, settings.telegramToken, settings.telegramChatId);
  return {};
}

Result<LauncherSettings> modify_settings_if(const std::function<bool(LauncherSettings&)>& change) {
  // The lock is taken before the load, so no other process writes between the read and the save;
  // save_settings takes the same lock again, which the folder lock allows for a thread that
  // already holds it.
  auto locked = lock_settings();
  if (!locked) return fail(locked.error());
  LauncherSettings settings = load_settings();
  // When `change` returns false nothing is written, and the loaded settings are returned with
  // whatever `change` did to them in memory.
  if (!change(settings)) return settings;
  if (auto saved = save_settings(settings); !saved) return fail(saved.error());
  return settings;
}

Result<LauncherSettings> modify_settings(const std::function<void(LauncherSettings&)>& change) {
  return modify_settings_if([&](LauncherSettings& settings) {
    change(settings);
    return true;
  });
}

// The result of emit is ignored, so a failed notice never fails the caller.
void announce_settings_changed(platform::AppHandle& app) { (void)app.emit(kSettingsChangedEvent, nullptr); }

}  // namespace vexo::core
