// The folder lock shared by launcher processes: exclusive across processes and threads, free to
// take again on a thread that holds it, bounded in its wait, and read-modify-writes of the build
// list and the settings that hold it lose nothing when two processes run them at once.
#include "core/folder_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cwctype>
#include <set>
#include <thread>

#include "core/builds.hpp"
#include "core/commands.hpp"
#include "core/folders.hpp"
#include "core/settings.hpp"
#include "fakes/error_text.hpp"
#include "fakes/at_once.hpp"
#include "fakes/recording_app.hpp"
#include "fakes/temp_dir.hpp"
#include "test_files.hpp"
#include "util/utf8_path.hpp"

namespace vexo::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Holds the folder's lock until the parent's word, then a little longer.
int hold_folder_lock(const std::vector<std::string>& args) {
  auto held = lock_folder(path_from_utf8(args.at(0)), 10s);
  if (!held) return 1;
  fakes::tell_parent();
  fakes::wait_for_parent();
  std::this_thread::sleep_for(300ms);
  return 0;
}
const fakes::ProcessBodyName holder("hold-folder-lock", hold_folder_lock);

TEST(FolderLock, ExcludesAnotherProcessForTheWaitAndNoLonger) {
  fakes::TempDir root;
  const fs::path folder = root / "game";
  fakes::OtherProcess other("hold-folder-lock", {path_to_utf8(folder)});
  other.release();
  ASSERT_TRUE(other.wait_for_word()) << "the other process took the lock";

  const auto start = std::chrono::steady_clock::now();
  auto busy = lock_folder(folder, 150ms);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), "Папка занята другим процессом лаунчера: " + path_text(folder));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);

  // A wait longer than the holder's hold ends with the lock.
  other.release();
  auto taken = lock_folder(folder, 10s);
  EXPECT_TRUE(taken) << taken.error();
  EXPECT_EQ(other.wait(), 0);
  EXPECT_TRUE(fs::is_regular_file(lock_file_path(folder)));
}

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

// Paths that name `folder` in other words: through "." and "..", and where the system allows it
// in other capitals (Windows) or through a link (Linux).
std::vector<fs::path> other_spellings(const fs::path& folder) {
  fs::create_directories(folder.parent_path() / "sibling");
  std::vector<fs::path> out{folder / ".", folder.parent_path() / "sibling" / ".." / folder.filename()};
#ifdef _WIN32
  std::wstring upper = folder.native();
  for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  out.emplace_back(upper);
#else
  const fs::path link = folder.parent_path() / (folder.filename().string() + "-link");
  fs::create_directory_symlink(folder, link);
  out.push_back(link);
#endif
  return out;
}

TEST(FolderLock, EverySpellingOfAFolderIsOneLock) {
  fakes::TempDir root;
  const fs::path folder = root / "game";
  fs::create_directories(folder);
  for (const auto& spelling : other_spellings(folder)) {
    auto outer = lock_folder(folder, 1s);
    ASSERT_TRUE(outer) << outer.error();
    // Held by this thread already: no wait at all.
    auto inner = lock_folder(spelling, 0ms);
    EXPECT_TRUE(inner) << path_text(spelling) << ": " << inner.error();
  }
}

// Two folders are two locks, also when one thread holds both: the second is really taken, not
// counted as the first taken again.
TEST(FolderLock, ADifferentFolderIsADifferentLock) {
  fakes::TempDir root;
  auto first = lock_folder(root / "first", 1s);
  ASSERT_TRUE(first) << first.error();
  auto second = lock_folder(root / "second", 1s);
  ASSERT_TRUE(second) << second.error();
  std::optional<std::string> other_thread;
  std::thread([&] {
    auto taken = lock_folder(root / "second", 0ms);
    other_thread = taken ? "taken" : taken.error();
  }).join();
  EXPECT_EQ(other_thread, "Папка занята другим процессом лаунчера: " + path_text(root / "second"));
}

// The settings lock (the data folder's) is taken first, then the game folder's: the same folder
// under another spelling must not wait for itself.
TEST(FolderLock, AGameFolderNamingTheDataFolderOtherwiseIsTheSameLock) {
  fakes::TempDataHome home;
  fakes::RecordingApp app;
  ASSERT_TRUE(save_settings(default_settings()));
  for (const auto& spelling : other_spellings(home.data_dir())) {
    auto settings = load_settings();
    settings.gameDir = path_text(spelling);
    ASSERT_TRUE(save_settings(settings));
    auto made = create_build(app, "b", "26.3");
    ASSERT_TRUE(made) << path_text(spelling) << ": " << made.error();
    EXPECT_TRUE(delete_build(app, (*made)["id"].get<std::string>())) << path_text(spelling);
  }
}

