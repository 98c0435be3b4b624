// Fake download services for tests/blackbox/launch_devhost.sh: Mojang, Fabric and Adoptium
// (a small installation of 1.21.4) and the client-mod mirror, on 127.0.0.1.
//
// Usage: launch_fake_services STATE_DIR
// Writes STATE_DIR/endpoints.json (for vexo-devhost --endpoints) once it is listening; every
// other outside address there points at a closed port. While STATE_DIR/hold exists, a manifest
// request waits (after creating STATE_DIR/manifest-asked), so a script can catch a launch
// mid-preparation. Runs until SIGTERM or SIGINT.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "fakes/fake_client_mods.hpp"
#include "fakes/fake_game_services.hpp"
#include "blackbox/fake_services_main.hpp"
#include "util/json.hpp"

namespace fs = std::filesystem;
using namespace vexo;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: launch_fake_services STATE_DIR\n";
    return 2;
  }
  const fs::path state = argv[1];

  const sigset_t stop_signals = blackbox::block_stop_signals();

  fakes::FakeGameServices game;
  fakes::FakeHttpServer mirror;
  fakes::FakeClientMods mods(mirror);
  const std::vector<fakes::FakeModFile> files = {{.name = "Vexorellium-3.1.0.jar", .bytes = "client jar"},
                                                 {.name = "fabric-api.jar", .bytes = "fabric api"}};
  mods.publish("3.1.0", files);
  const std::string manifest = dump_compact(mods.manifest("3.1.0", files, "0.16.10"));
  for (const char* path : {"/dl/manifest.json", "/dl/manifest-1.21.4.json"}) {
    mirror.on("GET", path, [state, manifest](const fakes::RecordedRequest&) {
      std::ofstream(state / "manifest-asked") << "";
      while (fs::exists(state / "hold")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return fakes::Reply::json(manifest);
    });
  }

  const std::string base = game.base();
  json endpoints = blackbox::closed_endpoints();
  endpoints["mojangMeta"] = base;
  endpoints["mojangResources"] = base + "/resources/";
  endpoints["fabricMeta"] = base;
  endpoints["fabricMaven"] = base + "/maven/";
  endpoints["adoptium"] = base;
  endpoints["downloadMirrorBases"][0] = mods.base();
  blackbox::publish_endpoints(state, endpoints);
  blackbox::wait_for_stop(stop_signals);
  return 0;
}
