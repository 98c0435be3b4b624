#include "util/archive.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <utility>
#include <variant>

#include "os/error_text.hpp"
#include "os/file_io.hpp"
#include "util/atomic_file.hpp"
#include "util/names.hpp"
#include "util/utf8_path.hpp"

namespace vexo {

// A descriptor the archive owns.
struct OwnedDescriptor {
  explicit OwnedDescriptor(int fd) : fd(fd) {}
  OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  OwnedDescriptor& operator=(OwnedDescriptor&&) = delete;
  ~OwnedDescriptor() {
    if (fd >= 0) (void)os::close_descriptor(fd);
  }
  int fd;
};

struct Archive::Source {
  std::variant<OwnedDescriptor, std::string> origin;
  ArchiveFormat format;
};

namespace {

using Handle = std::unique_ptr<archive, decltype(&archive_read_free)>;

using Utf8LocaleScope = os::Utf8NamesScope;

const char* text_or_raw(const char* utf8, const char* raw) { return utf8 ? utf8 : raw; }

std::string reader_error(archive* a, const char* fallback) {
  const char* text = archive_error_string(a);
  return text && *text ? text : fallback;
}

Result<Handle> open_reader(const std::variant<OwnedDescriptor, std::string>& origin, ArchiveFormat format) {
  Handle a(archive_read_new(), &archive_read_free);
  if (!a) return fail("Cannot allocate an archive reader");
  if (format == ArchiveFormat::Zip) {
    // The central directory is authoritative: it carries the Unix permission bits and the sizes
    // of entries written with data descriptors.
    archive_read_support_format_zip_seekable(a.get());
  } else {
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
  }
  int r;
  if (const auto* file = std::get_if<OwnedDescriptor>(&origin)) {
    // Each pass starts at the beginning (a gzip stream is read from its first byte).
    if (int error = os::rewind_descriptor(file->fd); error != 0) return fail(os::os_error_text(error));
    r = archive_read_open_fd(a.get(), file->fd, 1 << 16);
  } else {
    const auto& bytes = std::get<std::string>(origin);
    r = archive_read_open_memory(a.get(), bytes.data(), bytes.size());
  }
  if (r != ARCHIVE_OK) return fail(reader_error(a.get(), "Not an archive"));
  return a;
}

ArchiveEntry entry_info(archive_entry* e) {
  ArchiveEntry info;
  // Names are kept as stored; the UTF-8 form is the stored one for names flagged as UTF-8.
  if (const char* name = text_or_raw(archive_entry_pathname_utf8(e), archive_entry_pathname(e))) info.name = name;
  info.size = archive_entry_size_is_set(e) ? static_cast<std::uint64_t>(archive_entry_size(e)) : 0;
  if (archive_entry_filetype(e) == AE_IFDIR || info.name.ends_with('/')) {
    info.kind = ArchiveEntryKind::Directory;
  } else if (const char* hard = text_or_raw(archive_entry_hardlink_utf8(e), archive_entry_hardlink(e))) {
    info.kind = ArchiveEntryKind::Hardlink;
    info.link_target = hard;
  } else if (auto type = archive_entry_filetype(e);
             type == AE_IFCHR || type == AE_IFBLK || type == AE_IFIFO || type == AE_IFSOCK) {
    info.kind = ArchiveEntryKind::Special;
  } else if (archive_entry_filetype(e) == AE_IFLNK) {
    info.kind = ArchiveEntryKind::Symlink;
    if (const char* target = text_or_raw(archive_entry_symlink_utf8(e), archive_entry_symlink(e)))
      info.link_target = target;
  }
  info.encrypted = archive_entry_is_data_encrypted(e) != 0;
  info.permissions = static_cast<std::uint32_t>(archive_entry_perm(e)) & 0777;
  return info;
}

// The current entry's decoded content, handed to `sink` in the decoder's own blocks; a hole of a
// sparse entry is handed on as zeros, a piece at a time.
Status stream_data(archive* a, const Archive::Sink& sink) {
  static const std::string zeros(1 << 16, '\0');
  std::int64_t at = 0;
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    int r = archive_read_data_block(a, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return {};
    if (r != ARCHIVE_OK) return fail(reader_error(a, "Cannot read the archive entry"));  // a warning: a CRC that does not match
    while (at < offset) {
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(zeros.size(), offset - at));
      if (auto taken = sink(std::string_view(zeros.data(), n)); !taken) return taken;
      at += static_cast<std::int64_t>(n);
    }
    if (size == 0) continue;
    if (auto taken = sink(std::string_view(static_cast<const char*>(block), size)); !taken) return taken;
    at = offset + static_cast<std::int64_t>(size);
  }
}

// Through a temporary file beside the target: an interrupted unpacking leaves no torn file, and
// a read-only file from an earlier unpacking can still be replaced.
Status write_entry(const std::filesystem::path& target, std::uint32_t permissions,
                   const std::function<Status(const Archive::Sink&)>& content) {
  auto file = FileReplacement::open(target, {.sync = false, .create_folders = false, .replace_read_only = true});
  if (!file) return fail(file.error());
  // Only the rwx bits: an archive never makes a setuid program here.
  if (auto mode = file->set_mode((permissions & 0777) ? (permissions & 0777) : 0644u); !mode) return mode;
  if (auto read = content([&](std::string_view piece) { return file->write(piece); }); !read) return read;
  return file->commit();
}

// The file open for reading: a missing or unreadable file, or a folder, in the system's words
// rather than the reader's.
Result<int> open_checked(const std::filesystem::path& path) {
  int fd = os::open_for_reading(path);
  if (fd < 0) return fail(os::os_error_text(os::last_error()));
  OwnedDescriptor file(fd);
  const auto facts = os::describe_descriptor(fd);
  if (!facts) return fail(os::os_error_text(facts.error()));
  if (facts->folder) return fail(os::os_error_text(os::kIsAFolder));
  return std::exchange(file.fd, -1);
}

}  // namespace

