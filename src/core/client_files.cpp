/*
 * Formats, writes and reads the small text files the client's mods read: the cosmetics and quorin
 * properties, the FPS-boost flag and the Telegram properties, along with the wardrobe selection's
 * JSON form. A selection goes from JSON to WardrobeState through wardrobe_from_json, then becomes
 * properties text written into the game folder and the active build's folder. Reading back splits
 * key=value lines with for_each_property and parses numbers with properties_number. Writers make
 * the config folder and replace each file whole, and drop their errors, except write_fps_boost,
 * which returns them.
 */
#include "core/client_files.hpp"

#include <chrono>
#include <limits>
#include <sstream>

#include "core/folders.hpp"
#include "core/read_file.hpp"
#include "os/error_text.hpp"
#include "util/atomic_file.hpp"
#include "util/unicode.hpp"

namespace vexo::core {
namespace {

namespace fs = std::filesystem;

// The file names under each folder's config directory; the cosmetics and quorin files are written
// as a pair and read back as a pair.
constexpr const char* kCosmeticsFile = "vexorellium-cosmetics.properties";
constexpr const char* kQuorinFile = "vexorellium-quorin-cosmetics.properties";
constexpr const char* kFpsBoostFile = "vexorellium-fpsboost.txt";
constexpr const char* kTelegramFile = "vexorellium-telegram.properties";

// Accepts only JSON integers within the int32 range. Example: 7 gives 7, -5 gives -5, and
// 3000000000 fails the range check. 1.5 reaches the first fail, without the type name, while a
// text value gets its type named.
Result<std::int32_t> read_i32(const json& value, const char* key) {
  if (value.is_number_integer()) {
    // Covers both signed and unsigned storage; fractions are number_float and land below.
    if (value.is_number_unsigned()) {
      const auto v = value.get<std::uint64_t>();
      if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return static_cast<std::int32_t>(v);
    } else {
      const auto v = value.get<std::int64_t>();
      if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(v);
    }
  }
  if (value.is_number()) return fail(std::string("`") + key + "` must be a signed 32-bit integer");
  return fail(std::string("`") + key + "` must be a signed 32-bit integer, not " + value.type_name());
}

// "+" or "-", then one or more ASCII digits, within the signed 32-bit range; else -1.
std::int32_t properties_number(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // A lone sign or an empty text has no digits and is rejected.
  if (digits.empty()) return -1;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    // The magnitude may reach one past the int32 maximum so that "-2147483648" parses. Checking
    // inside the loop also stops a long run of digits from overflowing int64 before the final
    // range test.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return -1;
  }
  if (negative) value = -value;
  // "+2147483648" passes the loop but fails here. Any rejected text gives -1, the same value as an
  // unset slot, so a bad number reads as unset.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return -1;
  return static_cast<std::int32_t>(value);
}

// The whole file when it can be read and is UTF-8.
std::optional<std::string> read_utf8_file(const fs::path& path) {
  auto text = read_whole_file(path);
  // Text that is not valid UTF-8 is dropped whole, so every key in that file keeps its default.
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

// Calls `take(key, value)` for each "key=value" line, both sides trimmed.
template <class Take>
void for_each_property(std::string_view text, Take take) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Dropping the carriage return lets a file with CRLF endings yield the same keys and values.
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The split is at the first '=', so a value may itself contain '='. Lines without one, such as
    // the header lines these writers emit and blank lines, are skipped.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    take(trim_unicode(line.substr(0, eq)), trim_unicode(line.substr(eq + 1)));
  }
}

// replace_file's result is discarded, so callers never learn of a failed write.
void write_best_effort(const fs::path& path, std::string_view text) { (void)replace_file(path, text); }
// The Telegram files hold the bot's token: readable by the owner only.
void write_secret_best_effort(const fs::path& path, std::string_view text) { (void)replace_secret_file(path, text); }

}  // namespace

std::vector<std::string_view> wardrobe_keys() { return {"wings", "bodywear", "hat", "cape", "watch", "pet"}; }

Result<WardrobeState> wardrobe_from_json(const json& value) {
  if (!value.is_object()) return fail(std::string("the wardrobe must be an object, not ") + value.type_name());
  WardrobeState state;
  // Each key is paired with a pointer to its field so one loop reads all four numbers; an absent
  // key leaves its field at -1.
  for (auto [key, member] : {std::pair{"wings", &state.wings}, std::pair{"bodywear", &state.bodywear},
                             std::pair{"hat", &state.hat}, std::pair{"cape", &state.cape}}) {
    auto it = value.find(key);
    if (it == value.end()) continue;
    auto number = read_i32(*it, key);
    if (!number) return fail(number.error());
    *member = *number;
  }
  for (auto [key, member] : {std::pair{"watch", &state.watch}, std::pair{"pet", &state.pet}}) {
    auto it = value.find(key);
    if (it == value.end()) continue;
    // A non-text watch or pet rejects the whole selection, even after the numbers have been read.
    if (!it->is_string()) return fail(std::string("`") + key + "` must be a text, not " + it->type_name());
    *member = it->get<std::string>();
  }
  return state;
}

