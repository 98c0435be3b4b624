#include <gtest/gtest.h>

#include "launch/launch_flow.hpp"

namespace vexo::launch {
namespace {

TEST(LaunchRules, GameVersionByEdition) {
  struct Case {
    const char* edition;
    const char* version;
  } cases[] = {{"1.21.4", "1.21.4"}, {"1.21.11", "1.21.11"}, {"26.3", "1.21.11"}, {"vanilla", "1.21.11"},
               {"1.21.4 ", "1.21.11"}, {"", "1.21.11"},       {"1.21.40", "1.21.11"}};
  for (const auto& c : cases) EXPECT_EQ(game_version_for_edition(c.edition), c.version) << c.edition;
}

TEST(LaunchRules, ActiveBuildIsTheExactIdElseTheFirst) {
  std::vector<core::BuildProfile> builds = {
      {.id = "custom-1", .name = "Mine", .edition = "26.3"},
      {.id = "default-12111", .name = "Vexorellium 1.21.11", .edition = "1.21.11", .isDefault = true},
      {.id = "default-1214", .name = "Vexorellium 1.21.4", .edition = "1.21.4", .isDefault = true},
  };
  EXPECT_EQ(active_build(builds, "default-1214").id, "default-1214");
  EXPECT_EQ(active_build(builds, "default-12111").id, "default-12111");
  EXPECT_EQ(active_build(builds, "DEFAULT-1214").id, "custom-1");
  EXPECT_EQ(active_build(builds, "gone").id, "custom-1");
  EXPECT_EQ(active_build(builds, "  ").id, "custom-1");
}

}  // namespace
}  // namespace vexo::launch
