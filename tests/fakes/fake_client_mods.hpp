#pragma once
// The maker's download mirror as far as the client's mods go: the manifest under "/dl" and the
// mod files it names. Routes are added to a FakeHttpServer, so one server can play several fakes.
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_http_server.hpp"
#include "util/json.hpp"

namespace vexo::fakes {

struct FakeModFile {
  std::string name;
  std::string bytes;
  bool required = true;
  bool recommended = false;
  // The digest written into the manifest: by default the real one; "" for none; any text to lie.
  std::optional<std::string> sha256;
};

class FakeClientMods {
 public:
  // Routes go under `prefix` + "/" (the mirror's "/dl"); the manifest's "url" of each file points
  // at `prefix` + "/files/" + name on the same server.
  explicit FakeClientMods(FakeHttpServer& server, std::string prefix = "/dl");

  // Serves "manifest.json" and "manifest-1.21.4.json" with these files; a missing loader leaves
  // "loaderVersion" out of the manifest.
  void publish(const std::string& version, const std::vector<FakeModFile>& files,
               std::optional<std::string> loader = "0.16.10");
  // The manifest `publish` serves.
  json manifest(const std::string& version, const std::vector<FakeModFile>& files,
                const std::optional<std::string>& loader) const;

  std::string base() const { return server_.base() + prefix_; }
  // Requests for one mod file under the mirror path and under the "url" path.
  std::size_t mirror_hits(const std::string& name) const { return server_.count(prefix_ + "/" + name); }
  std::size_t url_hits(const std::string& name) const { return server_.count(prefix_ + "/files/" + name); }

 private:
  FakeHttpServer& server_;
  std::string prefix_;
};

}  // namespace vexo::fakes
