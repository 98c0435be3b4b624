/*
 * Collects entries in order through chained add calls and turns them into a gzip-compressed pax
 * tar only when bytes is called, so one builder can be serialised more than once. Each entry kind
 * maps to one libarchive file type, and link entries carry their target in the content field. A
 * header that libarchive rejects aborts the test program with its error.
 */
#include "fakes/tar_builder.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <cstdlib>

#include "fakes/compress.hpp"
#include "os/file_io.hpp"

namespace vexo::fakes {

TarGzBuilder& TarGzBuilder::add(std::string name, std::string content, std::uint32_t mode) {
  entries_.push_back({Kind::File, std::move(name), std::move(content), mode});
  return *this;
}
TarGzBuilder& TarGzBuilder::add_folder(std::string name, std::uint32_t mode) {
  entries_.push_back({Kind::Folder, std::move(name), "", mode});
  return *this;
}
// Link and fifo entries take fixed modes: 0777 for symbolic links and 0644 for hard links and
// fifos.
TarGzBuilder& TarGzBuilder::add_symlink(std::string name, std::string target) {
  entries_.push_back({Kind::Symlink, std::move(name), std::move(target), 0777});
  return *this;
}
TarGzBuilder& TarGzBuilder::add_hardlink(std::string name, std::string target) {
  entries_.push_back({Kind::Hardlink, std::move(name), std::move(target), 0644});
  return *this;
}

TarGzBuilder& TarGzBuilder::add_fifo(std::string name) {
  entries_.push_back({Kind::Fifo, std::move(name), "", 0644});
  return *this;
}

std::string TarGzBuilder::bytes() const {
  // The pax writer converts names to the thread's character set: UTF-8 names need a UTF-8 one.
  const os::Utf8NamesScope names;
  std::string out;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  // A last block of one byte leaves the output unpadded after the end of the archive.
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open(a, &out, nullptr, append_to_string, nullptr);
  for (const auto& e : entries_) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, e.name.c_str());
    archive_entry_set_perm(entry, e.mode);
    // A fixed modification time keeps entries from carrying the moment of the run.
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (e.kind) {
      case Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case Kind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink_utf8(entry, e.content.c_str());
        break;
      case Kind::Fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
      // A hard link is written as a regular entry of size 0 that names an earlier path, so it
      // carries no data of its own.
      case Kind::Hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink_utf8(entry, e.content.c_str());
        archive_entry_set_size(entry, 0);
        break;
    }
    // Warnings pass; only results below ARCHIVE_WARN, meaning a failed or fatal header, stop the
    // program.
    if (archive_write_header(a, entry) < ARCHIVE_WARN) {
      std::fprintf(stderr, "tar header of %s: %s\n", e.name.c_str(), archive_error_string(a));
      std::abort();
    }
    if (e.kind == Kind::File && !e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

}  // namespace vexo::fakes
