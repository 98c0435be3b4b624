/*
 * Searches Modrinth for Fabric mods of one build's game version and marks each hit as the Builds
 * screen shows it. modrinth_search maps the build's edition to a game version and lists the
 * build's mods into InstalledMods. It then requests one page of results sorted by downloads and
 * turns the answer's "hits" into ModSearchHit values, each with an installed flag and a conflict
 * reason. A malformed answer yields fewer hits rather than an error; only a failed request or
 * unreadable JSON fails the search.
 */
#include "mods/modrinth_search.hpp"

#include <limits>

#include "core/builds.hpp"
#include "core/endpoints.hpp"
#include "core/folders.hpp"
#include "core/http_presets.hpp"
#include "core/settings.hpp"
#include "mods/commands.hpp"
#include "mods/conflicts.hpp"
#include "util/percent.hpp"
#include "util/unicode.hpp"

namespace vexo::mods {
namespace {

// A missing, negative, fractional or non-numeric "downloads" reads as 0, so the count is always a
// non-negative whole number.
std::uint64_t downloads_member(const json& object) {
  if (!object.is_object()) return 0;
  auto it = object.find("downloads");
  if (it == object.end()) return 0;
  // Negative whole numbers are stored signed; numbers with a fraction or exponent as floats.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer()) {
    const auto n = it->get<std::int64_t>();
    return n >= 0 ? static_cast<std::uint64_t>(n) : 0;
  }
  return 0;
}

}  // namespace

json search_hit_to_json(const ModSearchHit& h) {
  return json{{"projectId", h.projectId},
              {"slug", h.slug},
              {"title", h.title},
              {"description", h.description},
              {"iconUrl", h.iconUrl ? json(*h.iconUrl) : json(nullptr)},
              {"downloads", h.downloads},
              {"installed", h.installed},
              {"conflictReason", h.conflictReason ? json(*h.conflictReason) : json(nullptr)}};
}

std::string game_version_for_edition(std::string_view edition) { return edition == "1.21.4" ? "1.21.4" : "1.21.11"; }

std::string game_version_for_build(const std::filesystem::path& game, std::string_view buildId) {
  for (const auto& build : core::load_builds(game))
    if (build.id == buildId) return game_version_for_edition(build.edition);
  // A build id missing from the build list still gets a version, so the search goes on instead of
  // failing.
  return "1.21.11";
}

std::string search_facets_text(std::string_view gameVersion) {
  const json facets = json::array({json::array({"project_type:mod"}), json::array({"categories:fabric"}),
                                   json::array({"versions:" + std::string(gameVersion)})});
  return dump_compact(facets);
}

std::string search_url(std::string_view apiBase, std::string_view query, std::string_view gameVersion,
                       std::uint32_t offset) {
  // The query is trimmed before encoding. Each page holds at most 25 hits, so offset 25 asks for
  // the second page.
  return std::string(apiBase) + "/search?query=" + percent_encode(trim_unicode(query)) +
         "&facets=" + percent_encode(search_facets_text(gameVersion)) + "&limit=25&offset=" +
         std::to_string(offset) + "&index=downloads";
}

InstalledMods installed_mods_of(const std::vector<BuildModEntry>& mods) {
  InstalledMods out;
  out.hasSodium = has_sodium(mods);
  for (const auto& m : mods) {
    if (m.projectId) out.projectIds.insert(*m.projectId);
    // File names are lower-cased once here, so each hit can compare them by prefix without doing
    // it again.
    out.lowerFilenames.push_back(lowercase_unicode(m.filename));
  }
  return out;
}

std::vector<ModSearchHit> search_hits_from_answer(const json& answer, const InstalledMods& installed,
                                                  std::string_view gameVersion) {
  std::vector<ModSearchHit> hits;
  if (!answer.is_object()) return hits;
  auto list = answer.find("hits");
  if (list == answer.end() || !list->is_array()) return hits;
  for (const json& raw : *list) {
    ModSearchHit hit;
    hit.projectId = text_member(raw, "project_id").value_or("");
    if (hit.projectId.empty() || hit.projectId == kFabricApiProjectId) continue;
    hit.slug = text_member(raw, "slug").value_or("");
    // A "title" that is missing or not text falls back to the slug.
    const bool has_title = raw.contains("title") && raw["title"].is_string();
    hit.title = has_title ? raw["title"].get<std::string>() : hit.slug;
    hit.description = text_member(raw, "description").value_or("");
    if (std::string icon = text_member(raw, "icon_url").value_or(""); !icon.empty()) hit.iconUrl = std::move(icon);
    hit.downloads = downloads_member(raw);
    // A hit counts as installed by its project id, or when a file name starts with its slug and a
    // dash. For example, slug "sodium" marks "Sodium-fabric-0.6.jar" as installed through its
    // lower-cased name.
    const std::string prefix = lowercase_unicode(hit.slug) + "-";
    hit.installed = installed.projectIds.contains(hit.projectId);
    for (const auto& name : installed.lowerFilenames)
      if (!hit.installed && name.starts_with(prefix)) hit.installed = true;
    hit.conflictReason = conflict_reason(hit.slug, hit.title, gameVersion, installed.hasSodium);
    hits.push_back(std::move(hit));
  }
  return hits;
}

Result<json> modrinth_search(const std::string& buildId, const std::string& query, std::uint32_t offset) {
  const auto game = core::game_dir(core::load_settings().gameDir);
  const std::string gameVersion = game_version_for_build(game, buildId);
  // Unlike an install, this default listing makes a missing mods folder. A listing that fails
  // counts as no mods installed.
  auto mods = list_build_mods(game, buildId);
  const InstalledMods installed = installed_mods_of(mods ? *mods : std::vector<BuildModEntry>{});

  const auto client = core::modrinth_http_client();
  auto answer = client.get(search_url(core::endpoints().modrinthApi, query, gameVersion, offset));
  if (!answer) return fail("Modrinth недоступен: " + answer.error().text());
  auto body = answer->json_body();
  if (!body) return fail("Ошибка ответа Modrinth: " + body.error().text());

  // Hits go out as a JSON array in the order Modrinth returned them.
  json list = json::array();
  for (const auto& hit : search_hits_from_answer(*body, installed, gameVersion)) list.push_back(search_hit_to_json(hit));
  return list;
}

}  // namespace vexo::mods
