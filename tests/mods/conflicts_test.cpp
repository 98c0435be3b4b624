/*
 * Checks Sodium detection and Sodium version extraction over lists of build mod entries. It then
 * checks the known-conflict reason for a project, given its slug, title, game version and whether
 * the build has Sodium. Both tests walk a case table and label each failure with its row through
 * SCOPED_TRACE.
 */
#include <gtest/gtest.h>

#include "mods/conflicts.hpp"

namespace vexo::mods {
namespace {

// Only the file name, the enabled flag and the project id vary here. Name and version stay empty,
// the entry is not core, and its size is 1.
BuildModEntry mod(std::string filename, bool enabled = true, std::optional<std::string> projectId = std::nullopt) {
  return BuildModEntry{std::move(filename), "", "", enabled, false, 1, std::move(projectId)};
}

struct SodiumCase {
  std::vector<BuildModEntry> mods;
  bool has;
  std::optional<std::string> version;
};

TEST(Conflicts, SodiumDetectionAndVersion) {
  // In these rows the expected version is the text up to the second dot after the leading sodium
  // and fabric words: 0.6.13+mc1.21.4 gives 0.6, and mc1.21.4-0.6.5 gives mc1.21. A project-id
  // match detects Sodium but gives no version. That id is matched case-sensitively, and a disabled
  // entry counts for neither result.
  const std::vector<SodiumCase> cases = {
      {{mod("sodium-fabric-0.6.13+mc1.21.4.jar")}, true, "0.6"},
      {{mod("Sodium-Fabric-mc1.21.4-0.6.5.jar")}, true, "mc1.21"},
      {{mod("sodium-fabric-sodium-0.5.11.jar")}, true, "0.5"},
      {{mod("sodium-.jar")}, true, ".jar"},
      {{mod("sodium-fabric-0.6.13.jar.disabled", false)}, false, std::nullopt},
      {{mod("my-sodium-fabric-addon.jar")}, true, std::nullopt},
      {{mod("renderer.jar", true, "AANobbMI")}, true, std::nullopt},
      {{mod("renderer.jar", true, "aanobbmi")}, false, std::nullopt},
      {{mod("renderer.jar", false, "AANobbMI")}, false, std::nullopt},
      {{mod("sodium-0.4.jar"), mod("sodium-fabric-0.6.1.jar")}, true, "0.4"},
      // A name that yields one piece only gives way to the next entry.
      {{mod("sodium-x"), mod("sodium-1.2.jar")}, true, "1.2"},
      {{mod("iris-1.0.jar"), mod("lithium-0.1.jar")}, false, std::nullopt},
      {{}, false, std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(has_sodium(cases[i].mods), cases[i].has);
    EXPECT_EQ(sodium_version(cases[i].mods), cases[i].version);
  }
}

struct ConflictCase {
  std::string slug;
  std::string title;
  std::string game;
  bool sodium;
  std::optional<std::string> reason;
};

TEST(Conflicts, KnownConflictRows) {
  const std::optional<std::string> none;
  // Optifabric and vulkanmod match the slug or anywhere in the title, in any case. Canvas matches
  // only by slug, starlight only on 1.21 and later, and indium only with Sodium on 1.21.4, not on
  // 1.20.4. The optifabric reason wins over the starlight one when both match.
  const std::vector<ConflictCase> cases = {
      {"optifabric", "", "1.21.11", false, "Конфликтует с Vexorellium и Sodium"},
      {"other", "The OptiFabric port", "1.21.4", false, "Конфликтует с Vexorellium и Sodium"},
      {"VulkanMod", "", "1.21.4", false, "Конфликтует с OpenGL-рендером клиента"},
      {"x", "vulkanmod extra", "1.20", false, "Конфликтует с OpenGL-рендером клиента"},
      {"canvas", "", "1.21.11", false, "Конфликтует с рендером Sodium и Vexorellium"},
      {"canvas-renderer", "", "1.21.11", false, "Конфликтует с рендером Sodium и Vexorellium"},
      {"other", "Canvas things", "1.21.11", false, none},
      {"starlight", "", "1.21.11", false, "Несовместим с движком освещения 1.21+"},
      {"starlight", "", "1.21.11", true, "Несовместим с движком освещения 1.21+"},
      {"starlight", "", "1.20.1", false, none},
      {"indium", "", "1.21.4", true, "Не нужен для Sodium 0.6+ (вызывает краш)"},
      {"indium", "", "1.21.4", false, none},
      {"indium", "", "1.20.4", true, none},
      {"starlight", "Starlight OptiFabric", "1.21.4", false, "Конфликтует с Vexorellium и Sodium"},
      {"sodium", "Sodium", "1.21.11", true, none},
      {"STARLIGHT", "", "1.21", false, "Несовместим с движком освещения 1.21+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slug + " / " + c.title);
    EXPECT_EQ(conflict_reason(c.slug, c.title, c.game, c.sodium), c.reason);
  }
}

}  // namespace
}  // namespace vexo::mods
