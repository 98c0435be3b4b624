// A fake Modrinth for tests/blackbox/mods_devhost.sh: search (a recorded answer), two projects
// with their versions and jars, and plain files for a modpack, on 127.0.0.1. Writes
// STATE/endpoints.json for the development host and STATE/base (the server's address), appends
// each search request's target to STATE/search.log, and runs until SIGTERM.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>

#include "fakes/fake_http_server.hpp"
#include "fakes/fake_modrinth.hpp"
#include "blackbox/fake_services_main.hpp"
#include "util/json.hpp"

namespace fs = std::filesystem;
using namespace vexo;
using fakes::FakeModrinth;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: mods_fake_modrinth STATE_DIR\n";
    return 2;
  }
  const fs::path state = argv[1];

  const sigset_t stop_signals = blackbox::block_stop_signals();

  fakes::FakeHttpServer server;
  FakeModrinth modrinth(server);

  const std::string recorded = fakes::read_file(fakes::fixture_path("modrinth/search-sodium.rloaded.json"));
  auto log_mutex = std::make_shared<std::mutex>();
  server.on("GET", "/v2/search", [state, recorded, log_mutex](const fakes::RecordedRequest& r) {
    std::lock_guard lock(*log_mutex);
    std::ofstream(state / "search.log", std::ios::app) << r.target << "\n";
    return fakes::Reply::json(recorded);
  });

  // Sodium, and Iris which requires Sodium and Fabric API.
  modrinth.add_project("AANobbMI", "sodium", "Sodium");
  modrinth.set_versions(
      "AANobbMI",
      json::array({FakeModrinth::version("sod-beta", "mc1.21.11-0.7.0-beta", "beta", json::array({"1.21.11"}),
                                         json::array({modrinth.serve_file({"sodium-fabric-0.7.0-beta.jar", "sodium beta"})})),
                   FakeModrinth::version("sod-rel", "mc1.21.11-0.6.13", "release", json::array({"1.21.11"}),
                                         json::array({modrinth.serve_file({"sodium-fabric-0.6.13+mc1.21.11.jar", "sodium"})}))}));
  modrinth.add_project("YL0pUsq1", "iris", "Iris Shaders");
  modrinth.set_versions(
      "YL0pUsq1",
      json::array({FakeModrinth::version(
          "iris-rel", "1.8.8+1.21.11", "release", json::array({"1.21.11"}),
          json::array({modrinth.serve_file({"iris-fabric-1.8.8+mc1.21.11.jar", "iris"})}),
          json::array({FakeModrinth::dependency("AANobbMI", "required"), FakeModrinth::dependency("P7dR8mSH", "required")}))}));
  modrinth.add_project("optifabric", "optifabric", "OptiFabric");

  // Files a modpack names (the script writes the pack with their digests).
  modrinth.serve_file({"packmod-1.0.jar", "pack mod"});
  modrinth.serve_file({"liar-1.0.jar", "not what the pack says"});

  json endpoints = blackbox::closed_endpoints();
  endpoints["modrinthApi"] = modrinth.api_base();
  std::ofstream(state / "base") << server.base();
  blackbox::publish_endpoints(state, endpoints);
  blackbox::wait_for_stop(stop_signals);
  return 0;
}
