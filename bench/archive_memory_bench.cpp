// Memory of unpacking a runtime archive whose one entry is far larger than memory should hold:
// a tar.gz made here on the fly from zero blocks (gzip packs zeros about 1000:1, so the archive
// stays small), unpacked by the runtime's own unpack in a child process whose peak resident
// memory is its own.
//   build/bench/archive_memory_bench [entry-GiB, default 10]
#include <archive.h>
#include <archive_entry.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fakes/temp_dir.hpp"
#include "launch/java_runtime.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Writes a gzip'd pax tar: a modules entry of entry_size zero bytes, then a small bin/java script.
// Returns false if the open, a header, a data write or the close fails.
bool write_runtime(const fs::path& path, std::uint64_t entry_size) {
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter_gzip(a);
  archive_write_set_filter_option(a, "gzip", "compression-level", "1");  // zeros pack well at any level
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) return false;
  auto add = [&](const char* name, std::uint64_t size, int mode) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name);
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, mode);
    archive_entry_set_size(e, static_cast<la_int64_t>(size));
    bool ok = archive_write_header(a, e) == ARCHIVE_OK;
    archive_entry_free(e);
    return ok;
  };
  // One MiB of zeros written over and over, so 10 GiB takes 10240 writes and memory stays small.
  static const std::string zeros(1 << 20, '\0');
  bool ok = add("jdk-21/lib/modules", entry_size, 0644);
  // The header has already declared entry_size, so exactly that many bytes must follow; the min
  // lets the last chunk take the remainder.
  for (std::uint64_t left = entry_size; ok && left > 0;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    ok = archive_write_data(a, zeros.data(), n) == static_cast<la_ssize_t>(n);
    left -= n;
  }
  const std::string java = "#!/bin/sh\necho java\n";
  ok = ok && add("jdk-21/bin/java", java.size(), 0755) &&
       archive_write_data(a, java.data(), java.size()) == static_cast<la_ssize_t>(java.size());
  // The close runs even after a failure, because it is evaluated before ok; it also flushes the
  // gzip trailer.
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // strtoull gives 0 for text that is not a number, which makes the entry empty; the shift turns
  // GiB into bytes, e.g. 10 becomes 10737418240.
  const std::uint64_t gib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10;
  const std::uint64_t entry_size = gib << 30;
  vexo::fakes::TempDir dir;
  const fs::path archive = dir / "runtime.tar.gz";

  auto started = Clock::now();
  if (!write_runtime(archive, entry_size)) {
    std::fprintf(stderr, "could not write the archive\n");
    return 1;
  }
  const double made = std::chrono::duration<double>(Clock::now() - started).count();
  std::printf("entry %llu GiB, archive %.1f MB, made in %.1f s\n", static_cast<unsigned long long>(gib),
              static_cast<double>(fs::file_size(archive)) / 1e6, made);

  started = Clock::now();
  pid_t child = ::fork();
  if (child == 0) {
    fs::create_directories(dir / "unpacked");
    auto unpacked = vexo::launch::unpack_runtime_archive(archive, vexo::ArchiveFormat::TarGz, dir / "unpacked");
    if (!unpacked) std::fprintf(stderr, "unpack: %s\n", unpacked.error().c_str());
    // _Exit skips destructors, so the child does not remove the TempDir that the parent still has
    // to inspect.
    std::_Exit(unpacked ? 0 : 2);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  // On Linux ru_maxrss is in kilobytes.
  const double peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  std::error_code ec;
  const auto written = fs::file_size(dir / "unpacked" / "jdk-21" / "lib" / "modules", ec);
  // The unpack counts as whole only on a clean exit with every byte of the large entry on disk and
  // bin/java present, which shows that the entry after it was reached.
  const bool whole = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !ec && written == entry_size &&
                     fs::exists(dir / "unpacked" / "jdk-21" / "bin" / "java");
  std::printf("unpacked in %.1f s (%.0f MB/s), peak resident %.1f MB, %s\n", seconds,
              static_cast<double>(entry_size) / 1e6 / seconds, peak_mb, whole ? "every byte written" : "NOT written whole");
  // Succeeds only if the unpack is whole and its peak stays under 32 MB.
  return whole && peak_mb < 32 ? 0 : 1;
}
