// The folder lock shared by launcher processes: exclusive across processes and threads, free to
// take again on a thread that holds it, bounded in its wait, and read-modify-writes of the build
// list and the settings that hold it lose nothing when two processes run them at once.
#include "core/folder_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "core/builds.hpp"
#include "core/commands.hpp"
#include "core/folders.hpp"
#include "core/settings.hpp"
#include "fakes/at_once.hpp"
#include "fakes/recording_app.hpp"
#include "fakes/temp_dir.hpp"
#include "test_files.hpp"

namespace vexo::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifndef _WIN32  // fork: Linux only
TEST(FolderLock, ExcludesAnotherProcessForTheWaitAndNoLonger) {
  fakes::TempDir root;
  const fs::path folder = root / "game";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    auto held = lock_folder(folder, 1s);
    char byte = held ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    ::usleep(800'000);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');

  const auto start = std::chrono::steady_clock::now();
  auto busy = lock_folder(folder, 150ms);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), "Папка занята другим процессом лаунчера: " + path_text(folder));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);

  // A wait longer than the holder's hold ends with the lock.
  auto taken = lock_folder(folder, 10s);
  EXPECT_TRUE(taken) << taken.error();
  int status = 0;
  ::waitpid(holder, &status, 0);
  EXPECT_TRUE(fs::is_regular_file(lock_file_path(folder)));
}
#endif

TEST(FolderLock, AThreadTakesItAgainAndAnotherThreadWaits) {
  fakes::TempDir root;
  const fs::path folder = root / "game";
  std::optional<FolderLock> outer;
  {
    auto taken = lock_folder(folder, 1s);
    ASSERT_TRUE(taken) << taken.error();
    outer.emplace(std::move(*taken));
  }
  // Another spelling of the same folder is the same lock.
  auto inner = lock_folder(root / "game" / "." , 0ms);
  ASSERT_TRUE(inner) << inner.error();

  std::atomic<bool> other_took{false};
  std::thread other([&] {
    auto taken = lock_folder(folder, 10s);
    other_took = taken.has_value();
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(other_took) << "held by this thread";
  { auto drop = std::move(*inner); }
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(other_took) << "the outer hold still stands";
  outer.reset();
  other.join();
  EXPECT_TRUE(other_took);
}

TEST(FolderLock, AFolderThatCannotBeMadeOrLocked) {
  fakes::TempDir root;
  testing_files::write(root / "file", "x");
  auto blocked = lock_folder(root / "file" / "game", 1s);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Не удалось заблокировать папку " + path_text(root / "file" / "game") +
                                 ": Not a directory (os error 20)");
  // The lock file's name is taken by a folder.
  fs::create_directories(lock_file_path(root / "game"));
  auto refused = lock_folder(root / "game", 1s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Не удалось заблокировать папку " + path_text(root / "game") + ": Is a directory (os error 21)");
}

#ifndef _WIN32  // fork: Linux only
// Ids are Unix seconds, so builds made within one second differ only by the suffix chosen from
// the list as last saved: each process must read the list the other wrote.
TEST(FolderLock, TwoProcessesCreatingBuildsLoseNone) {
  fakes::TempDataHome home;
  constexpr int kEach = 50;
  auto codes = fakes::run_at_once(2, [](int child) {
    fakes::RecordingApp app;
    for (int i = 0; i < kEach; ++i)
      if (!create_build(app, "p" + std::to_string(child) + "-" + std::to_string(i), "26.3")) return 1;
    return 0;
  });
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));

  const auto builds = load_builds(home.data_dir());
  std::set<std::string> ids, names;
  for (const auto& b : builds) {
    if (b.isDefault) continue;
    ids.insert(b.id);
    names.insert(b.name);
    EXPECT_TRUE(fs::is_directory(build_dir(home.data_dir(), b.id) / "mods")) << b.id;
  }
  EXPECT_EQ(builds.size(), 4u + 2 * kEach);
  EXPECT_EQ(ids.size(), 2u * kEach);
  EXPECT_EQ(names.size(), 2u * kEach) << "every create is in the list";
  std::size_t folders = 0;
  for (const auto& e : fs::directory_iterator(home.data_dir() / "builds")) folders += e.is_directory();
  EXPECT_EQ(folders, 2u * kEach);
  EXPECT_TRUE(ids.contains(load_settings().activeBuildId));
}
#endif

#ifndef _WIN32  // fork: Linux only
TEST(FolderLock, TwoProcessesEditingTheSettingsLoseNoEdit) {
  fakes::TempDataHome home;
  ASSERT_TRUE(save_settings(default_settings()));
  // One process flips switches, the other signs out and in: each edit touches other keys.
  auto codes = fakes::run_at_once(2, [](int child) {
    for (int i = 0; i < 40; ++i) {
      auto saved = modify_settings([&](LauncherSettings& s) {
        if (child == 0) s.ramMb += 1;
        else s.nickname += "x";
      });
      if (!saved) return 1;
    }
    return 0;
  });
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  const auto settings = load_settings();
  EXPECT_EQ(settings.ramMb, 4096u + 40);
  EXPECT_EQ(settings.nickname, "VexoPlayer" + std::string(40, 'x'));
}
#endif

}  // namespace
}  // namespace vexo::core
