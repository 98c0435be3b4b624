/*
 * Installs one Modrinth project into a build's mods folder and reports the installed file, its
 * version number and the dependencies it added. install_modrinth_project reads the build's mods
 * once into a VersionChoiceContext and fetches the project and its Fabric versions for the game
 * version. choose_modrinth_version and choose_jar_file then pick one file, which is downloaded
 * with its SHA-1 check before the tracked records are rewritten under a lock, dropping older files
 * of the same project. Required dependencies are installed by the function calling itself with
 * withDependencies off, so only one level is followed; modrinth_install finds the game folder and
 * the build before that first call.
 */
#include "mods/modrinth_install.hpp"

#include <algorithm>

#include "core/builds.hpp"
#include "core/endpoints.hpp"
#include "core/folders.hpp"
#include "core/http_presets.hpp"
#include "core/settings.hpp"
#include "mods/commands.hpp"
#include "mods/conflicts.hpp"
#include "mods/mod_list.hpp"
#include "mods/modrinth_search.hpp"
#include "mods/sha1_download.hpp"
#include "mods/tracked_mods.hpp"
#include "util/percent.hpp"
#include "util/unicode.hpp"
#include "util/utf8_path.hpp"

namespace vexo::mods {
namespace {

// Installs into one build take turns at its records; each holds them for one small file.
constexpr std::chrono::seconds kMetadataLockWait{30};

// The folders that writing `file` would make, the deepest first.
bool has_usable_jar(const json& version) {
  // A version with no "files" array, or with no plain ".jar" entry in it, cannot be installed, so
  // the choice skips it.
  const json* files = array_member(version, "files");
  return files && std::any_of(files->begin(), files->end(), is_usable_jar_file);
}

// True when any "incompatible" dependency names a project already in the build, or names Sodium
// while the build has Sodium. Entries without a text project id are passed over.
bool declares_conflict(const json& version, const VersionChoiceContext& context) {
  const json* dependencies = array_member(version, "dependencies");
  if (!dependencies) return false;
  for (const json& d : *dependencies) {
    if (text_member(d, "dependency_type") != "incompatible") continue;
    const auto id = text_member(d, "project_id");
    if (!id) continue;
    if (context.installedProjectIds.contains(*id) || (*id == kSodiumProjectId && context.hasSodium)) return true;
  }
  return false;
}

// A core mod's file that did not come from this project (the client's own jar, Fabric API from
// the client's manifest) is never replaced by a Modrinth file.
bool replaces_core_mod(const std::vector<BuildModEntry>& mods, const std::string& filename,
                       const std::string& projectId) {
  // File names are compared exactly. A core entry that already carries this same project id does
  // not count, so that project can still be reinstalled over it.
  return std::any_of(mods.begin(), mods.end(), [&](const BuildModEntry& m) {
    return m.isCore && m.filename == filename && m.projectId != projectId;
  });
}

// A JSON reading failure worded as the HTTP client words one.
std::string decode_error_text(const std::string& detail) {
  return net::HttpError{net::HttpError::Kind::Decode, "", detail}.text();
}

}  // namespace

json install_result_to_json(const ModInstallResult& r) {
  return json{{"installedFilename", r.installedFilename},
              {"versionNumber", r.versionNumber},
              {"dependenciesAdded", r.dependenciesAdded}};
}

bool is_plain_file_name(std::string_view name) { return core::is_plain_folder_name(name); }

bool is_usable_jar_file(const json& file) {
  const auto name = text_member(file, "filename");
  return name && is_plain_file_name(*name) && name->ends_with(".jar");
}

// A missing "version_type" counts as alpha. A release whose lower-cased version number holds the
// Sodium version and that lists two game versions scores 1000 + 250 + 60 = 1310. A beta with the
// same traits scores 660, so the release type outweighs both bonuses together.
int version_score(const json& version, const std::optional<std::string>& sodiumVersion) {
  const std::string type = text_member(version, "version_type").value_or("alpha");
  int score = type == "release" ? 1000 : type == "beta" ? 350 : 50;
  if (sodiumVersion) {
    const std::string number = lowercase_unicode(text_member(version, "version_number").value_or(""));
    const std::string name = lowercase_unicode(text_member(version, "name").value_or(""));
    if (number.find(*sodiumVersion) != std::string::npos || name.find(*sodiumVersion) != std::string::npos)
      score += 250;
  }
  // An empty "game_versions" array also earns the 60.
  if (const json* games = array_member(version, "game_versions"); games && games->size() <= 2) score += 60;
  return score;
}

std::optional<std::size_t> choose_modrinth_version(const json& versions, const VersionChoiceContext& context) {
  std::optional<std::size_t> choice;
  int best = 0;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    const json& v = versions[i];
    if (declares_conflict(v, context) || !has_usable_jar(v)) continue;
    const int score = version_score(v, context.sodiumVersion);
    // The first candidate is taken whatever its score, and a later one replaces it only with a
    // strictly higher score. On a tie, the earlier index in Modrinth's array wins.
    if (!choice || score > best) {
      choice = i;
      best = score;
    }
  }
  return choice;
}

