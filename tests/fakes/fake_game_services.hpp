#pragma once
// Mojang (version manifest, version JSON, client jar, libraries, resources), Fabric (meta and
// Maven) and Adoptium on one fake server. FakeGameInstall is the one-call set-up: it serves a
// small but complete installation and points the endpoint table at it for its lifetime.
#include <string>

#include "fakes/endpoints_override.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/game_content.hpp"

namespace vexo::fakes {

class FakeGameServices {
 public:
  explicit FakeGameServices(GameContentOptions options = {});

  FakeHttpServer& server() { return server_; }
  std::string base() const { return server_.base(); }
  const GameContent& content() const { return content_; }
  // Serves other bytes (or another reply) at one of the content's paths.
  void replace(const std::string& path, Reply reply) { server_.on("GET", path, std::move(reply)); }

 private:
  FakeHttpServer server_;
  GameContent content_;
};

// Only the game's services; every other endpoint keeps its value.
inline void point_game_endpoints(EndpointsOverride& endpoints, const std::string& base) {
  endpoints.edit([&](core::Endpoints& t) {
    t.mojangMeta = base;
    t.mojangResources = base + "/resources/";
    t.fabricMeta = base;
    t.fabricMaven = base + "/maven/";
    t.adoptium = base;
  });
}

struct FakeGameInstall {
  explicit FakeGameInstall(GameContentOptions options = {}) : services(std::move(options)) {
    point_game_endpoints(endpoints, services.base());
  }
  FakeGameServices services;
  EndpointsOverride endpoints;
};

}  // namespace vexo::fakes
