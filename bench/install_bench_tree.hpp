#pragma once
// The game files the benchmark installs, written under the web server's root: the real library
// lists of the fixtures with generated bodies, or `scale` times as many libraries and assets
// (a scale below 1 makes the bodies and the asset count smaller instead), and a Java runtime
// archive of the real size.
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Tree {
  std::string label;
  std::string base;  // the address every file of this tree is served under
  std::size_t library_items = 0, assets = 0;
  double library_mb = 0, client_mb = 0, asset_mb = 0;
  // Relative to the game folder.
  std::vector<std::pair<std::string, std::string>> fetches;  // url, output: every request of a cold install
  std::vector<std::string> hashed;                           // jars with a known digest, client jar first
  std::vector<std::string> unhashed;                         // jars without one
  std::vector<std::string> asset_objects;
  std::string runtime_url;  // the runtime archive, also the first of `fetches`
};

// `base` is served from `root`: a server path /p of the tree is the file root / p.
// The runtime archive is the file `runtime`, which must already exist (`write_runtime_tree` and tar).
Tree make_tree(const std::string& label, const std::string& base, const std::filesystem::path& root, double scale,
               const std::filesystem::path& runtime);

// A runtime's files under `folder` as a JRE 21 has them: one large module image, some tens of
// shared libraries, a few hundred small legal and configuration files; about 125 MB that
// gzip makes about 45 MB of. Returns the number of files.
std::size_t write_runtime_tree(const std::filesystem::path& folder);

}  // namespace bench