const json* choose_jar_file(const json& version) {
  const json* files = array_member(version, "files");
  if (!files) return nullptr;
  const json* first = nullptr;
  for (const json& f : *files) {
    if (!is_usable_jar_file(f)) continue;
    const json* primary = member(f, "primary");
    // Only a JSON boolean true marks the primary file. When no usable file is primary, the first
    // usable one in array order is returned, and nullptr only when there is none.
    if (primary && primary->is_boolean() && primary->get<bool>()) return &f;
    if (!first) first = &f;
  }
  return first;
}

// The id comes from the page or from Modrinth's answers; encoding it keeps it one path segment
// (real ids and slugs are made of characters that encoding leaves as they are).
std::string project_url(std::string_view apiBase, std::string_view projectId) {
  return std::string(apiBase) + "/project/" + percent_encode(projectId);
}

std::string versions_url(std::string_view apiBase, std::string_view projectId, std::string_view gameVersion) {
  // The filters go as JSON arrays. For game version 1.21.4 the query carries loaders=["fabric"]
  // and game_versions=["1.21.4"], each compacted and then percent-encoded.
  return project_url(apiBase, projectId) + "/version?loaders=" + percent_encode(dump_compact(json::array({"fabric"}))) +
         "&game_versions=" + percent_encode(dump_compact(json::array({std::string(gameVersion)})));
}

