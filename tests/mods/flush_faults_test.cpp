// A disk whose flush fails (a write error reported late): the import and the installation fail
// with the system's text instead of telling the player the files are in, and nothing is recorded
// for a file that did not reach the disk. The failures come from a preloaded fsync
// (tests/shims/fsync_fails.c), which the "mods_flush_faults" test run loads; elsewhere these
// tests are skipped.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "fakes/endpoints_override.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/fake_modrinth.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/zip_builder.hpp"
#include "mods/commands.hpp"
#include "mods/mrpack_import.hpp"
#include "mods/tracked_mods.hpp"
#include "os/error_text.hpp"
#include "util/deferred_flush.hpp"
#include "util/digest.hpp"

namespace vexo::mods {
namespace {

namespace fs = std::filesystem;

class FlushFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!dlsym(RTLD_DEFAULT, "vexo_fsync_shim")) {
      if (std::getenv("VEXO_EXPECT_FSYNC_SHIM")) FAIL() << "the fsync shim is not loaded";
      GTEST_SKIP() << "needs the fsync shim preloaded (the mods_flush_faults test run)";
    }
    endpoints.edit([&](core::Endpoints& t) { t.modrinthApi = modrinth.api_base(); });
  }
  void TearDown() override { unsetenv("VEXO_FSYNC_ERRNO"); }
  static void fail_fsync_with(int error) { setenv("VEXO_FSYNC_ERRNO", std::to_string(error).c_str(), 1); }

  fs::path game() const { return home.data_dir(); }
  fs::path pack() const { return packs.path() / "pack.mrpack"; }

  fakes::TempDataHome home;
  fakes::TempDir packs;
  fakes::FakeHttpServer server;
  fakes::FakeModrinth modrinth{server};
  fakes::EndpointsOverride endpoints;
};

TEST_F(FlushFaults, APackImportWhoseFilesDoNotReachTheDiskFails) {
  server.on("GET", "/cdn/a.jar", fakes::Reply::bytes("jar a"));
  const json download = {{"path", "mods/a.jar"},
                         {"hashes", {{"sha1", sha1_hex("jar a")}}},
                         {"downloads", json::array({modrinth.file_url("a.jar")})}};
  struct Case {
    const char* what;
    json files;
    const char* override_entry;  // null: none
    bool imported_before;        // the same pack went in while the disk flushed
  } cases[] = {
      {"a downloaded file", json::array({download}), nullptr, true},
      {"an override file", json::array(), "overrides/config/new/options.txt", true},
      // Nothing but a new folder: only the folder's flush can fail.
      {"a folder made for the overrides", json::array(), "overrides/config/empty/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::ZipBuilder zip;
    zip.add("modrinth.index.json", dump_compact(json{{"formatVersion", 1}, {"files", c.files}}));
    if (c.override_entry) zip.add(c.override_entry, std::string_view(c.override_entry).ends_with("/") ? "" : "from the pack");
    ASSERT_TRUE(zip.write_to(pack().string()));
    if (c.imported_before) ASSERT_TRUE(import_mrpack(game(), "default-263", pack()));
    fail_fsync_with(EIO);
    auto imported = import_mrpack(game(), "default-263", pack());
    unsetenv("VEXO_FSYNC_ERRNO");
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error(), os::os_error_text(EIO));
    fs::remove_all(game() / "builds");
  }
}

TEST_F(FlushFaults, AnInstallWhoseJarDoesNotReachTheDiskRecordsNothing) {
  modrinth.add_project("P", "p", "P");
  json file = modrinth.serve_file({"p-1.0.jar", "bytes of p"});
  modrinth.set_versions("P", json::array({fakes::FakeModrinth::version("v1", "1.0", "release", json::array({"1.21.4"}),
                                                                       json::array({file}))}));
  fail_fsync_with(EIO);
  auto installed = modrinth_install("default-1214", "P");
  unsetenv("VEXO_FSYNC_ERRNO");
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().find(os::os_error_text(EIO)), std::string::npos) << installed.error();
  EXPECT_TRUE(load_tracked_mods(game(), "default-1214").empty());
  // With a disk that flushes, the same install goes in and is recorded.
  ASSERT_TRUE(modrinth_install("default-1214", "P"));
  EXPECT_TRUE(load_tracked_mods(game(), "default-1214").contains("p-1.0.jar"));
}

// The deferred flush of many files answers the first failure in the system's words.
TEST_F(FlushFaults, ADeferredFlushAnswersItsFirstFailure) {
  fakes::TempDir dir;
  for (int error : {EIO, ENOSPC}) {
    SCOPED_TRACE(error);
    DeferredFlush flush;
    fail_fsync_with(error);  // before the workers can take any file
    for (int i = 0; i < 20; ++i) {
      const auto path = dir / ("f" + std::to_string(i));
      std::ofstream(path) << i;
      flush.add(path);
    }
    auto ran = flush.run();
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error(), os::os_error_text(error));
    unsetenv("VEXO_FSYNC_ERRNO");
    EXPECT_TRUE(flush.run()) << "a run reports what failed since the one before";
  }
}

}  // namespace
}  // namespace vexo::mods
