#include "launch/java_runtime.hpp"

#include "core/endpoints.hpp"
#include "core/folder_lock.hpp"
#include "launch/progress.hpp"
#include "os/error_text.hpp"
#include "platform/executable.hpp"
#include "util/atomic_file.hpp"

namespace vexo::launch {
namespace fs = std::filesystem;
namespace {

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// A folder or an unrunnable file under a program's name is no runtime: it is installed again.
bool runnable(const fs::path& p) { return platform::is_executable_file(p); }

// The holder downloads (up to the download client's 120 s per request) and unpacks, and that is
// what a second launcher waits out; past it the holder is taken as stuck.
constexpr std::chrono::milliseconds kRuntimeLockWait{240'000};

}  // namespace

fs::path runtime_dir(const fs::path& game_folder) { return game_folder / "runtime" / "java-21"; }
fs::path runtime_staging_dir(const fs::path& game_folder) { return game_folder / "runtime" / "java-21.staging"; }

std::optional<fs::path> find_java(const fs::path& game_folder, const platform::GameTarget& target) {
  auto folder = runtime_dir(game_folder);
  if (!present(folder)) return std::nullopt;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    auto bin = it->path() / "bin";
    for (std::string_view program : target.java_programs)
      if (runnable(bin / program)) return bin / program;
  }
  auto top = folder / "bin" / platform::java_program_name(target);
  if (runnable(top)) return top;
  return std::nullopt;
}

Result<fs::path> ensure_java_runtime(const fs::path& game_folder, platform::AppHandle& app,
                                     const net::HttpClient& client, const platform::GameTarget& target) {
  if (auto java = find_java(game_folder, target)) return *java;

  auto folder = runtime_dir(game_folder);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(os::os_error_text(ec));
  // One process installs at a time, and the staging folder is the holder's alone. The lock has
  // its own file beside the runtime folder so that a long install does not hold up the short
  // commands on the build list and the settings. A process that waited finds what the holder
  // installed.
  auto locked = core::lock_folder(folder.parent_path(), kRuntimeLockWait);
  if (!locked) return fail(locked.error());
  if (auto java = find_java(game_folder, target)) return *java;
  emit_launch_progress(app, "Загрузка Java 21 Runtime...", 14);
  // What an attempt cut short left behind is never used as found.
  auto staging = runtime_staging_dir(game_folder);
  fs::remove_all(staging, ec);
  if (ec) return fail(os::os_error_text(ec));
  auto archive = folder / target.runtime_archive_name;
  if (!fs::is_directory(archive, ec)) fs::remove(archive, ec);

  auto response = client.get(core::endpoints().adoptium + std::string(target.runtime_path));
  if (!response) return fail("Ошибка загрузки Java 21: " + response.error().text());
  if (!response->success()) return fail("Java 21 HTTP: " + response->status_error().text());
  if (response->body_error) return fail(response->body_error->text());

  if (auto written = replace_file(archive, response->body); !written) return fail(written.error());
  response->body = std::string();  // the archive is on disk; do not hold it twice

  emit_launch_progress(app, "Распаковка Java 21...", 20);
  fs::create_directories(staging, ec);
  if (ec) return fail(os::os_error_text(ec));
  if (auto unpacked = unpack_runtime_archive(archive, target.runtime_format, staging); !unpacked)
    return fail(unpacked.error());

  // Into place in one step, so `find_java` only ever sees a complete runtime. The runtime folder
  // holds nothing of use here: no Java program was found in it.
  fs::remove_all(folder, ec);
  if (ec) return fail(os::os_error_text(ec));
  fs::rename(staging, folder, ec);
  if (ec) return fail(os::os_error_text(ec));

  if (auto java = find_java(game_folder, target)) return *java;
  return fail(std::string(platform::java_program_name(target)) + " не найден после установки Java 21");
}

}  // namespace vexo::launch
