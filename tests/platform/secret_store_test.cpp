/*
 * Runs the shared secret-store checks against the store that keeps its own key file, with a
 * TempDataHome giving each test a home folder of its own. Further checks pin down where the key
 * file lives, its mode and its size. They also check that only sealing creates a key, that a short
 * key file is replaced, and that writing the key leaves every other file in the folder untouched.
 */
#include "platform/secret_store.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <vector>

#include "fakes/temp_dir.hpp"
#include "platform/secret_checks.hpp"

namespace vexo::platform {
namespace {

namespace fs = std::filesystem;

TEST(SecretStore, RoundTripsUnderAPerUserKeyFile) {
  fakes::TempDataHome home;
  secret_checks::expect_round_trips();
  // A fresh nonce each time.
  EXPECT_NE(*protect_secret("same"), *protect_secret("same"));

  const fs::path key = home.home() / ".vexorellium-key";
  struct stat info {};
  ASSERT_EQ(::stat(key.c_str(), &info), 0);
  // Masking with 0777 drops the file-type bits, leaving only the permissions, which must be read
  // and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  EXPECT_EQ(info.st_size, 32);
  EXPECT_FALSE(fs::exists(home.data_dir())) << "the key lives outside the data folder";
}

TEST(SecretStore, PlainTamperedOrForeignValuesDoNotOpen) {
  fakes::TempDataHome home;
  secret_checks::expect_plain_and_tampered_values_do_not_open();

  // Another user (another key) cannot open it.
  auto sealed = protect_secret("token");
  ASSERT_TRUE(sealed);
  // The second TempDataHome points the store at other.home(), where no key exists, so the value
  // sealed under the first key must not open.
  fakes::TempDataHome other;
  EXPECT_EQ(unprotect_secret(*sealed), std::nullopt);
  EXPECT_FALSE(fs::exists(other.home() / ".vexorellium-key")) << "opening never creates a key";
}

TEST(SecretStore, ADamagedKeyFileIsReplaced) {
  fakes::TempDataHome home;
  // Five bytes instead of 32; sealing must replace this file rather than fail, and the new key
  // must then open what it sealed.
  std::ofstream(home.home() / ".vexorellium-key") << "short";
  auto sealed = protect_secret("token");
  ASSERT_TRUE(sealed) << sealed.error();
  EXPECT_EQ(unprotect_secret(*sealed), "token");
  EXPECT_EQ(fs::file_size(home.home() / ".vexorellium-key"), 32u);
}

TEST(SecretStore, MakingTheKeyLeavesOtherProgramsFilesInTheConfigFolder) {
  fakes::TempDataHome home;
  const auto two_days_ago = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - std::chrono::hours(48));
  // utimensat takes the access time and then the modification time; both are set two days back.
  const timespec old[2] = {{two_days_ago, 0}, {two_days_ago, 0}};
  // Other programs' files, old and new, and another launcher's key being written right now.
  const std::vector<std::string> theirs = {".notes.tmp-999999-1", ".kwinrc.tmp-12-3", "monitors.xml~", ".vexo-1-1.tmp"};
  for (const auto& name : theirs) {
    std::ofstream(home.home() / name) << "theirs";
    if (name != ".vexo-1-1.tmp") {
      ASSERT_EQ(::utimensat(AT_FDCWD, (home.home() / name).c_str(), old, 0), 0);
    }
  }
  ASSERT_TRUE(protect_secret("token"));
  for (const auto& name : theirs) {
    EXPECT_TRUE(fs::exists(home.home() / name)) << name;
    std::ifstream in(home.home() / name);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "theirs") << name;
  }
  EXPECT_EQ(fs::file_size(home.home() / ".vexorellium-key"), 32u);
  // Four foreign files plus the key make five entries, so no temporary file from writing the key
  // may remain either.
  EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(home.home()), {})), theirs.size() + 1);
}

}  // namespace
}  // namespace vexo::platform