TEST(FolderLock, AFolderThatCannotBeMadeOrLocked) {
  fakes::TempDir root;
  testing_files::write(root / "file", "x");
  auto blocked = lock_folder(root / "file" / "game", 1s);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Не удалось заблокировать папку " + path_text(root / "file" / "game") +
                                 ": " + fakes::system_text("Not a directory (os error 20)", 267));
  // The lock file's name is taken by a folder.
  fs::create_directories(lock_file_path(root / "game"));
  auto refused = lock_folder(root / "game", 1s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Не удалось заблокировать папку " + path_text(root / "game") + ": " + fakes::system_text("Is a directory (os error 21)", 5));
}

constexpr int kEach = 50;

// Runs `step` again while it only found the lock busy: the other process may hold it through many
// steps in a row on a loaded machine, and losing nothing is what these tests check, not the wait.
template <class Step>
bool done_once_free(const Step& step) {
  for (;;) {
    auto result = step();
    if (result) return true;
    if (result.error().find("Папка занята другим процессом лаунчера: ") == std::string::npos) return false;
  }
}

int create_builds(const std::vector<std::string>& args) {
  fakes::RecordingApp app;
  for (int i = 0; i < kEach; ++i)
    if (!done_once_free([&] { return create_build(app, "p" + args.at(0) + "-" + std::to_string(i), "26.3"); }))
      return 1;
  return 0;
}
const fakes::ProcessBodyName build_creator("create-builds", create_builds);

// Ids are Unix seconds, so builds made within one second differ only by the suffix chosen from
// the list as last saved: each process must read the list the other wrote.
TEST(FolderLock, TwoProcessesCreatingBuildsLoseNone) {
  fakes::TempDataHome home;
  auto codes = fakes::run_at_once("create-builds", 2);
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

// One process flips switches, the other signs out and in: each edit touches other keys.
int edit_settings(const std::vector<std::string>& args) {
  const bool first = args.at(0) == "0";
  for (int i = 0; i < 40; ++i) {
    const bool saved = done_once_free([&] {
      return modify_settings([&](LauncherSettings& s) {
        if (first) s.ramMb += 1;
        else s.nickname += "x";
      });
    });
    if (!saved) return 1;
  }
  return 0;
}
const fakes::ProcessBodyName settings_editor("edit-settings", edit_settings);

TEST(FolderLock, TwoProcessesEditingTheSettingsLoseNoEdit) {
  fakes::TempDataHome home;
  ASSERT_TRUE(save_settings(default_settings()));
  auto codes = fakes::run_at_once("edit-settings", 2);
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  const auto settings = load_settings();
  EXPECT_EQ(settings.ramMb, 4096u + 40);
  EXPECT_EQ(settings.nickname, "VexoPlayer" + std::string(40, 'x'));
}

#ifndef _WIN32  // fork: Linux only
// Reads take no lock: while another process holds the game folder's lock, the list is the stored
// one, also when that process writes it during the read (never the defaults in its place).
TEST(FolderLock, ReadsWhileAnotherProcessHoldsTheLockAnswerTheStoredList) {
  fakes::TempDataHome home;
  const fs::path game = home.data_dir();
  BuildProfile mine{"custom-5", "Mine", "26.3", false, 5};
  std::vector<BuildProfile> stored = default_builds();
  stored.insert(stored.begin(), mine);
  LauncherSettings settings = load_settings();
  settings.nickname = "Stored";
  ASSERT_TRUE(save_settings(settings));
  const auto ids = [](const std::vector<BuildProfile>& list) {
    std::vector<std::string> out;
    for (const auto& b : list) out.push_back(b.id);
    return out;
  };
  for (const bool written_meanwhile : {false, true}) {
    SCOPED_TRACE(written_meanwhile ? "the holder writes the list during the read" : "the list is there");
    if (written_meanwhile) fs::remove(game / "builds.json");
    else ASSERT_TRUE(save_builds(game, stored));
    int to_parent[2], to_child[2];
    ASSERT_EQ(::pipe(to_parent), 0);
    ASSERT_EQ(::pipe(to_child), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
      auto held = lock_folder(game, 1s);
      char byte = held ? 'y' : 'n';
      (void)!::write(to_parent[1], &byte, 1);
      // 'w': write the list under the lock; 'd': done.
      while (::read(to_child[0], &byte, 1) == 1 && byte != 'd')
        if (byte == 'w') (void)save_builds(game, stored);
      ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(to_parent[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    std::vector<BuildProfile> listed;
    std::thread reader([&] { listed = load_builds(game); });
    if (written_meanwhile) {
      std::this_thread::sleep_for(200ms);  // the reader is most likely waiting for the lock by now
      (void)!::write(to_child[1], "w", 1);
    }
    reader.join();
    EXPECT_EQ(ids(listed), ids(stored));
    EXPECT_EQ(load_settings().nickname, "Stored");
    (void)!::write(to_child[1], "d", 1);
    int status = 0;
    ::waitpid(holder, &status, 0);
    for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) ::close(fd);
  }
}
#endif

}  // namespace
}  // namespace vexo::core
