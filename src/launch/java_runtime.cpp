#include "launch/java_runtime.hpp"

#include "core/endpoints.hpp"
#include "launch/progress.hpp"
#include "util/atomic_file.hpp"
#include "util/zip.hpp"

namespace vexo::launch {
namespace {

constexpr const char* kRuntimePath = "/v3/binary/latest/21/ga/windows/x64/jre/hotspot/normal/eclipse";

bool present(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

}  // namespace

std::filesystem::path runtime_dir(const std::filesystem::path& game_folder) {
  return game_folder / "runtime" / "java-21";
}

std::optional<std::filesystem::path> find_java(const std::filesystem::path& game_folder) {
  auto folder = runtime_dir(game_folder);
  if (!present(folder)) return std::nullopt;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    auto bin = it->path() / "bin";
    if (present(bin / "javaw.exe")) return bin / "javaw.exe";
    if (present(bin / "java.exe")) return bin / "java.exe";
  }
  if (present(folder / "bin" / "javaw.exe")) return folder / "bin" / "javaw.exe";
  return std::nullopt;
}

Status unpack_runtime_archive(const std::filesystem::path& archive, const std::filesystem::path& folder) {
  auto zip = ZipArchive::open_file(archive);
  if (!zip) return fail(zip.error());
  for (std::size_t i = 0; i < zip->size(); ++i) {
    const auto& entry = zip->entry(i);
    if (zip_name_escapes(entry.name)) continue;
    auto target = folder / entry.name;
    std::error_code ignored;
    if (entry.name.ends_with('/') || entry.name.ends_with('\\')) {
      std::filesystem::create_directories(target, ignored);
      continue;
    }
    std::filesystem::create_directories(target.parent_path(), ignored);
    auto content = zip->read(i);
    if (!content) return fail(content.error());
    if (auto written = write_extracted_file(target, *content, entry.permissions); !written) return written;
  }
  return {};
}

Result<std::filesystem::path> ensure_java_runtime(const std::filesystem::path& game_folder,
                                                  platform::AppHandle& app, const net::HttpClient& client) {
  if (auto java = find_java(game_folder)) return *java;
  emit_launch_progress(app, "Загрузка Java 21 Runtime...", 14);

  auto folder = runtime_dir(game_folder);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(os_error_text(ec));

  auto response = client.get(core::endpoints().adoptium + kRuntimePath);
  if (!response) return fail("Ошибка загрузки Java 21: " + response.error().text());
  if (!response->success()) return fail("Java 21 HTTP: " + response->status_error().text());
  if (response->body_error) return fail(response->body_error->text());

  auto archive = folder / "temurin21.zip";
  if (auto written = replace_file(archive, response->body); !written) return fail(written.error());
  response->body = std::string();  // the archive is on disk; do not hold it twice

  emit_launch_progress(app, "Распаковка Java 21...", 20);
  if (auto unpacked = unpack_runtime_archive(archive, folder); !unpacked) return fail(unpacked.error());
  std::filesystem::remove(archive, ec);

  if (auto java = find_java(game_folder)) return *java;
  return fail("javaw.exe не найден после установки Java 21");
}

}  // namespace vexo::launch
