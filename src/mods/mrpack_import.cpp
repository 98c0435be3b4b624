#include "mods/mrpack_import.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/folders.hpp"
#include "core/http_presets.hpp"
#include "core/settings.hpp"
#include "mods/commands.hpp"
#include "mods/sha1_download.hpp"
#include "mods/tracked_mods.hpp"
#include "os/error_text.hpp"
#include "os/file_io.hpp"
#include "util/atomic_file.hpp"
#include "util/names.hpp"
#include "util/unicode.hpp"
#include "util/utf8_path.hpp"
#include "util/archive.hpp"

namespace vexo::mods {
namespace {

constexpr std::array<std::string_view, 4> kExcludedFragments = {"vexorellium-", "fabric-api-", "optifabric",
                                                                "vulkanmod"};

// A valid UTF-8 text, or the decoder's complaint.
Status check_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return {};
  return fail("stream did not contain valid UTF-8");
}

bool client_unsupported(const json& record) {
  const json* env = member(record, "env");
  const json* client = env ? member(*env, "client") : nullptr;
  return client && client->is_string() && client->get<std::string>() == "unsupported";
}

// Replaces the target through a temporary, as every other file the launcher writes, so a kill
// leaves the old content or the new one; a failed write is not reported. No flush per file: the
// rename alone keeps a half-written override from standing under the target's name.
void write_override(const std::filesystem::path& target, std::string_view content) {
  (void)write_file(target, content, FileWrite{.sync = false});
}

// The pack must be a regular file. Opened without blocking, so a FIFO (or a device) answers at
// once instead of waiting for a writer; a pack is read by seeking, which such a path cannot do.
Status check_pack_file(const std::filesystem::path& pack) {
  int fd = os::open_without_waiting(pack);
  if (fd < 0) return fail(os::os_error_text(errno));
  struct stat info{};
  int error = 0;
  if (::fstat(fd, &info) != 0) error = errno;
  else if (S_ISDIR(info.st_mode)) error = EISDIR;
  else if (!S_ISREG(info.st_mode)) error = ESPIPE;
  ::close(fd);
  if (error != 0) return fail(os::os_error_text(error));
  return {};
}

// The joined path, read without touching the disk, stays under the build folder. The safe-path
// rules already ensure it; this keeps every write of a pack inside whatever the names say.
bool stays_inside(const std::filesystem::path& build, const std::filesystem::path& target) {
  const auto relative = target.lexically_normal().lexically_relative(build.lexically_normal());
  return !relative.empty() && *relative.begin() != ".." && !relative.is_absolute();
}

}  // namespace

bool is_safe_pack_path(std::string_view path) {
  return !path.empty() && !path.starts_with("/") && !path.starts_with("\\") &&
         path.find(':') == std::string_view::npos && path.find("..") == std::string_view::npos && !holds_nul(path);
}

bool is_excluded_pack_path(std::string_view path) {
  const std::string lower = lowercase_unicode(path);
  for (auto fragment : kExcludedFragments)
    if (lower.find(fragment) != std::string::npos) return true;
  return false;
}

bool is_excluded_override(std::string_view rest) {
  const auto normal = path_from_utf8(rest).lexically_normal();
  return !normal.empty() && *normal.begin() == "mods" && is_excluded_pack_path(rest);
}

std::optional<std::string> override_rest(std::string_view name) {
  if (name.starts_with("overrides/")) return std::string(name.substr(10));
  if (name.starts_with("client-overrides/")) return std::string(name.substr(17));
  return std::nullopt;
}

Result<std::uint64_t> import_mrpack(const std::filesystem::path& game, const std::string& buildId,
                                    const std::filesystem::path& pack) {
  // Checked first on its own, so that a missing, unreadable or odd file gets its own text.
  if (auto readable = check_pack_file(pack); !readable)
    return fail("Не удалось открыть .mrpack: " + readable.error());
  auto archive = Archive::open_file(pack);
  if (!archive) return fail("Некорректный .mrpack архив: " + archive.error());
  const auto index_position = archive->find("modrinth.index.json");
  // An encrypted entry cannot be opened at all; a damaged one fails while it is read.
  if (!index_position || archive->entry(*index_position).encrypted) return fail("В архиве нет modrinth.index.json");
  auto index_text = archive->read(*index_position);
  if (!index_text) return fail(index_text.error());
  if (auto utf8 = check_utf8(*index_text); !utf8) return fail(utf8.error());
  auto index = parse_json(*index_text);
  if (!index) return fail("Ошибка modrinth.index.json: " + index.error());

  const auto build = core::build_dir(game, buildId);
  std::error_code ignored;
  std::filesystem::create_directories(build, ignored);
  // What the launcher keeps for itself, in the game folder or in the build's own metadata, never
  // comes from a pack (the build "default-12111" lives in the game folder itself).
  const core::LauncherState kept(game, core::build_dir(game, buildId), {tracked_mods_path(game, buildId)});
  // One connection for the whole pack, and one wait for the disk once its files are in place.
  net::HttpSession session(core::modrinth_http_client());
  DeferredFlush downloaded;

  std::uint64_t count = 0;
  if (const json* files = member(*index, "files"); files && files->is_array()) {
    for (const json& record : *files) {
      if (client_unsupported(record)) continue;
      const json* path = member(record, "path");
      if (!path || !path->is_string()) continue;
      const std::string relative = path->get<std::string>();
      if (!is_safe_pack_path(relative) || is_excluded_pack_path(relative) || !stays_inside(build, build / path_from_utf8(relative)) ||
          kept.holds(build / path_from_utf8(relative)))
        continue;
      const json* downloads = member(record, "downloads");
      if (!downloads || !downloads->is_array() || downloads->empty() || !(*downloads)[0].is_string()) continue;
      std::optional<std::string> sha1;
      if (const json* hashes = member(record, "hashes"))
        if (const json* s = member(*hashes, "sha1"); s && s->is_string()) sha1 = s->get<std::string>();
      if (download_with_sha1_check(session, (*downloads)[0].get<std::string>(), build / path_from_utf8(relative), sha1,
                                   downloaded))
        ++count;
    }
  }
  downloaded.run();

  for (std::size_t i = 0; i < archive->size(); ++i) {
    if (archive->entry(i).encrypted) continue;  // cannot be opened
    const std::string name = archive->entry(i).name;
    const auto rest = override_rest(name);
    if (!rest || !is_safe_pack_path(*rest) || is_excluded_override(*rest)) continue;
    const auto target = build / path_from_utf8(*rest);
    if (!stays_inside(build, target) || kept.holds(target)) continue;
    if (name.ends_with("/") || name.ends_with("\\")) {
      std::filesystem::create_directories(target, ignored);
      continue;
    }
    std::filesystem::create_directories(target.parent_path(), ignored);
    auto content = archive->read(i);
    if (!content) continue;
    write_override(target, *content);
  }
  return count;
}

Result<json> modrinth_import_mrpack(const std::string& buildId, const std::string& path) {
  const auto game = core::game_dir(core::load_settings().gameDir);
  auto count = import_mrpack(game, buildId, path);
  if (!count) return fail(count.error());
  return json(*count);
}

}  // namespace vexo::mods
