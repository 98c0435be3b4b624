#include "launch/java_runtime.hpp"

#include <algorithm>
#include <vector>

#include "core/endpoints.hpp"
#include "core/http_presets.hpp"
#include "core/folder_lock.hpp"
#include "launch/progress.hpp"
#include "net/download_sink.hpp"
#include "os/error_text.hpp"
#include "os/file_io.hpp"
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

// The archive streams to its file as it arrives: the body is never held in memory. The program
// it holds is not verified, so no hop of the request may be plain HTTP.
Status download_archive(const fs::path& archive, const net::HttpClient& client, const platform::GameTarget& target) {
  net::HttpClientOptions options = client.options();
  options.secure_redirects_only = true;
  net::HttpSession session{net::HttpClient(options)};
  // Not flushed: the archive goes once it is unpacked.
  net::DownloadSink sink(archive, {.sync = false, .create_folders = false},
                         net::Expect{.limit = core::kWholeFileBodyLimit, .success_only = true});
  auto done = sink.fetch(session, net::HttpRequest{.url = core::endpoints().adoptium + std::string(target.runtime_path)});
  if (done) return {};
  using Kind = net::DownloadFailure::Kind;
  switch (const auto& f = done.error(); f.kind) {
    case Kind::Send:
      return fail("Ошибка загрузки Java 21: " + f.text);
    case Kind::Status:
      return fail("Java 21 HTTP: " + f.text);
    default:
      return fail(f.text);  // the client's text for the body, the system's for the file
  }
}

// Each entry unpacked into the staging folder takes the place of the entry of that name in the
// runtime folder, each in one step; whatever else the runtime folder holds stays. A top-level
// "bin" goes last, so `find_java` never sees its program before the rest of the runtime.
Status move_into_place(const fs::path& staging, const fs::path& folder) {
  std::vector<fs::path> names;
  std::error_code ec;
  for (fs::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename());
  if (ec) return fail(os::os_error_text(ec));
  std::stable_partition(names.begin(), names.end(), [](const fs::path& name) { return name != "bin"; });
  for (const auto& name : names) {
    const auto target = folder / name;
    fs::remove_all(target, ec);
    if (ec) return fail(os::os_error_text(ec));
    // Another handle on a fresh .exe or .dll (a virus scanner) holds it up only for a moment.
    if (const int error = os::rename_no_replace(staging / name, target); error != 0)
      return fail(os::os_error_text(error));
  }
  fs::remove(staging, ec);
  if (ec) return fail(os::os_error_text(ec));
  return {};
}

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

  if (auto fetched = download_archive(archive, client, target); !fetched) return fail(fetched.error());

  emit_launch_progress(app, "Распаковка Java 21...", 20);
  fs::create_directories(staging, ec);
  if (ec) return fail(os::os_error_text(ec));
  if (auto unpacked = unpack_runtime_archive(archive, target.runtime_format, staging); !unpacked)
    return fail(unpacked.error());
  if (auto moved = move_into_place(staging, folder); !moved) return fail(moved.error());
  fs::remove(archive, ec);  // a failure is ignored

  if (auto java = find_java(game_folder, target)) return *java;
  return fail(std::string(platform::java_program_name(target)) + " не найден после установки Java 21");
}

}  // namespace vexo::launch
