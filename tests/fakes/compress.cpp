/*
 * Produces one compressed stream of given bytes through a libarchive write filter. It uses the
 * "raw" format with a single entry, so only the filtered data, with no archive framing, is
 * appended to a string by the write callback. Any libarchive step below a warning prints the
 * library's error and aborts the test program.
 */
#include "fakes/compress.hpp"

#include <archive_entry.h>

#include <cstdio>
#include <cstdlib>

namespace vexo::fakes {

la_ssize_t append_to_string(archive*, void* user, const void* data, size_t size) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

std::string compressed(std::string_view data, int (*add_filter)(archive*)) {
  std::string out;
  archive* a = archive_write_new();
  // A filter this libarchive lacks must stop the test, not hand it bytes that are no stream at all.
  auto check = [&](int status, const char* step) {
    // ARCHIVE_OK and ARCHIVE_WARN pass; ARCHIVE_FAILED and ARCHIVE_FATAL are lower and abort.
    if (status >= ARCHIVE_WARN) return;
    std::fprintf(stderr, "compressing, %s: %s\n", step, archive_error_string(a));
    std::abort();
  };
  check(add_filter(a), "filter");
  check(archive_write_set_format_raw(a), "format");
  // A block size of 0 asks libarchive not to pad the output to whole blocks, so the stream ends
  // where the compressed data ends.
  check(archive_write_set_bytes_per_block(a, 0), "block size");
  check(archive_write_open(a, &out, nullptr, append_to_string, nullptr), "open");
  archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, "data");
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
  check(archive_write_header(a, e), "header");
  // A short write counts as fatal and is reported through the same abort path.
  if (archive_write_data(a, data.data(), data.size()) != static_cast<la_ssize_t>(data.size())) check(ARCHIVE_FATAL, "data");
  archive_entry_free(e);
  check(archive_write_close(a), "close");
  archive_write_free(a);
  return out;
}

std::string gzip(std::string_view data) { return compressed(data, archive_write_add_filter_gzip); }

}  // namespace vexo::fakes
