#pragma once
// Installing one Modrinth project into a build: the version and file choice, the download, the
// tracked record, the replacement of an older file of the same project, and one level of
// required dependencies.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_session.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::mods {

struct ModInstallResult {
  std::string installedFilename;
  std::string versionNumber;
  std::vector<std::string> dependenciesAdded;

  bool operator==(const ModInstallResult&) const = default;
};

json install_result_to_json(const ModInstallResult& result);

// Non-empty, not "." or "..", without "/", "\", ":" or a NUL byte.
bool is_plain_file_name(std::string_view name);
// An element of a version's "files" whose "filename" is a plain name ending in ".jar" (exact case).
bool is_usable_jar_file(const json& file);

// What the choice knows of the build.
struct VersionChoiceContext {
  std::set<std::string> installedProjectIds;
  bool hasSodium = false;
  std::optional<std::string> sodiumVersion;
};

// release 1000, beta 350, anything else 50; +250 for naming the installed Sodium's version; +60
// for at most two game versions.
int version_score(const json& version, const std::optional<std::string>& sodiumVersion);
// The index of the chosen version in the array; nothing when every version is skipped.
std::optional<std::size_t> choose_modrinth_version(const json& versions, const VersionChoiceContext& context);
// The first usable primary jar, else the first usable jar (the version was chosen, so one exists).
const json* choose_jar_file(const json& version);

std::string versions_url(std::string_view apiBase, std::string_view projectId, std::string_view gameVersion);
std::string project_url(std::string_view apiBase, std::string_view projectId);

struct InstallInputs {
  std::filesystem::path game;
  std::string buildId;
  std::string gameVersion;
  std::string projectId;
  bool withDependencies = true;
};

// Every request of an installation, its dependencies' included, goes over one session.
Result<ModInstallResult> install_modrinth_project(const InstallInputs& inputs, net::HttpSession& session);

}  // namespace vexo::mods
