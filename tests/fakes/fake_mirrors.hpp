#pragma once
// The maker's three download mirrors, each its own server on 127.0.0.1 serving "/dl/...".
#include <array>
#include <memory>
#include <string>

#include "fakes/fake_http_server.hpp"

namespace vexo::fakes {

class FakeMirrors {
 public:
  FakeMirrors();

  FakeHttpServer& server(std::size_t index) { return *servers_.at(index); }
  // "http://127.0.0.1:PORT/dl" for each mirror, in order: the value of downloadMirrorBases.
  std::array<std::string, 3> bases() const;
  std::string base(std::size_t index) const;

  // One mirror's changelog.json.
  void serve_changelog(std::size_t index, Reply reply);
  // A small changelog in the format the Play screen reads.
  static std::string sample_changelog();

 private:
  std::array<std::unique_ptr<FakeHttpServer>, 3> servers_;
};

}  // namespace vexo::fakes
