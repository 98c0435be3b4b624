#pragma once
// Files that the client's mods read from the game folder and the active build's folder. The
// game client parses them, so their bytes are fixed. Writers are best effort.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::core {

struct WardrobeState {
  std::int32_t wings = -1;
  std::int32_t bodywear = -1;
  std::int32_t hat = -1;
  std::int32_t cape = -1;
  std::string watch;
  std::string pet;

  bool operator==(const WardrobeState&) const = default;
};

// The selection's own keys; one of them twice rejects a selection.
std::vector<std::string_view> wardrobe_keys();
// Missing keys take their defaults, other keys are ignored, a wrong type rejects the value.
Result<WardrobeState> wardrobe_from_json(const json& value);
// Keys sorted: bodywear, cape, hat, pet, watch, wings.
json wardrobe_to_json(const WardrobeState& state);

// The files' texts ("updated_at" in Unix milliseconds).
std::string cosmetics_properties_text(const WardrobeState& state, std::uint64_t updatedAtMs);
std::string quorin_properties_text(const WardrobeState& state, std::uint64_t updatedAtMs);
std::string fps_boost_text(bool enabled);
std::string telegram_properties_text(const std::optional<std::string>& telegramToken,
                                     const std::optional<std::string>& telegramChatId);
// The files that carry the Telegram bot token: telegram.properties of the game folder and
// config/vexorellium-telegram.properties of the game folder and of `build`.
std::vector<std::filesystem::path> telegram_files(const std::filesystem::path& game,
                                                  const std::filesystem::path& build);
// {"login":...,"token":...}, compact, no newline.
std::string account_file_text(std::string_view login, std::string_view token);

// config/vexorellium-cosmetics.properties and config/vexorellium-quorin-cosmetics.properties of
// the game folder, then of the active build's folder (also when they are the same).
void write_cosmetics_selection(const std::filesystem::path& game, std::string_view activeBuildId,
                               const WardrobeState& state);
// Reads the two cosmetics files of <folder>/config; damaged parts read as their defaults.
WardrobeState read_cosmetics_selection(const std::filesystem::path& folder);
// <folder>/config/vexorellium-fpsboost.txt; the error is the system's text.
Status write_fps_boost(const std::filesystem::path& folder, bool enabled);
// telegram.properties in the game folder and config/vexorellium-telegram.properties of the game
// folder and the active build's folder; nothing when token and chat id are both empty.
void write_telegram_properties(const std::filesystem::path& game, std::string_view activeBuildId,
                               const std::optional<std::string>& telegramToken,
                               const std::optional<std::string>& telegramChatId);

// Milliseconds since 1970 (0 before it).
std::uint64_t unix_millis_now();

}  // namespace vexo::core
