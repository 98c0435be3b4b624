#include "mods/mrpack_import.hpp"

#include <array>
#include <set>

#include "core/folder_lock.hpp"
#include "core/folders.hpp"
#include "core/http_presets.hpp"
#include "core/settings.hpp"
#include "mods/commands.hpp"
#include "mods/sha1_download.hpp"
#include "mods/tracked_mods.hpp"
#include "net/http_client.hpp"
#include "os/error_text.hpp"
#include "os/file_io.hpp"
#include "util/atomic_file.hpp"
#include "util/deferred_flush.hpp"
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

// The pack, opened once: it must be a regular file, and the archive is read from this very
// descriptor. Opened without blocking, so a FIFO (or a device) answers at once instead of waiting
// for a writer; a pack is read by seeking, which such a path cannot do.
Result<int> open_pack_file(const std::filesystem::path& pack) {
  int fd = os::open_without_waiting(pack);
  if (fd < 0) return fail(os::os_error_text(os::last_error()));
  const auto facts = os::describe_descriptor(fd);
  int error = 0;
  if (!facts) error = facts.error();
  else if (facts->folder) error = os::kIsAFolder;
  else if (!facts->regular) error = os::kNotSeekable;
  if (error != 0) {
    (void)os::close_descriptor(fd);
    return fail(os::os_error_text(error));
  }
  return fd;
}

// The index, read whole but no further than the limit of every JSON document the launcher reads.
Result<std::string> read_index(Archive& archive, std::size_t position) {
  std::string text;
  bool too_large = false;
  auto read = archive.read_to(position, [&](std::string_view piece) -> Status {
    if (piece.size() > core::kJsonBodyLimit - text.size()) {
      too_large = true;
      return fail("too large");
    }
    text.append(piece);
    return {};
  });
  if (too_large) return fail("modrinth.index.json is larger than " + net::size_text(core::kJsonBodyLimit));
  if (!read) return fail(read.error());
  return text;
}

// One override streamed to its place through a temporary, as the runtime's entries are. A reader
// failure (a damaged entry) passes the entry over; a write failure is the system's text.
struct OverrideOutcome {
  bool written = false;
  std::optional<std::string> write_error;
};
OverrideOutcome write_override(Archive& archive, std::size_t index, const std::filesystem::path& target,
                               const FileWrite& how) {
  auto file = FileReplacement::open(target, how);
  if (!file) return {false, file.error()};
  std::optional<std::string> write_error;
  auto read = archive.read_to(index, [&](std::string_view piece) -> Status {
    auto written = file->write(piece);
    if (!written) write_error = written.error();
    return written;
  });
  if (write_error) return {false, write_error};
  if (!read) return {};
  if (auto committed = file->commit(); !committed) return {false, committed.error()};
  return {true, std::nullopt};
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
  // Checked first, so that a missing, unreadable or odd file gets its own text.
  auto opened = open_pack_file(pack);
  if (!opened) return fail("Не удалось открыть .mrpack: " + opened.error());
  auto archive = Archive::open_descriptor(*opened);
  if (!archive) return fail("Некорректный .mrpack архив: " + archive.error());
  const auto index_position = archive->find("modrinth.index.json");
  // An encrypted entry cannot be opened at all; a damaged one fails while it is read.
  if (!index_position || archive->entry(*index_position).encrypted) return fail("В архиве нет modrinth.index.json");
  auto index_text = read_index(*archive, *index_position);
  if (!index_text) return fail(index_text.error());
  if (auto utf8 = check_utf8(*index_text); !utf8) return fail(utf8.error());
  auto index = parse_json(*index_text);
  if (!index) return fail("Ошибка modrinth.index.json: " + index.error());

  // No folder can be made for a build id holding a NUL byte: the system refuses such a name.
  if (core::names_unreachable_build(buildId)) return fail(os::os_error_text(os::kInvalidName));
  const auto build = core::build_dir(game, buildId);
  std::error_code ignored;
  std::filesystem::create_directories(build, ignored);
  // What the launcher keeps for itself, in the game folder or in the build's own metadata, never
  // comes from a pack (the build "default-12111" lives in the game folder itself).
  const core::LauncherState kept(game, build, {tracked_mods_path(game, buildId), core::lock_file_path(build)});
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
  // A file that did not reach the disk is not in: the player is not told so.
  if (auto flushed = downloaded.run(); !flushed) return fail(flushed.error());

  // The overrides and the folders made for them reach the disk before the import answers: the
  // player is told the pack is in. They are handed to the flush once all are written: a flush
  // holds its file open, and Windows replaces no open file (the same name may come twice).
  DeferredFlush overrides;
  const FileWrite how = overrides.how({.sync = false, .create_folders = false});
  std::set<std::filesystem::path> written, made_in;  // files; folders that hold a folder made here
  const auto make_folders = [&](const std::filesystem::path& folder) {
    const auto missing = core::missing_folders(build, folder);
    std::filesystem::create_directories(folder, ignored);
    for (const auto& made : missing) made_in.insert(made.parent_path());
  };
  for (std::size_t i = 0; i < archive->size(); ++i) {
    if (archive->entry(i).encrypted) continue;  // cannot be opened
    const std::string name = archive->entry(i).name;
    const auto rest = override_rest(name);
    if (!rest || !is_safe_pack_path(*rest) || is_excluded_override(*rest)) continue;
    const auto target = build / path_from_utf8(*rest);
    if (!stays_inside(build, target) || kept.holds(target)) continue;
    if (name.ends_with("/") || name.ends_with("\\")) {
      make_folders(target);
      continue;
    }
    make_folders(target.parent_path());
    auto outcome = write_override(*archive, i, target, how);
    if (outcome.write_error) return fail(*outcome.write_error);
    if (outcome.written) written.insert(target);
  }
  for (const auto& file : written) overrides.add(file);
  if (auto flushed = overrides.run(); !flushed) return fail(flushed.error());
  for (const auto& folder : made_in)
    if (int error = os::sync_folder(folder); error != 0) return fail(os::os_error_text(error));
  return count;
}

Result<json> modrinth_import_mrpack(const std::string& buildId, const std::string& path) {
  const auto game = core::game_dir(core::load_settings().gameDir);
  auto count = import_mrpack(game, buildId, path);
  if (!count) return fail(count.error());
  return json(*count);
}

}  // namespace vexo::mods
