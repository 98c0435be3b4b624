// Unpacking the runtime archive. Names are normalised before use, and nothing is written through
// a symbolic link that the archive itself made: with every link's target checked against the
// link's own real folder, no path in the tree can lead outside it.
#include "launch/java_runtime.hpp"
#include "os/error_text.hpp"
#include "util/atomic_file.hpp"

namespace vexo::launch {
namespace fs = std::filesystem;
namespace {

bool is_link(const fs::path& p) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(p, ec));
}

// True when a folder on the way from `folder` to `relative` is a symbolic link.
bool passes_through_link(const fs::path& folder, const fs::path& relative) {
  fs::path at = folder;
  for (auto it = relative.begin(); it != relative.end() && std::next(it) != relative.end(); ++it) {
    at /= *it;
    if (is_link(at)) return true;
  }
  return false;
}

// The link text to write for a link at `relative` whose stored target is `stored`: the same place
// as climbs followed by plain names, or none when it leads outside the folder.
std::optional<fs::path> inside_link_text(const fs::path& relative, std::string_view stored) {
  if (stored.empty() || stored.front() == '/' || stored.find('\\') != std::string_view::npos) return std::nullopt;
  const auto generic = relative.parent_path().generic_u8string();
  std::string parent(generic.begin(), generic.end());
  auto resolved = archive_entry_path(parent.empty() ? std::string(stored) : parent + "/" + std::string(stored));
  if (!resolved) return std::nullopt;
  return (fs::path("/") / *resolved).lexically_relative(fs::path("/") / relative.parent_path());
}

// Makes room for a link at `at`: false when a real folder stands there, which a link never replaces.
bool clear_for_link(const fs::path& at) {
  std::error_code ec;
  auto status = fs::symlink_status(at, ec);
  if (fs::is_directory(status)) return false;
  if (fs::exists(status)) fs::remove(at, ec);
  return true;
}

// Makes the folders from `folder` down to `relative` that are missing, each with `mode` exactly
// (the last one) or 0755: under a narrow umask a folder without its x bit could not be entered.
void make_folders(const fs::path& folder, const fs::path& relative, std::uint32_t mode) {
  fs::path at = folder;
  for (auto it = relative.begin(); it != relative.end(); ++it) {
    at /= *it;
    std::error_code ec;
    // There already (or not makeable: the write says why).
    if (!fs::create_directory(at, ec) || ec) continue;
    fs::permissions(at, static_cast<fs::perms>(std::next(it) == relative.end() ? mode : 0755), ec);
  }
}

}  // namespace

// One pass over the archive: a compressed tar is decoded once, as it is read.
Status unpack_runtime_archive(const fs::path& archive, ArchiveFormat format, const fs::path& folder) {
  return Archive::each_entry(archive, format, [&](const ArchiveEntry& entry, ArchivePass& pass) -> Status {
    auto relative = archive_entry_path(entry.name);
    if (!relative || passes_through_link(folder, *relative)) return {};
    auto target = folder / *relative;
    if (entry.kind == ArchiveEntryKind::Directory || entry.name.ends_with('\\')) {
      // Its own rwx bits, but never one its owner cannot enter or write.
      make_folders(folder, *relative, entry.permissions ? (entry.permissions & 0777) | 0700 : 0755);
      return {};
    }
    if (relative->empty()) return {};
    make_folders(folder, relative->parent_path(), 0755);
    switch (entry.kind) {
      case ArchiveEntryKind::Symlink:
        if (auto text = inside_link_text(*relative, entry.link_target); text && clear_for_link(target))
          if (std::error_code ec; fs::create_symlink(*text, target, ec), ec) return fail(os::os_error_text(ec));
        return {};
      case ArchiveEntryKind::Hardlink: {
        // Another name for an earlier entry, when that one was written as a plain file.
        auto source = archive_entry_path(entry.link_target);
        if (!source || source->empty() || passes_through_link(folder, *source)) return {};
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(folder / *source, ec))) return {};
        if (!clear_for_link(target)) return {};
        if (fs::create_hard_link(folder / *source, target, ec), ec) return fail(os::os_error_text(ec));
        return {};
      }
      case ArchiveEntryKind::Special:
        return {};  // a runtime holds no devices or pipes
      default:
        return pass.extract(target, entry.permissions);
    }
  });
}

}  // namespace vexo::launch