json wardrobe_to_json(const WardrobeState& state) {
  json out = json::object();
  out["bodywear"] = state.bodywear;
  out["cape"] = state.cape;
  out["hat"] = state.hat;
  out["pet"] = state.pet;
  out["watch"] = state.watch;
  out["wings"] = state.wings;
  return out;
}

// Numbers are written as they stand, -1 for an unset slot included, and properties_number reads
// them back unchanged.
std::string cosmetics_properties_text(const WardrobeState& state, std::uint64_t updatedAtMs) {
  std::ostringstream out;
  out << "#Vexorellium cosmetics selection\n"
      << "wings=" << state.wings << "\n"
      << "bodywear=" << state.bodywear << "\n"
      << "hat=" << state.hat << "\n"
      << "cape=" << state.cape << "\n"
      << "updated_at=" << updatedAtMs << "\n";
  return out.str();
}

std::string quorin_properties_text(const WardrobeState& state, std::uint64_t updatedAtMs) {
  std::string out = "#Vexorellium Quorin Cosmetics\nupdated_at=" + std::to_string(updatedAtMs) + "\n";
  // watch and pet are trimmed and left out when blank. pet is stored under the key z_pet, which
  // read_cosmetics_selection maps back to pet.
  if (auto watch = trim_unicode(state.watch); !watch.empty()) out += "watch=" + watch + "\n";
  if (auto pet = trim_unicode(state.pet); !pet.empty()) out += "z_pet=" + pet + "\n";
  return out;
}

std::string fps_boost_text(bool enabled) { return enabled ? "true\n" : "false\n"; }

std::string telegram_properties_text(const std::optional<std::string>& telegramToken,
                                     const std::optional<std::string>& telegramChatId) {
  // An absent token or chat id still writes its key, with an empty value.
  return "#Vexorellium TelegramHelper\ntoken=" + trim_unicode(telegramToken.value_or("")) +
         "\nchat_id=" + trim_unicode(telegramChatId.value_or("")) + "\n";
}

std::string account_file_text(std::string_view login, std::string_view token) {
  json out = json::object();
  out["login"] = std::string(login);
  out["token"] = std::string(token);
  return dump_compact(out);
}

std::uint64_t unix_millis_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

void write_cosmetics_selection(const fs::path& game, std::string_view activeBuildId, const WardrobeState& state) {
  // One timestamp is taken so that both files in both folders carry the same updated_at.
  const std::uint64_t now = unix_millis_now();
  const std::string cosmetics = cosmetics_properties_text(state, now);
  const std::string quorin = quorin_properties_text(state, now);
  for (const fs::path& folder : {game, build_dir(game, activeBuildId)}) {
    std::error_code ec;
    // A failed create_directories is ignored here; the writes that follow then fail quietly as
    // well.
    fs::create_directories(folder / "config", ec);
    write_best_effort(folder / "config" / kCosmeticsFile, cosmetics);
    write_best_effort(folder / "config" / kQuorinFile, quorin);
  }
}

WardrobeState read_cosmetics_selection(const fs::path& folder) {
  WardrobeState state;
  if (auto text = read_utf8_file(folder / "config" / kCosmeticsFile)) {
    for_each_property(*text, [&](const std::string& key, const std::string& value) {
      // A later line with the same key overrides an earlier one; other keys are ignored.
      if (key == "wings") state.wings = properties_number(value);
      else if (key == "bodywear") state.bodywear = properties_number(value);
      else if (key == "hat") state.hat = properties_number(value);
      else if (key == "cape") state.cape = properties_number(value);
    });
  }
  if (auto text = read_utf8_file(folder / "config" / kQuorinFile)) {
    for_each_property(*text, [&](const std::string& key, const std::string& value) {
      if (key == "watch") state.watch = value;
      else if (key == "z_pet") state.pet = value;
    });
  }
  return state;
}

Status write_fps_boost(const fs::path& folder, bool enabled) {
  std::error_code ec;
  fs::create_directories(folder / "config", ec);
  // Unlike the other writers, this one reports a failed folder creation or a failed write to its
  // caller.
  if (ec) return fail(os::os_error_text(ec));
  return replace_file(folder / "config" / kFpsBoostFile, fps_boost_text(enabled));
}

void write_telegram_properties(const fs::path& game, std::string_view activeBuildId,
                               const std::optional<std::string>& telegramToken,
                               const std::optional<std::string>& telegramChatId) {
  // Blank means empty after trimming, so a token made only of spaces counts as none. When only one
  // of the two is set, both keys are still written.
  if (trim_unicode(telegramToken.value_or("")).empty() && trim_unicode(telegramChatId.value_or("")).empty())
    return;
  const std::string text = telegram_properties_text(telegramToken, telegramChatId);
  // Each file's parent folder is created first, and each write uses the owner-only secret variant.
  for (const fs::path& file : telegram_files(game, build_dir(game, activeBuildId))) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    write_secret_best_effort(file, text);
  }
}

std::vector<fs::path> telegram_files(const fs::path& game, const fs::path& build) {
  return {game / "telegram.properties", game / "config" / kTelegramFile, build / "config" / kTelegramFile};
}

}  // namespace vexo::core