Result<ModInstallResult> install_modrinth_project(const InstallInputs& in, net::HttpSession& session) {
  // ListsEmpty keeps a missing mods folder from being made just by looking. A listing that fails
  // counts as a build with no mods, and the install goes on.
  auto listed = list_build_mods(in.game, in.buildId, MissingModsFolder::ListsEmpty);
  const std::vector<BuildModEntry> mods = listed ? std::move(*listed) : std::vector<BuildModEntry>{};
  VersionChoiceContext context;
  context.hasSodium = has_sodium(mods);
  context.sodiumVersion = sodium_version(mods);
  for (const auto& m : mods)
    if (m.projectId) context.installedProjectIds.insert(*m.projectId);

  const std::string api = core::endpoints().modrinthApi;
  auto project_answer = session.get(project_url(api, in.projectId));
  if (!project_answer) return fail("Modrinth project: " + project_answer.error().text());
  auto project = project_answer->json_body();
  if (!project) return fail("Modrinth project JSON: " + project.error().text());
  // The slug falls back to the requested id and the title to the slug. Both feed the conflict
  // check, the messages and the tracked record.
  const std::string slug = text_member(*project, "slug").value_or(in.projectId);
  const std::string title = text_member(*project, "title").value_or(slug);

  // Known conflicts are refused before the versions request, so no download begins.
  if (auto reason = conflict_reason(slug, title, in.gameVersion, context.hasSodium)) return fail(*reason);

  auto versions_answer = session.get(versions_url(api, in.projectId, in.gameVersion));
  if (!versions_answer) return fail("Modrinth versions: " + versions_answer.error().text());
  auto versions = versions_answer->json_body();
  if (!versions) return fail("Modrinth versions JSON: " + versions.error().text());
  if (!versions->is_array())
    return fail("Modrinth versions JSON: " + decode_error_text(std::string("expected a JSON array, found ") +
                                                               versions->type_name()));
  // An empty array means Modrinth has no Fabric version for this game version. A non-empty one
  // where every version is skipped gets the conflict text below instead.
  if (versions->empty()) return fail("Нет совместимой версии " + title + " для Fabric " + in.gameVersion);

  const auto chosen_index = choose_modrinth_version(*versions, context);
  if (!chosen_index) return fail(title + " конфликтует с установленными модами этой сборки");
  const json& version = (*versions)[*chosen_index];
  const json* file = choose_jar_file(version);
  // The chosen version passed has_usable_jar, so choose_jar_file finds a file here and its
  // "filename" is text.
  const std::string filename = text_member(*file, "filename").value();

  const auto url = text_member(*file, "url");
  if (!url) return fail("Нет URL загрузки");
  std::optional<std::string> sha1;
  if (const json* hashes = member(*file, "hashes")) sha1 = text_member(*hashes, "sha1");
  const std::string version_id = text_member(version, "id").value_or("");
  const std::string version_number = text_member(version, "version_number").value_or("");

  // This is checked once the file name is known and before anything is written to disk.
  if (replaces_core_mod(mods, filename, in.projectId))
    return fail(title + " конфликтует с установленными модами этой сборки");
  const auto mods_dir = build_mods_dir(in.game, in.buildId);
  std::optional<std::uint64_t> size;
  // Only an unsigned whole number is passed on as the expected size. A negative, fractional or
  // missing "size" leaves it unset.
  if (const json* bytes = member(*file, "size"); bytes && bytes->is_number_unsigned()) size = bytes->get<std::uint64_t>();
  const auto target = mods_dir / path_from_utf8(filename);
  // These folders are listed before the download creates them, so a failed download can remove
  // exactly the folders it made, deepest first.
  const auto missing = core::missing_folders(in.game, target.parent_path());
  // The jar is on the disk, flushed, before it is recorded.
  if (auto done = download_with_sha1_check(session, *url, target, sha1, size); !done) {
    // The folders made for a jar that was not written go again; one that is not empty (another
    // install's file) stays.
    for (const auto& folder : missing) {
      std::error_code ignored;
      // Removing a folder that still holds files fails, and every folder above it then holds it
      // too, so the loop stops there.
      if (!std::filesystem::remove(folder, ignored)) break;
    }
    return fail(done.error());
  }

  // Other installs into this build may be saving their records at this moment.
  update_tracked_mods(in.game, in.buildId, kMetadataLockWait, [&](TrackedMods& tracked) {
    // Old file names are gathered first and erased afterwards, so the records are not changed
    // while the loop walks them.
    std::vector<std::string> replaced;
    for (const auto& [key, record] : tracked)
      if (record.project_id == in.projectId && record.filename != filename) replaced.push_back(record.filename);
    for (const auto& old : replaced) {
      // A recorded name that is not plain is never joined to the mods folder, but its record is
      // still dropped.
      if (is_plain_file_name(old)) {
        std::error_code ignored;
        std::filesystem::remove(mods_dir / old, ignored);
      }
      tracked.erase(old);
    }
    // Records are keyed by file name, so reinstalling the same file overwrites its record instead
    // of adding a second one.
    tracked[filename] = TrackedModMeta{in.projectId, slug, title, version_id, version_number, filename};
    return true;
  });

  ModInstallResult result{filename, version_number, {}};
  if (in.withDependencies) {
    if (const json* dependencies = array_member(version, "dependencies")) {
      for (const json& d : *dependencies) {
        if (text_member(d, "dependency_type") != "required") continue;
        const auto id = text_member(d, "project_id");
        // Skips Fabric API, projects that were in the build when this install began, the project
        // itself, and Sodium when the build already has it.
        if (!id || id->empty() || *id == kFabricApiProjectId || context.installedProjectIds.contains(*id) ||
            *id == in.projectId || (*id == kSodiumProjectId && context.hasSodium))
          continue;
        InstallInputs dependency = in;
        dependency.projectId = *id;
        // Dependencies do not pull in their own dependencies, which limits the recursion to one
        // level.
        dependency.withDependencies = false;
        // A dependency that fails is left out of dependenciesAdded and does not fail the main
        // install, whose jar is already on disk.
        if (auto added = install_modrinth_project(dependency, session))
          result.dependenciesAdded.push_back(added->installedFilename);
      }
    }
  }
  return result;
}

Result<json> modrinth_install(const std::string& buildId, const std::string& projectId) {
  const auto game = core::game_dir(core::load_settings().gameDir);
  const auto builds = core::load_builds(game);
  // The build is looked up by its exact id, and its edition decides which game version the
  // versions request asks for.
  auto build = std::find_if(builds.begin(), builds.end(), [&](const core::BuildProfile& b) { return b.id == buildId; });
  if (build == builds.end()) return fail("Сборка не найдена");
  net::HttpSession session(core::modrinth_http_client());
  auto result = install_modrinth_project(
      InstallInputs{game, buildId, game_version_for_edition(build->edition), projectId, true}, session);
  if (!result) return fail(result.error());
  return install_result_to_json(*result);
}

}  // namespace vexo::mods
