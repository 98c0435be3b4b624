#pragma once
// The account service at its three bases (three servers on 127.0.0.1), and an address on
// loopback where nothing answers.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "fakes/fake_http_server.hpp"
#include "util/json.hpp"

namespace vexo::fakes {

// A loopback port that refuses every connection for the life of the object (bound, never
// listening), so "cannot be reached" is immediate and no other test can take the port.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  int port() const { return port_; }
  std::string base() const;  // "http://127.0.0.1:PORT"

 private:
  std::intptr_t fd_ = -1;  // a socket: a SOCKET on Windows
  int port_ = 0;
};

class FakeAccountService {
 public:
  FakeAccountService();

  // 0 is the primary base, 1 and 2 the fall-backs. Unscripted paths answer 404 "not found".
  FakeHttpServer& server(std::size_t index) { return *servers_.at(index); }
  std::array<std::string, 3> bases() const;

  // A working service on the primary base with one account: the sign-in answers the token,
  // every other path wants "Bearer {token}" and otherwise answers 401 {"error","ok":false}.
  void serve_account(const std::string& login, const std::string& password, const std::string& token);

  // What the working service was told.
  json stored_wardrobe() const;
  bool stored_incognito() const;
  std::string last_avatar() const;
  json friends_answer;  // what GET /api/friends answers; set before requests arrive

 private:
  std::array<std::unique_ptr<FakeHttpServer>, 3> servers_;
  mutable std::mutex mutex_;
  json wardrobe_ = json::object();
  bool incognito_ = false;
  std::string avatar_;
};

}  // namespace vexo::fakes
