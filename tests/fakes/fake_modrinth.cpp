/*
 * Drives a FakeHttpServer it does not own. API routes live under prefix_, while file downloads
 * live at "/cdn/<filename>" without it, so the server can also host other fakes. Helpers build
 * Modrinth-shaped version, dependency and file JSON for set_versions. serve_file and
 * localize_versions register the matching jar bytes, so each file's sha1 is that of the bytes its
 * CDN route returns.
 */
#include "fakes/fake_modrinth.hpp"

#include "util/digest.hpp"

namespace vexo::fakes {

FakeModrinth::FakeModrinth(FakeHttpServer& server, std::string prefix) : server_(server), prefix_(std::move(prefix)) {
  // Search returns an empty result page until a test sets its own.
  set_search_answer(Reply::json(R"({"hits":[],"offset":0,"limit":25,"total_hits":0})"));
}

void FakeModrinth::set_search_answer(Reply reply) { server_.on("GET", prefix_ + "/search", std::move(reply)); }

void FakeModrinth::add_project(const std::string& id, std::optional<std::string> slug,
                               std::optional<std::string> title) {
  json project = {{"id", id}, {"project_type", "mod"}};
  if (slug) project["slug"] = *slug;
  if (title) project["title"] = *title;
  set_project_reply(id, Reply::json(dump_compact(project)));
}

void FakeModrinth::set_project_reply(const std::string& id, Reply reply) {
  server_.on("GET", prefix_ + "/project/" + id, std::move(reply));
}

void FakeModrinth::set_versions(const std::string& id, const json& versions) {
  set_versions_reply(id, Reply::json(dump_compact(versions)));
}

void FakeModrinth::set_versions_reply(const std::string& id, Reply reply) {
  server_.on("GET", prefix_ + "/project/" + id + "/version", std::move(reply));
}

json FakeModrinth::serve_file(const FakeModrinthFile& file) {
  server_.on("GET", "/cdn/" + file.filename, Reply::bytes(file.bytes, "application/java-archive"));
  json hashes = json::object();
  // An explicit sha1 overrides the real digest, and an explicit empty one leaves the sha1 key out.
  // sha512 is always a fixed placeholder.
  const std::string sha1 = file.sha1.value_or(sha1_hex(file.bytes));
  if (!sha1.empty()) hashes["sha1"] = sha1;
  hashes["sha512"] = "not-checked";
  return json{{"hashes", hashes},
              {"url", file_url(file.filename)},
              {"filename", file.filename},
              {"primary", file.primary},
              {"size", file.bytes.size()},
              {"file_type", nullptr}};
}

void FakeModrinth::set_file_reply(const std::string& name, Reply reply) {
  server_.on("GET", "/cdn/" + name, std::move(reply));
}

json FakeModrinth::version(const std::string& id, const std::string& number, std::optional<std::string> type,
                           std::optional<json> gameVersions, json files, json dependencies,
                           std::optional<std::string> name) {
  // project_id and loaders are fixed; version_type and game_versions are left out when not given,
  // and name defaults to "Version <number>".
  json v = {{"id", id}, {"project_id", "fakeproj"}, {"name", name.value_or("Version " + number)},
            {"version_number", number}, {"loaders", json::array({"fabric"})}};
  if (type) v["version_type"] = *type;
  if (gameVersions) v["game_versions"] = *gameVersions;
  v["dependencies"] = std::move(dependencies);
  v["files"] = std::move(files);
  return v;
}

json FakeModrinth::dependency(const std::string& projectId, const std::string& type) {
  return json{{"version_id", nullptr}, {"project_id", projectId}, {"file_name", nullptr}, {"dependency_type", type}};
}

json FakeModrinth::fixture(const std::string& name) {
  return json::parse(read_file(fixture_path("modrinth/" + name)));
}

// Gives every file of a fixture's versions local bytes, "jar of <filename>", points its url at the
// CDN route and replaces only hashes.sha1. Versions without a files array stay as they are, and
// files with the same filename share one route.
json FakeModrinth::localize_versions(json versions, std::map<std::string, std::string>* bytes) {
  for (auto& v : versions) {
    if (!v.contains("files") || !v["files"].is_array()) continue;
    for (auto& f : v["files"]) {
      const std::string filename = f.value("filename", "");
      const std::string content = "jar of " + filename;
      server_.on("GET", "/cdn/" + filename, Reply::bytes(content, "application/java-archive"));
      f["url"] = file_url(filename);
      f["hashes"]["sha1"] = sha1_hex(content);
      if (bytes) (*bytes)[filename] = content;
    }
  }
  return versions;
}

// Returns the targets, with their query strings, of the logged requests on prefix_+path, in log
// order. The log covers the whole shared server.
std::vector<std::string> FakeModrinth::targets(const std::string& path) const {
  std::vector<std::string> out;
  for (const auto& r : server_.requests())
    if (r.path == prefix_ + path) out.push_back(r.target);
  return out;
}

}  // namespace vexo::fakes
