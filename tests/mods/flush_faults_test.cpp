// A flush that fails: the command fails with the system's text and records nothing for a file
// that may not be on the disk. The failures come from a preloaded fsync (tests/shims/
// fsync_fails.c), which the "mods_flush_faults" test run loads; elsewhere these tests are skipped.
#ifndef _WIN32
#include <dlfcn.h>
#endif
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "fakes/endpoints_override.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/fake_modrinth.hpp"
#include "fakes/temp_dir.hpp"
#include "mods/commands.hpp"
#include "mods/tracked_mods.hpp"
#include "util/deferred_flush.hpp"

namespace vexo::mods {
namespace {

namespace fs = std::filesystem;
using fakes::FakeModrinth;

class FlushFaults : public testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    if (dlsym(RTLD_DEFAULT, "vexo_fsync_shim")) {
      endpoints.edit([&](core::Endpoints& t) { t.modrinthApi = modrinth.api_base(); });
      return;
    }
#endif
    if (std::getenv("VEXO_EXPECT_FSYNC_SHIM")) FAIL() << "the fsync shim is not loaded";
    GTEST_SKIP() << "needs the fsync shim preloaded (the mods_flush_faults test run)";
  }
  void TearDown() override { unsetenv("VEXO_FSYNC_ERRNO"); }
  static void fail_fsync_with(int error) { setenv("VEXO_FSYNC_ERRNO", std::to_string(error).c_str(), 1); }

  fakes::TempDataHome home;
  fakes::FakeHttpServer server;
  FakeModrinth modrinth{server};
  fakes::EndpointsOverride endpoints;
};

TEST_F(FlushFaults, AModrinthInstallWhoseJarCannotBeFlushedFailsAndRecordsNothing) {
  modrinth.add_project("P", "p", "P");
  json file = modrinth.serve_file({"p.jar", "bytes of p"});
  modrinth.set_versions("P", json::array({FakeModrinth::version("ver-p", "1.0", "release", json::array({"1.21.4"}),
                                                                json::array({file}), json::array())}));
  fail_fsync_with(EIO);
  auto installed = modrinth_install("default-1214", "P");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "Запись файла: Input/output error (os error 5)");
  EXPECT_TRUE(load_tracked_mods(home.data_dir(), "default-1214").empty());
  EXPECT_FALSE(fs::exists(home.data_dir() / "builds" / "default-1214" / "modrinth_meta.json"));

  unsetenv("VEXO_FSYNC_ERRNO");
  auto again = modrinth_install("default-1214", "P");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(load_tracked_mods(home.data_dir(), "default-1214").size(), 1u);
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
    EXPECT_EQ(ran.error(), error == EIO ? "Input/output error (os error 5)" : "No space left on device (os error 28)");
    unsetenv("VEXO_FSYNC_ERRNO");
    EXPECT_TRUE(flush.run()) << "a run reports what failed since the one before";
  }
}

}  // namespace
}  // namespace vexo::mods
