/*
 * Recognises Sodium among a build's enabled mods and names mods known to clash with the client.
 * has_sodium and sodium_version look only at enabled entries, by their lowercased file names
 * (has_sodium also by project id), and conflict_reason matches a lowercased slug or title against
 * a fixed list, where some cases depend on a 1.21 game version and on whether the build has
 * Sodium.
 */
#include "mods/conflicts.hpp"

#include "util/unicode.hpp"

namespace vexo::mods {

bool has_sodium(const std::vector<BuildModEntry>& mods) {
  for (const auto& m : mods) {
    if (!m.enabled) continue;
    const std::string lower = lowercase_unicode(m.filename);
    if (lower.find("sodium-fabric") != std::string::npos || lower.starts_with("sodium-") ||
        (m.projectId && *m.projectId == kSodiumProjectId))
      return true;
  }
  return false;
}

std::optional<std::string> sodium_version(const std::vector<BuildModEntry>& mods) {
  for (const auto& m : mods) {
    if (!m.enabled) continue;
    std::string_view rest;
    const std::string lower = lowercase_unicode(m.filename);
    rest = lower;
    // Only names starting with "sodium-" count; repeated "sodium-fabric-" and then "sodium-"
    // prefixes are dropped, so "sodium-fabric-0.6.3+mc1.21.1.jar" leaves "0.6.3+mc1.21.1.jar".
    if (!rest.starts_with("sodium-")) continue;
    while (rest.starts_with("sodium-fabric-")) rest.remove_prefix(14);
    while (rest.starts_with("sodium-")) rest.remove_prefix(7);
    // Splits on '.', '-' and '+', keeping empty pieces; the example gives 0, 6, 3, mc1, ..., so
    // the answer is "0.6". A name with fewer than two pieces moves on to the next mod.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
      if (i == rest.size() || rest[i] == '.' || rest[i] == '-' || rest[i] == '+') {
        pieces.push_back(rest.substr(start, i - start));
        start = i + 1;
      }
    }
    if (pieces.size() >= 2) return std::string(pieces[0]) + "." + std::string(pieces[1]);
  }
  return std::nullopt;
}

std::optional<std::string> conflict_reason(std::string_view slug, std::string_view title,
                                           std::string_view gameVersion, bool buildHasSodium) {
  const std::string s = lowercase_unicode(slug);
  const std::string t = lowercase_unicode(title);
  // Any game version text beginning with "1.21" counts as modern; it gates the starlight and
  // indium cases.
  const bool modern = gameVersion.starts_with("1.21");
  // The first matching case wins, so the order decides which reason is shown.
  if (s == "optifabric" || t.find("optifabric") != std::string::npos) return "Конфликтует с Vexorellium и Sodium";
  if (s == "vulkanmod" || t.find("vulkanmod") != std::string::npos) return "Конфликтует с OpenGL-рендером клиента";
  if (s == "canvas" || s == "canvas-renderer") return "Конфликтует с рендером Sodium и Vexorellium";
  if (s == "starlight" && modern) return "Несовместим с движком освещения 1.21+";
  if (s == "indium" && buildHasSodium && modern) return "Не нужен для Sodium 0.6+ (вызывает краш)";
  return std::nullopt;
}

}  // namespace vexo::mods
