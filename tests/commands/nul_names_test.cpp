// A NUL byte in a name or relative path: the system would cut the path there and reach another
// file, so every check that admits a name into a path refuses it, and the mod commands answer as
// for a name that names no file.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "commands/dispatcher.hpp"
#include "core/folders.hpp"
#include "fakes/recording_app.hpp"
#include "fakes/temp_dir.hpp"
#include "launch/client_mods.hpp"
#include "launch/libraries.hpp"
#include "launch/version_install.hpp"
#include "mods/modrinth_install.hpp"
#include "mods/mrpack_import.hpp"
#include "util/archive.hpp"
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
      {"build id", [&](const std::string& id) { return core::build_dir(game, id) != game; }, "custom-1", "custom-1\0x"s},
      {"archive entry", relative_path_is_safe, "jdk/bin/java", "jdk/bin/java\0x"s},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.admits(c.good)) << c.check;
    EXPECT_FALSE(c.admits(c.with_nul)) << c.check;
  }
}

TEST(NulNames, ModCommandsTreatANulNameAsNoFile) {
  fakes::TempDataHome home;
  fakes::RecordingApp app;
  WorkerPool pool;
  CommandDispatcher dispatcher{app, pool};
  auto call = [&](std::string_view name, json args) {
    std::optional<Result<json>> answer;
    dispatcher.handle(name, std::move(args), [&](Result<json> r) { answer = std::move(r); });
    return answer.value();
  };
  const fs::path mods = home.data_dir() / "builds" / "b" / "mods";
  fs::create_directories(mods / "victim");
  std::ofstream(mods / "other.jar") << "jar";

  EXPECT_EQ(call("remove_mod", {{"buildId", "b"}, {"filename", "other.jar\0.x"s}}), json(nullptr));
  EXPECT_TRUE(fs::exists(mods / "other.jar"));
  EXPECT_EQ(call("toggle_mod", {{"buildId", "b"}, {"filename", "victim\0.jar"s}}), fail("Файл мода не найден"));
  EXPECT_EQ(call("toggle_mod", {{"buildId", "b"}, {"filename", "other.jar\0"s}}), fail("Файл мода не найден"));
  EXPECT_TRUE(fs::exists(mods / "other.jar"));
}

}  // namespace
}  // namespace vexo::commands
