/*
 * Unit tests for pure launch rules. Only the exact edition "1.21.4" maps to itself, and every
 * other edition gets 1.21.11. A game folder is refused only when it is longer than the Windows
 * target's limit, never on Linux x64. The active build is the one whose id matches exactly, else
 * the first in the list.
 */
#include <gtest/gtest.h>

#include "core/folders.hpp"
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

TEST(LaunchRules, AGameFolderTooLongForWhatALaunchMakesIsRefusedNamingIt) {
  const auto& windows = platform::windows_x64_target();
  const auto& linux_x64 = platform::linux_x64_target();
  const std::size_t limit = windows.longest_game_folder;
  ASSERT_GT(limit, 0u);
  // Builds a "C:" path of runs of 'g' with at most 60 per name; the ASSERT below checks that each
  // length comes out exact.
  auto folder = [](std::size_t length) {
    std::filesystem::path out = std::filesystem::path("C:") / "";
    while (out.native().size() < length) out /= std::string(std::min<std::size_t>(length - out.native().size() - 1, 60), 'g');
    return out;
  };
  struct Case {
    std::size_t length;
    bool refused_on_windows;
  } cases[] = {{40, false}, {limit - 1, false}, {limit, false}, {limit + 1, true}, {300, true}};
  for (const auto& c : cases) {
    const auto game = folder(c.length);
    SCOPED_TRACE(c.length);
    ASSERT_EQ(game.native().size(), c.length);
    const auto refusal = game_folder_too_long(game, windows);
    ASSERT_EQ(refusal.has_value(), c.refused_on_windows);
    if (refusal) {
      // The refusal names the length, the limit and the folder's path text.
      EXPECT_EQ(*refusal, "Путь к папке игры слишком длинный (" + std::to_string(c.length) + " символов, можно не больше " +
                              std::to_string(limit) + "): " + core::path_text(game));
    }
    EXPECT_EQ(game_folder_too_long(game, linux_x64), std::nullopt) << "no limit of its own";
  }
}

TEST(LaunchRules, ActiveBuildIsTheExactIdElseTheFirst) {
  std::vector<core::BuildProfile> builds = {
      {.id = "custom-1", .name = "Mine", .edition = "26.3"},
      {.id = "default-12111", .name = "Vexorellium 1.21.11", .edition = "1.21.11", .isDefault = true},
      {.id = "default-1214", .name = "Vexorellium 1.21.4", .edition = "1.21.4", .isDefault = true},
  };
  EXPECT_EQ(active_build(builds, "default-1214").id, "default-1214");
  EXPECT_EQ(active_build(builds, "default-12111").id, "default-12111");
  // The id match is case-sensitive, and the fallback is the first build in the list, not the first
  // default.
  EXPECT_EQ(active_build(builds, "DEFAULT-1214").id, "custom-1");
  EXPECT_EQ(active_build(builds, "gone").id, "custom-1");
  // Whitespace is not trimmed, so a blank id also falls back.
  EXPECT_EQ(active_build(builds, "  ").id, "custom-1");
}

}  // namespace
}  // namespace vexo::launch
