// Replacing files through temporaries: short names, leftovers of dead processes, read-only
// targets and the mode of files that hold a secret.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "fakes/fake_http_server.hpp"
#include "fakes/temp_dir.hpp"
#include "util/atomic_file.hpp"

namespace vexo {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The id of a process that has ended (and been reaped).
long dead_pid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(TemporarySibling, HasAShortNameWhateverTheTargetsLength) {
  fakes::TempDir dir;
  const std::string longest(250, 'm');
  auto name = temporary_sibling(dir / longest).filename().string();
  EXPECT_LT(name.size(), 48u) << name;
  EXPECT_EQ(name, temporary_sibling(dir / "a").filename().string().substr(0, name.rfind('-')) +
                      name.substr(name.rfind('-')));  // only the counter differs
  // A file name of 250 bytes installs.
  ASSERT_TRUE(replace_file(dir / longest, "content"));
  ASSERT_TRUE(replace_file(dir / longest, "replaced"));
  EXPECT_EQ(fakes::read_file((dir / longest).string()), "replaced");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{longest});
}

TEST(TemporaryOwner, ReadsTheWriterFromBothNameForms) {
  struct Case {
    std::string name;
    std::optional<long> pid;
    std::optional<std::uint64_t> start;
  } cases[] = {
      {".vexo-4242-987654-0.tmp", 4242, 987654},
      {".vexo-1-0-17.tmp", 1, 0},
      {".launcher_settings.json.tmp-4242-3", 4242, std::nullopt},
      {".a.tmp-b.tmp-77-0", 77, std::nullopt},
      {".vexo-4242-987654.tmp", {}, {}},    // no counter
      {".vexo-x-1-0.tmp", {}, {}},
      {".vexo-0-1-0.tmp", {}, {}},
      {".vexo--1-1-0.tmp", {}, {}},
      {"vexo-4242-1-0.tmp", {}, {}},
      {".vexo-4242-1-0.tmp.jar", {}, {}},
      {"notes.tmp-4242-3", {}, {}},         // not hidden: not ours
      {".x.tmp-4242", {}, {}},
      {".x.tmp-4242-", {}, {}},
      {".tmp-4242-1", {}, {}},
      {"mod.jar", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto owner = temporary_owner(c.name);
    ASSERT_EQ(owner.has_value(), c.pid.has_value());
    if (!owner) continue;
    EXPECT_EQ(owner->pid, *c.pid);
    EXPECT_EQ(owner->start, c.start);
  }
}

TEST(TemporarySibling, RemovesLeftoversOfProcessesThatNoLongerRun) {
  fakes::TempDir dir;
  // The name of one of this process's own temporaries, taken in another folder: a folder is swept
  // only by the first write there.
  const std::string own = temporary_sibling(dir / "names" / "x").filename().string();  // .vexo-{pid}-{start}-{n}.tmp
  auto own_owner = temporary_owner(own);
  ASSERT_TRUE(own_owner && own_owner->start) << own;
  const std::string pid = std::to_string(::getpid()), dead = std::to_string(dead_pid());
  const std::string start = std::to_string(*own_owner->start);

  const std::vector<std::string> stale = {
      ".vexo-" + dead + "-" + start + "-0.tmp",                            // the writer has ended
      ".vexo-" + pid + "-" + std::to_string(*own_owner->start + 1) + "-0.tmp",  // the id was reused
      ".globals_auth.json.tmp-" + dead + "-4",                             // the earlier form
  };
  const std::vector<std::string> kept = {
      ".vexo-" + pid + "-" + start + "-999.tmp",  // a write of this process in progress
      ".builds.json.tmp-" + pid + "-1",
      "notes.tmp",
      "builds.json",
  };
  for (const auto& name : stale) std::ofstream(dir / name) << "half a token";
  for (const auto& name : kept) std::ofstream(dir / name) << "x";
  // A folder of such a name is not a leftover of ours.
  fs::create_directory(dir / (".vexo-" + dead + "-1-0.tmp"));

  ASSERT_TRUE(replace_file(dir / "launcher_settings.json", "{}"));
  std::vector<std::string> expected = kept;
  expected.push_back(".vexo-" + dead + "-1-0.tmp");
  expected.push_back("launcher_settings.json");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir.path()), expected);

  // A folder that holds only leftovers is cleaned by its first write as well.
  fs::create_directory(dir / "other");
  std::ofstream(dir / "other" / stale[0]) << "token";
  ASSERT_TRUE(replace_secret_file(dir / "other" / "telegram.properties", "token=t\n"));
  EXPECT_EQ(names_in(dir / "other"), std::vector<std::string>{"telegram.properties"});
}

TEST(ReplaceFile, AReadOnlyTargetIsNotReplaced) {
  fakes::TempDir dir;
  auto target = dir / "modrinth_meta.json";
  ASSERT_TRUE(replace_file(target, "{\"kept\":1}"));
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  for (bool secret : {false, true}) {
    auto result = secret ? replace_secret_file(target, "{}") : replace_file(target, "{}");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Permission denied (os error 13)");
  }
  EXPECT_EQ(fakes::read_file(target.string()), "{\"kept\":1}");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"modrinth_meta.json"});

  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  ASSERT_TRUE(replace_file(target, "{}"));
  EXPECT_EQ(fakes::read_file(target.string()), "{}");
}

TEST(ReplaceFile, SecretsAreReadableByTheOwnerOnly) {
  fakes::TempDir dir;
  const mode_t previous = ::umask(0);
  auto secret = dir / "Vexorellium" / "globals_auth.json";
  auto plain = dir / "config" / "vexorellium-fpsboost.txt";
  ASSERT_TRUE(replace_file(secret, "old"));  // an earlier, readable copy
  EXPECT_EQ(mode_of(secret), 0644u);
  ASSERT_TRUE(replace_secret_file(secret, "{\"login\":\"a\",\"token\":\"t\"}"));
  ASSERT_TRUE(replace_file(plain, "true\n"));
  ::umask(previous);
  // Nothing changes the mode after the temporary is made, so this is the temporary's mode too.
  EXPECT_EQ(mode_of(secret), 0600u);
  EXPECT_EQ(mode_of(plain), 0644u);
  EXPECT_EQ(fakes::read_file(secret.string()), "{\"login\":\"a\",\"token\":\"t\"}");
}

}  // namespace
}  // namespace vexo
