#pragma once
// Points the table of outside addresses at fakes for the life of the object.
#include "core/endpoints.hpp"

namespace vexo::fakes {

class EndpointsOverride {
 public:
  EndpointsOverride() : saved_(core::endpoints()) {}
  ~EndpointsOverride() { core::set_endpoints(saved_); }
  // Every address, including the maker's, at one server.
  void all_to(const std::string& base) {
    core::Endpoints t = core::endpoints();
    for (auto* s : {&t.mojangMeta, &t.fabricMeta, &t.adoptium, &t.microsoftLogin, &t.xboxUserAuth, &t.xsts,
                    &t.minecraftServices, &t.telegramApi, &t.makerWeb})
      *s = base;
    t.mojangResources = base + "/resources/";
    t.fabricMaven = base + "/maven/";
    t.modrinthApi = base + "/v2";
    t.updateFeed = base + "/dl/latest.json";
    t.accountServiceBases = {base, base, base};
    t.downloadMirrorBases = {base + "/dl", base + "/dl", base + "/dl"};
    core::set_endpoints(t);
  }
  template <class F>
  void edit(F&& change) {
    core::Endpoints t = core::endpoints();
    change(t);
    core::set_endpoints(t);
  }

 private:
  core::Endpoints saved_;
};

}  // namespace vexo::fakes
