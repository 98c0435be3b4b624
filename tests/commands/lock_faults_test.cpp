// The short commands that save the settings or the build list when the folder lock fails: a file
// system without locks saves all the same; a lock held elsewhere, or another failure, gives one
// text for every command. The failures come from a preloaded flock (tests/shims/flock_fails.c),
// which the "commands_lock_faults" test run loads; elsewhere these tests are skipped.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <future>

#include "commands/dispatcher.hpp"
#include "core/folders.hpp"
#include "fakes/recording_app.hpp"
#include "fakes/temp_dir.hpp"
#include "util/json.hpp"

namespace vexo::commands {
namespace {

namespace fs = std::filesystem;

class LockFaults : public testing::Test {
 protected:
  void SetUp() override {
    if (dlsym(RTLD_DEFAULT, "vexo_flock_shim")) return;
    if (std::getenv("VEXO_EXPECT_FLOCK_SHIM")) FAIL() << "the flock shim is not loaded";
    GTEST_SKIP() << "needs the flock shim preloaded (the commands_lock_faults test run)";
  }
  void TearDown() override { unsetenv("VEXO_FLOCK_ERRNO"); }

  // Every flock fails with `error` from now on.
  static void fail_flock_with(int error) { setenv("VEXO_FLOCK_ERRNO", std::to_string(error).c_str(), 1); }

  // Short commands answer on this thread, the long ones from a worker; either way the answer is
  // awaited without a time limit.
  Result<json> call(std::string_view name, json args = json::object()) {
    std::promise<Result<json>> answer;
    auto future = answer.get_future();
    EXPECT_TRUE(dispatcher_.handle(name, std::move(args), [&](Result<json> r) { answer.set_value(std::move(r)); }));
    return future.get();
  }

  json settings_file() const {
    std::ifstream in(home_.data_dir() / "launcher_settings.json", std::ios::binary);
    return json::parse(in, nullptr, false);
  }
  json builds_file() const {
    std::ifstream in(home_.data_dir() / "builds.json", std::ios::binary);
    return json::parse(in, nullptr, false);
  }

  fakes::TempDataHome home_;
  fakes::RecordingApp app_;
  WorkerPool pool_;
  CommandDispatcher dispatcher_{app_, pool_};
};

bool lists_build(const json& builds, const std::string& id) {
  if (!builds.is_array()) return false;
  for (const auto& b : builds)
    if (b.value("id", "") == id) return true;
  return false;
}

TEST_F(LockFaults, AFileSystemWithoutLocksStillSaves) {
  for (int error : {ENOLCK, ENOSYS, EOPNOTSUPP, EINVAL}) {
    SCOPED_TRACE("flock fails with " + std::to_string(error));
    fail_flock_with(error);
    const std::string nickname = "n" + std::to_string(error);
    auto updated = call("update_settings", {{"settings", {{"nickname", nickname}, {"globalsLogin", "p"}}}});
    ASSERT_TRUE(updated) << updated.error();
    EXPECT_EQ(settings_file()["nickname"], nickname);

    auto made = call("create_build", {{"name", nickname}, {"edition", "26.3"}});
    ASSERT_TRUE(made) << made.error();
    const std::string id = (*made)["id"];
    EXPECT_TRUE(lists_build(builds_file(), id));
    EXPECT_EQ(settings_file()["activeBuildId"], id);
    auto deleted = call("delete_build", {{"buildId", id}});
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_FALSE(lists_build(builds_file(), id));

    // Signed out of the account service, so the command answers without a request.
    auto incognito = call("set_incognito_remote", {{"enabled", true}});
    ASSERT_TRUE(incognito) << incognito.error();
    EXPECT_EQ(settings_file()["incognito"], true);
    auto logged_out = call("logout_vexorellium");
    ASSERT_TRUE(logged_out) << logged_out.error();
    EXPECT_TRUE(settings_file()["globalsLogin"].is_null());
    ASSERT_TRUE(call("update_settings", {{"settings", {{"incognito", false}}}}));
  }
}

// A busy lock (held by another process for the whole wait) and a failing one: every command that
// saves the settings answers the same text and saves nothing.
TEST_F(LockFaults, EveryShortCommandGivesTheSameTextAndSavesNothing) {
  ASSERT_TRUE(call("update_settings", {{"settings", {{"nickname", "before"}}}}));
  const std::string data = core::path_text(home_.data_dir());
  const struct {
    int error;
    std::string text;
  } rows[] = {
      {EWOULDBLOCK, "write settings: Папка занята другим процессом лаунчера: " + data},
      {EBADF, "write settings: Не удалось заблокировать папку " + data + ": Bad file descriptor (os error 9)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    fail_flock_with(row.error);
    const std::pair<std::string, json> commands[] = {
        {"update_settings", {{"settings", {{"nickname", "after"}}}}},
        {"logout_vexorellium", json::object()},
        {"set_incognito_remote", {{"enabled", true}}},
        {"create_build", {{"name", "b"}, {"edition", "26.3"}}},
        {"delete_build", {{"buildId", "default-263"}}},
    };
    for (const auto& [name, args] : commands) {
      auto answer = call(name, args);
      ASSERT_FALSE(answer) << name;
      EXPECT_EQ(answer.error(), row.text) << name;
    }
    EXPECT_EQ(settings_file()["nickname"], "before");
    EXPECT_EQ(settings_file().value("incognito", false), false);
  }
}

}  // namespace
}  // namespace vexo::commands
