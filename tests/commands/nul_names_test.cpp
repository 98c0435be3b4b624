// A NUL byte in a name or relative path: the system would cut the path there and reach another
// file, so every check that admits a name into a path refuses it; the mod commands answer as for
// a name that names no file, and a build id holding one lists as a folder the system refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>

#include "commands/dispatcher.hpp"
#include "core/folders.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/recording_app.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/zip_builder.hpp"
#include "launch/client_mods.hpp"
#include "launch/libraries.hpp"
#include "launch/version_install.hpp"
#include "mods/modrinth_install.hpp"
#include "mods/mrpack_import.hpp"
#include "util/archive.hpp"
#include "os/error_text.hpp"
#include "util/names.hpp"

namespace vexo::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(NulNames, EveryCheckThatAdmitsANameRefusesOneHoldingNul) {
  const fs::path game = "/games/vx";
  struct Case {
    const char* check;
    std::function<bool(const std::string&)> admits;
    std::string good;  // admitted; the same text with a NUL inside is not
    std::string with_nul;
  };
  const Case cases[] = {
      {"mod file name", core::is_plain_folder_name, "other.jar", "other.jar\0.x"s},
      {"client-mod manifest name", launch::is_plain_file_name, "a.jar", "a.jar\0x"s},
      {"Modrinth file name", [](const std::string& n) { return mods::is_usable_jar_file(json{{"filename", n}}); },
       "sodium.jar", "sodium\0x.jar"s},
      {"library path", relative_path_is_safe, "org/x/1/x-1.jar", "org/x/1/x-1.jar\0.txt"s},
      {"asset index id", [](const std::string& id) { return launch::asset_index_of(json{{"assetIndex", {{"id", id}}}}, "1.21.11") == id; },
       "19", "19\0x"s},
      {"pack path", mods::is_safe_pack_path, "mods/a.jar", "mods/a.jar\0.txt"s},
      {"build id", [](const std::string& id) { return !core::names_unreachable_build(id); }, "custom-1", "custom-1\0x"s},
      {"archive entry", relative_path_is_safe, "jdk/bin/java", "jdk/bin/java\0x"s},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.admits(c.good)) << c.check;
    EXPECT_FALSE(c.admits(c.with_nul)) << c.check;
  }
}

// The commands as the window calls them, over a data folder of the test's own.
class NulNameCommands : public ::testing::Test {
 protected:
  Result<json> call(std::string_view name, json args) {
    std::optional<Result<json>> answer;
    dispatcher.handle(name, std::move(args), [&](Result<json> r) { answer = std::move(r); });
    return answer.value();
  }
  fakes::TempDataHome home;
  fakes::RecordingApp app;
  WorkerPool pool;
  CommandDispatcher dispatcher{app, pool};
};

TEST_F(NulNameCommands, ModCommandsTreatANulNameAsNoFile) {
  const fs::path mods = home.data_dir() / "builds" / "b" / "mods";
  fs::create_directories(mods / "victim");
  std::ofstream(mods / "other.jar") << "jar";

  EXPECT_EQ(call("remove_mod", {{"buildId", "b"}, {"filename", "other.jar\0.x"s}}), json(nullptr));
  EXPECT_TRUE(fs::exists(mods / "other.jar"));
  EXPECT_EQ(call("toggle_mod", {{"buildId", "b"}, {"filename", "victim\0.jar"s}}), fail("Файл мода не найден"));
  EXPECT_EQ(call("toggle_mod", {{"buildId", "b"}, {"filename", "other.jar\0"s}}), fail("Файл мода не найден"));
  EXPECT_TRUE(fs::exists(mods / "other.jar"));
}

// "a\0b" names builds/"a\0b", a build whose folder cannot exist: neither the primary build (the
// game folder) nor the build "a" that the system would reach by cutting the path at the NUL.
TEST_F(NulNameCommands, ABuildIdHoldingNulNamesNoBuild) {
  const fs::path game = home.data_dir();
  const std::vector<fs::path> mods = {game / "mods", game / "builds" / "a" / "mods"};
  const std::string meta = R"({"x.jar":{"project_id":"P","slug":"x","title":"X","version_id":"v","version_number":"1","filename":"x.jar"}})";
  for (const auto& folder : mods) {
    fs::create_directories(folder);
    std::ofstream(folder / "x.jar") << "jar";
    std::ofstream(folder.parent_path() / "modrinth_meta.json") << meta;
  }
  const std::string id = "a\0b"s;
  for (const std::string& buildId : {id, "a\0"s, "\0"s, "default-12111\0"s}) {
    SCOPED_TRACE(::testing::PrintToString(buildId));
    EXPECT_EQ(call("get_build_mods", {{"buildId", buildId}}), fail(os::os_error_text(os::kInvalidName)));
    EXPECT_EQ(call("remove_mod", {{"buildId", buildId}, {"filename", "x.jar"}}), json(nullptr));
    EXPECT_EQ(call("toggle_mod", {{"buildId", buildId}, {"filename", "x.jar"}}), fail("Файл мода не найден"));
    for (const auto& folder : mods) {
      EXPECT_TRUE(fs::exists(folder / "x.jar")) << folder;
      EXPECT_EQ(fakes::read_file((folder.parent_path() / "modrinth_meta.json").string()), meta) << folder;
    }
  }
  // A pack imported into it fails as the listing does and writes nothing anywhere.
  fakes::TempDir packs;
  const fs::path pack = packs / "p.mrpack";
  ASSERT_TRUE(fakes::ZipBuilder()
                  .add("modrinth.index.json", R"({"formatVersion":1,"files":[]})")
                  .add("overrides/options.txt", "from the pack")
                  .add("overrides/mods/x.jar", "from the pack")
                  .write_to(pack.string()));
  // A long command: it answers from the worker pool.
  std::promise<Result<json>> imported;
  auto answer = imported.get_future();
  dispatcher.handle("modrinth_import_mrpack", {{"buildId", id}, {"path", pack.string()}},
                    [&](Result<json> r) { imported.set_value(std::move(r)); });
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(answer.get(), fail(os::os_error_text(os::kInvalidName)));
  EXPECT_FALSE(fs::exists(game / "options.txt"));
  EXPECT_FALSE(fs::exists(game / "builds" / "a" / "options.txt"));
  for (const auto& folder : mods) EXPECT_EQ(fakes::read_file((folder / "x.jar").string()), "jar") << folder;

  // Nothing was made for it: the builds folder holds only the build "a".
  std::vector<fs::path> builds;
  for (const auto& entry : fs::directory_iterator(game / "builds")) builds.push_back(entry.path().filename());
  EXPECT_EQ(builds, std::vector<fs::path>{"a"});

  // delete_build of such an id removes no folder either.
  auto remaining = call("delete_build", {{"buildId", id}});
  ASSERT_TRUE(remaining) << remaining.error();
  for (const auto& folder : mods) EXPECT_TRUE(fs::exists(folder / "x.jar")) << folder;
}

}  // namespace
}  // namespace vexo::commands
