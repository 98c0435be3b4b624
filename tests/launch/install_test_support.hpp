#pragma once
// Small helpers shared by the installation step tests.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/recording_app.hpp"
#include "net/http_client.hpp"

namespace vexo::launch::install_test {

inline net::HttpClient client() {
  return net::HttpClient(net::HttpClientOptions{.user_agent = "t", .timeout = std::chrono::seconds(30)});
}

inline void write(const std::filesystem::path& p, const std::string& bytes = "x") {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The "launch-progress" payloads in the order they were emitted.
inline std::vector<json> progress(const fakes::RecordingApp& app) {
  std::vector<json> out;
  for (const auto& e : app.events())
    if (e.name == "launch-progress") out.push_back(e.payload);
  return out;
}

inline json step(const std::string& text, int percent) { return json{{"step", text}, {"percent", percent}}; }

}  // namespace vexo::launch::install_test
