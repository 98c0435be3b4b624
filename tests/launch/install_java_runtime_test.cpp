#include "launch/java_runtime.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "fakes/fake_game_services.hpp"
#include "fakes/recording_app.hpp"
#include "launch/install_test_support.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/zip_builder.hpp"

namespace vexo::launch {
namespace {

using namespace std::chrono_literals;
using fakes::Reply;
using namespace install_test;
using fakes::ZipBuilder;

const std::vector<json> kDownloadSteps{step("Загрузка Java 21 Runtime...", 14), step("Распаковка Java 21...", 20)};

TEST(FindJava, Layouts) {
  struct Case {
    const char* label;
    std::vector<std::string> files;  // under the runtime folder
    std::optional<std::string> found;
  } cases[] = {
      {"nothing", {}, std::nullopt},
      {"empty runtime folder", {"."}, std::nullopt},
      {"one folder with javaw", {"jdk/bin/javaw.exe", "jdk/bin/java.exe"}, "jdk/bin/javaw.exe"},
      {"only java.exe", {"jdk/bin/java.exe"}, "jdk/bin/java.exe"},
      {"javaw at the top", {"bin/javaw.exe"}, "bin/javaw.exe"},
      {"no java.exe fallback at the top", {"bin/java.exe"}, std::nullopt},
      {"a folder counts as existing", {"jdk/bin/javaw.exe/"}, "jdk/bin/javaw.exe"},
      {"leftover archive only", {"temurin21.zip"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fakes::TempDir game;
    auto runtime = runtime_dir(game.path());
    for (const auto& f : c.files) {
      if (f == ".") std::filesystem::create_directories(runtime);
      else if (f.ends_with('/')) std::filesystem::create_directories(runtime / f);
      else write(runtime / f);
    }
    auto java = find_java(game.path());
    ASSERT_EQ(java.has_value(), c.found.has_value());
    if (java) EXPECT_EQ(*java, runtime / *c.found);
  }
}

TEST(FindJava, TheFolderListedFirstWins) {
  fakes::TempDir game;
  auto runtime = runtime_dir(game.path());
  write(runtime / "one" / "bin" / "javaw.exe");
  write(runtime / "two" / "bin" / "javaw.exe");
  write(runtime / "bin" / "javaw.exe");
  auto first = std::filesystem::directory_iterator(runtime)->path();
  EXPECT_EQ(find_java(game.path()), first / "bin" / "javaw.exe");
}

TEST(EnsureJavaRuntime, PresentRuntimeSendsNothing) {
  fakes::FakeGameInstall fake;
  fakes::TempDir game;
  write(runtime_dir(game.path()) / "jdk" / "bin" / "javaw.exe");
  fakes::RecordingApp app;
  auto java = ensure_java_runtime(game.path(), app, client());
  ASSERT_TRUE(java) << java.error();
  EXPECT_EQ(*java, runtime_dir(game.path()) / "jdk" / "bin" / "javaw.exe");
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(fake.services.server().total_requests(), 0u);
}

TEST(EnsureJavaRuntime, DownloadsUnpacksAndKeepsProgramsRunnable) {
  fakes::FakeGameInstall fake;
  fakes::TempDir game;
  write(runtime_dir(game.path()) / "temurin21.zip", "a leftover from a failed attempt");
  fakes::RecordingApp app;
  auto java = ensure_java_runtime(game.path(), app, client());
  ASSERT_TRUE(java) << java.error();
  auto folder = runtime_dir(game.path()) / fakes::kRuntimeFolder;
  EXPECT_EQ(*java, folder / "bin" / "javaw.exe");
  EXPECT_EQ(progress(app), kDownloadSteps);
  EXPECT_FALSE(std::filesystem::exists(runtime_dir(game.path()) / "temurin21.zip"));
  EXPECT_EQ(fakes::read_file((folder / "release").string()), "JAVA_VERSION=\"21.0.5\"\n");
  struct stat st {};
  ASSERT_EQ(::stat((folder / "bin" / "java.exe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  auto requests = fake.services.server().requests();
  ASSERT_EQ(requests.size(), 2u);  // the API, then its redirect
  EXPECT_EQ(requests[0].path, fakes::kRuntimePath);
  EXPECT_EQ(requests[0].header("User-Agent"), "t");
}

TEST(EnsureJavaRuntime, UnsafeEntriesAreNotWritten) {
  fakes::FakeGameInstall fake;
  fakes::TempDir root;
  auto game = root / "game";
  fake.services.replace(fakes::kRuntimeArchivePath,
                        Reply::bytes(ZipBuilder()
                                         .add("../../escaped.txt", "up")
                                         .add("jdk/../../../climb.txt", "climb")
                                         .add("/abs.txt", "abs")
                                         .add("C:/drive.txt", "drive")
                                         .add("c:relative.txt", "drive")
                                         .add("jdk/./bin/../bin/javaw.exe", "ok", fakes::ZipMethod::Stored, 0100755)
                                         .bytes()));
  fakes::RecordingApp app;
  auto java = ensure_java_runtime(game, app, client());
  ASSERT_TRUE(java) << java.error();
  EXPECT_EQ(java->lexically_normal(), (runtime_dir(game) / "jdk" / "bin" / "javaw.exe").lexically_normal());
  std::set<std::string> written;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root.path()))
    if (e.is_regular_file()) written.insert(std::filesystem::relative(e.path(), root.path()).string());
  EXPECT_EQ(written, std::set<std::string>{"game/runtime/java-21/jdk/bin/javaw.exe"});
}

TEST(EnsureJavaRuntime, FailureTexts) {
  struct Case {
    const char* label;
    std::optional<Reply> api;      // what the API answers (none: the server is gone)
    std::optional<Reply> archive;  // what the redirect target answers
    std::string prefix;
  } cases[] = {
      {"status", Reply::status_only(503), std::nullopt,
       "Java 21 HTTP: HTTP status server error (503 Service Unavailable) for url ("},
      {"final status after the redirect", std::nullopt, Reply::status_only(404),
       "Java 21 HTTP: HTTP status client error (404 Not Found) for url ("},
      {"body cut", std::nullopt, Reply{.status = 200, .body = std::string(50000, 'z'), .cut_mid_body = true},
       "error reading a body from connection for url ("},
      {"not a zip", std::nullopt, Reply::bytes("not a zip at all"), ""},
      {"no program inside", std::nullopt, Reply::bytes(ZipBuilder().add("jdk/release", "x").bytes()),
       "javaw.exe не найден после установки Java 21"},
      {"unreadable entry", std::nullopt, Reply::bytes(ZipBuilder().add_encrypted("jdk/bin/javaw.exe", "x").bytes()), ""},
      // A redirect that cannot be followed is a request that got no answer.
      {"redirect to a file", Reply{.status = 302, .body = "", .headers = {{"Location", "file:///etc/hostname"}}},
       std::nullopt, "Ошибка загрузки Java 21: error sending request for url ("},
      {"redirect to a dead host", Reply{.status = 302, .body = "", .headers = {{"Location", "http://127.0.0.1:1/jre.zip"}}},
       std::nullopt, "Ошибка загрузки Java 21: error sending request for url ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fakes::FakeGameInstall fake;
    if (c.api) fake.services.replace(fakes::kRuntimePath, *c.api);
    if (c.archive) fake.services.replace(fakes::kRuntimeArchivePath, *c.archive);
    fakes::TempDir game;
    fakes::RecordingApp app;
    auto java = ensure_java_runtime(game.path(), app, client());
    ASSERT_FALSE(java);
    EXPECT_FALSE(java.error().empty());
    EXPECT_TRUE(java.error().starts_with(c.prefix)) << java.error();
    EXPECT_FALSE(java.error().starts_with("Java 21 HTTP") && c.prefix.empty()) << java.error();
  }
}

TEST(EnsureJavaRuntime, UnreachableServiceAndUncreatableFolder) {
  fakes::EndpointsOverride endpoints;
  std::string dead;
  {
    fakes::FakeHttpServer gone;
    dead = gone.base();
  }
  endpoints.edit([&](core::Endpoints& t) { t.adoptium = dead; });
  fakes::TempDir game;
  fakes::RecordingApp app;
  auto java = ensure_java_runtime(game.path(), app, client());
  ASSERT_FALSE(java);
  EXPECT_TRUE(java.error().starts_with("Ошибка загрузки Java 21: error sending request for url (" + dead + "/v3/"))
      << java.error();
  EXPECT_EQ(progress(app), std::vector<json>{kDownloadSteps[0]});

  // The archive cannot be written: a folder holds its name.
  fakes::FakeGameInstall fake;
  fakes::TempDir third;
  std::filesystem::create_directories(runtime_dir(third.path()) / "temurin21.zip");
  auto unwritable = ensure_java_runtime(third.path(), app, client());
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error(), "Is a directory (os error 21)");

  fakes::TempDir other;
  write(other / "runtime", "a file where the folder should be");
  auto blocked = ensure_java_runtime(other.path(), app, client());
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace vexo::launch
