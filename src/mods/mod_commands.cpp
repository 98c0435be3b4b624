// get_build_mods, toggle_mod and remove_mod: short commands on one build's mods folder.
#include <cerrno>
#include <cstdio>

#include "core/folder_lock.hpp"
#include "core/folders.hpp"
#include "core/settings.hpp"
#include "mods/commands.hpp"
#include "mods/mod_list.hpp"
#include "mods/tracked_mods.hpp"
#include "os/error_text.hpp"
#include "os/file_io.hpp"
#include "util/atomic_file.hpp"
#include "util/utf8_path.hpp"

namespace vexo::mods {
namespace {

std::filesystem::path game_folder() { return core::game_dir(core::load_settings().gameDir); }

// The mod file that a command argument (a name as the list shows it) stands for, directly in the
// mods folder; nothing for a name that would leave it, or that several files are shown under.
struct ModFile {
  ShownFileMatch match = ShownFileMatch::None;
  std::filesystem::path path;
};

ModFile mod_file(const std::filesystem::path& game, const std::string& buildId, const std::string& filename) {
  if (!core::is_plain_folder_name(filename)) return {};
  const auto folder = build_mods_dir(game, buildId);
  auto found = find_shown_file(folder, filename);
  return {found.match, found.match == ShownFileMatch::One ? folder / found.name : std::filesystem::path()};
}

}  // namespace

Result<json> get_build_mods(const std::string& buildId) {
  auto entries = list_build_mods(game_folder(), buildId);
  if (!entries) return fail(entries.error());
  return mod_entries_to_json(*entries);
}

Result<json> toggle_mod(const std::string& buildId, const std::string& filename) {
  if (is_core_mod(tracking_key(filename))) return fail("Системный мод ядра нельзя отключить");
  const auto game = game_folder();
  const auto file = mod_file(game, buildId, filename);
  if (file.match != ShownFileMatch::One) return fail("Файл мода не найден");
  // The new name is made from the file's own name, so a name that is not UTF-8 keeps its bytes.
  const std::string own = path_to_utf8(file.path.filename());
  const std::string new_name = own.ends_with(".disabled") ? tracking_key(own) : own + ".disabled";
  const auto target = file.path.parent_path() / path_from_utf8(new_name);
  // A plain rename would silently replace a file that already bears the new name (both forms of
  // one mod in the folder).
  if (int error = os::rename_no_replace(file.path, target); error != 0)
    return fail("Не удалось переключить мод: " + os::os_error_text(error));
  return json(shown_file_name(new_name));
}

Result<json> remove_mod(const std::string& buildId, const std::string& filename) {
  const std::string key = tracking_key(filename);
  if (is_core_mod(key)) return fail("Системный мод ядра нельзя удалить");
  const auto game = game_folder();
  const auto file = mod_file(game, buildId, filename);
  // Success would say the file is gone while one of them stays.
  if (file.match == ShownFileMatch::Several)
    return fail("Не удалось удалить мод: под этим именем показано несколько файлов");
  if (file.match == ShownFileMatch::One) {
    // unlink removes a read-only file as well (the folder's rights decide), and refuses a folder.
    if (int error = os::remove_file(file.path); error != 0)
      return fail("Не удалось удалить мод: " + os::os_error_text(error));
  }
  // Read once without the lock: with no record under the key nothing is written (and no folder is
  // made for a lock); with one, the change is made under the build's lock.
  if (load_tracked_mods(game, buildId).contains(key))
    update_tracked_mods(game, buildId, core::kListLockWait,
                        [&](TrackedMods& tracked) { return tracked.erase(key) > 0; });
  return json(nullptr);
}

}  // namespace vexo::mods
