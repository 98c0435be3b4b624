/*
 * Three separate FakeHttpServers stand for the mirrors, each on its own port. base() appends
 * "/dl", so a route must sit under "/dl/..." to be reached from a mirror base, as
 * serve_changelog's does.
 */
#include "fakes/fake_mirrors.hpp"

namespace vexo::fakes {

FakeMirrors::FakeMirrors() {
  for (auto& s : servers_) s = std::make_unique<FakeHttpServer>();
}

std::array<std::string, 3> FakeMirrors::bases() const { return {base(0), base(1), base(2)}; }

std::string FakeMirrors::base(std::size_t index) const { return servers_.at(index)->base() + "/dl"; }

void FakeMirrors::serve_changelog(std::size_t index, Reply reply) {
  server(index).on("GET", "/dl/changelog.json", std::move(reply));
}

std::string FakeMirrors::sample_changelog() {
  return R"([{"version":"2.0.2","items":[{"ru":"Вход через Microsoft","en":"Microsoft sign-in"},)"
         R"({"ru":"Гардероб","en":"Wardrobe"}]},{"version":"2.0.1","items":[]}])";
}

}  // namespace vexo::fakes
