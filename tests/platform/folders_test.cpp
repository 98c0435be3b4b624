/*
 * Checks where user_config_dir finds the config folder. It uses XDG_CONFIG_HOME when set, HOME
 * plus .config when only HOME is set, and the account database when neither is set.
 */
#include "platform/folders.hpp"

#include <gtest/gtest.h>

#include "fakes/temp_dir.hpp"

namespace vexo::platform {
namespace {

TEST(UserConfigDir, IsXdgConfigHomeWhenSet) {
  fakes::TempDataHome home;
  EXPECT_EQ(user_config_dir(), home.home());
}

TEST(UserConfigDir, FallsBackToHomeDotConfig) {
  fakes::TempDataHome keep;  // restores XDG_CONFIG_HOME afterwards
  unsetenv("XDG_CONFIG_HOME");
  const char* old_home = std::getenv("HOME");
  // The text is copied because the pointer from getenv may be overwritten by the setenv calls that
  // follow.
  const std::string saved = old_home ? old_home : "";
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(user_config_dir(), std::filesystem::path("/home/someone/.config"));
  // Without HOME the account database still knows the home folder.
  unsetenv("HOME");
  auto from_passwd = user_config_dir();
  // HOME is restored before the ASSERT, so a failure cannot leave it unset; if it was unset to
  // begin with, it stays unset.
  if (old_home) setenv("HOME", saved.c_str(), 1);
  ASSERT_TRUE(from_passwd);
  // Only the last part is checked, since the account's real home folder is not known to the test.
  EXPECT_EQ(from_passwd->filename(), ".config");
}

}  // namespace
}  // namespace vexo::platform