struct Archive::Cursor {
  Handle reader{nullptr, &archive_read_free};
  std::size_t next = 0;  // index of the entry the next header call yields
};

Archive::Archive(std::unique_ptr<Source> source) : source_(std::move(source)) {}
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

Result<Archive> Archive::open_file(const std::filesystem::path& path, ArchiveFormat format) {
  auto fd = open_checked(path);
  if (!fd) return fail(fd.error());
  return open_descriptor(*fd, format);
}

Result<Archive> Archive::open_descriptor(int fd, ArchiveFormat format) {
  Archive opened(std::make_unique<Source>(Source{OwnedDescriptor(fd), format}));
  if (auto s = opened.index_entries(); !s) return fail(s.error());
  return opened;
}

Result<Archive> Archive::open_bytes(std::string bytes, ArchiveFormat format) {
  Archive opened(std::make_unique<Source>(Source{std::move(bytes), format}));
  if (auto s = opened.index_entries(); !s) return fail(s.error());
  return opened;
}

Status Archive::index_entries() {
  Utf8LocaleScope locale;
  auto reader = open_reader(source_->origin, source_->format);
  if (!reader) return fail(reader.error());
  for (;;) {
    archive_entry* e = nullptr;
    int r = archive_read_next_header(reader->get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return fail(reader_error(reader->get(), "Damaged archive"));
    entries_.push_back(entry_info(e));
  }
  return {};
}

std::optional<std::size_t> Archive::find(std::string_view name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name == name) return i;
  return std::nullopt;
}

Result<std::string> Archive::read(std::string_view name) {
  auto index = find(name);
  if (!index) return fail("No entry named " + std::string(name) + " in the archive");
  return read(*index);
}

Status Archive::read_to(std::size_t index, const Sink& sink) {
  if (index >= entries_.size()) return fail("No entry " + std::to_string(index) + " in the archive");
  Utf8LocaleScope locale;
  if (!cursor_ || cursor_->next > index) {
    auto reader = open_reader(source_->origin, source_->format);
    if (!reader) return fail(reader.error());
    cursor_ = std::make_unique<Cursor>();
    cursor_->reader = std::move(*reader);
  }
  archive* a = cursor_->reader.get();
  while (cursor_->next <= index) {
    archive_entry* e = nullptr;
    int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF || r < ARCHIVE_WARN) {
      std::string text = r == ARCHIVE_EOF ? "Unexpected end of the archive" : reader_error(a, "Damaged archive");
      cursor_.reset();
      return fail(text);
    }
    ++cursor_->next;
  }
  if (auto streamed = stream_data(a, sink); !streamed) {
    cursor_.reset();  // the rest of the entry is left unread
    return streamed;
  }
  return {};
}

Result<std::string> Archive::read(std::size_t index) {
  std::string content;
  auto read = read_to(index, [&](std::string_view piece) -> Status {
    content.append(piece);
    return {};
  });
  if (!read) return fail(read.error());
  return content;
}

Status Archive::extract(std::size_t index, const std::filesystem::path& target, std::uint32_t permissions) {
  return write_entry(target, permissions, [&](const Sink& sink) { return read_to(index, sink); });
}

Status ArchivePass::extract(const std::filesystem::path& target, std::uint32_t permissions) {
  return write_entry(target, permissions, [&](const Archive::Sink& sink) { return stream_data(reader_, sink); });
}

Status Archive::each_entry(const std::filesystem::path& path, ArchiveFormat format, const Visit& visit) {
  auto fd = open_checked(path);
  if (!fd) return fail(fd.error());
  const std::variant<OwnedDescriptor, std::string> origin(std::in_place_type<OwnedDescriptor>, *fd);
  Utf8LocaleScope locale;
  auto reader = open_reader(origin, format);
  if (!reader) return fail(reader.error());
  for (;;) {
    archive_entry* e = nullptr;
    int r = archive_read_next_header(reader->get(), &e);
    if (r == ARCHIVE_EOF) return {};
    if (r < ARCHIVE_WARN) return fail(reader_error(reader->get(), "Damaged archive"));
    ArchivePass pass(reader->get());
    if (auto visited = visit(entry_info(e), pass); !visited) return visited;
  }
}

std::optional<std::filesystem::path> archive_entry_path(std::string_view name) {
  if (!relative_path_is_safe(name)) return std::nullopt;
  // The parts read with both separators, "." and empty parts dropped and each ".." taking back
  // the part before it (the check above keeps it from climbing out).
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::filesystem::path out;
  for (std::string_view part : parts) out /= path_from_utf8(part);
  return out;
}

}  // namespace vexo
