/*
 * Supplies two network fakes. `ClosedPort` holds a loopback port that is bound but never
 * listening, so connecting to it is refused. `FakeAccountService` runs three fake HTTP servers,
 * one per base. `serve_account` scripts the first server with a sign-in route and token-checked
 * routes. Handlers run on request threads, and they share wardrobe, incognito and avatar state
 * with test-side getters under one mutex.
 */
#include "fakes/fake_account_service.hpp"

#ifdef _WIN32
#include <winsock2.h>
#define VEXO_CLOSE_SOCKET ::closesocket
using socklen_t = int;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#define VEXO_CLOSE_SOCKET ::close
#endif

#include <stdexcept>

namespace vexo::fakes {

ClosedPort::ClosedPort() {
#ifdef _WIN32
  // The socket library is started once per process; a failed start makes every later construction
  // throw.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("closed port: no sockets");
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  // INVALID_SOCKET is mapped to -1 so one `fd_ < 0` check serves both systems.
  fd_ = s == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(s);
#else
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
#endif
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 from the zeroed address lets the system choose a free port; `getsockname` then reads
  // back which one.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("closed port: cannot bind 127.0.0.1");
  port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() {
  if (fd_ >= 0) VEXO_CLOSE_SOCKET(fd_);
}

std::string ClosedPort::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

FakeAccountService::FakeAccountService() {
  for (auto& s : servers_) s = std::make_unique<FakeHttpServer>();
  friends_answer = json{{"friends", json::array()}, {"ok", true}, {"requests", json::array()}};
}

std::array<std::string, 3> FakeAccountService::bases() const {
  return {servers_[0]->base(), servers_[1]->base(), servers_[2]->base()};
}

void FakeAccountService::serve_account(const std::string& login, const std::string& password,
                                       const std::string& token) {
  FakeHttpServer& s = server(0);
  const Reply refused = Reply::json(R"({"error":"unauthorized","ok":false})", 401);
  // Only an exact "Bearer " plus the token passes; a missing header does not.
  auto authorised = [token](const RecordedRequest& r) { return r.header("Authorization") == "Bearer " + token; };
  // Parses without exceptions, so a malformed body or a non-object such as an array becomes an
  // empty object, and lookups fall back to their defaults.
  auto body_of = [](const RecordedRequest& r) {
    auto parsed = json::parse(r.body, nullptr, false);
    return parsed.is_object() ? parsed : json::object();
  };

  s.on("POST", "/api/login", [=](const RecordedRequest& r) {
    json body = body_of(r);
    // A missing field defaults to null, and a value of another type is not equal to the string, so
    // both are refused with 401.
    if (body.value("login", json()) != json(login) || body.value("password", json()) != json(password))
      return Reply::json(R"({"error":"Неверный логин или пароль","ok":false})", 401);
    return Reply::json(dump_compact(json{{"login", login}, {"ok", true}, {"token", token}}));
  });
  s.on("GET", "/api/me", [=](const RecordedRequest& r) {
    if (!authorised(r)) return refused;
    return Reply::json(dump_compact(json{{"login", login}, {"ok", true}, {"online", true}}));
  });
  // `this` is captured for the shared state, so the service must outlive requests to its servers.
  s.on("POST", "/api/profile/avatar", [=, this](const RecordedRequest& r) {
    if (!authorised(r)) return refused;
    std::lock_guard lock(mutex_);
    json data = body_of(r).value("data", json());
    // A missing or non-string "data" stores an empty avatar rather than failing the request.
    avatar_ = data.is_string() ? data.get<std::string>() : "";
    return Reply::json(R"({"ok":true})");
  });
  s.on("POST", "/api/incognito", [=, this](const RecordedRequest& r) {
    if (!authorised(r)) return refused;
    std::lock_guard lock(mutex_);
    // Only a JSON `true` enables incognito; a missing field, "true" as text or 1 disables it.
    incognito_ = body_of(r).value("enabled", json()) == json(true);
    return Reply::json(dump_compact(json{{"incognito", incognito_}, {"ok", true}}));
  });
  s.on("GET", "/api/friends", [=, this](const RecordedRequest& r) {
    if (!authorised(r)) return refused;
    // `friends_answer` is read without the mutex.
    return Reply::json(dump_compact(friends_answer));
  });
  // Every POST under /api/friends/ with a valid token answers ok, and nothing is stored.
  s.on_prefix("POST", "/api/friends/", [=](const RecordedRequest& r) {
    if (!authorised(r)) return refused;
    return Reply::json(R"({"ok":true})");
  });
  s.on("GET", "/api/wardrobe", [=, this](const RecordedRequest& r) {
    if (!authorised(r)) return refused;
    std::lock_guard lock(mutex_);
    return Reply::json(dump_compact(json{{"ok", true}, {"wardrobe", wardrobe_}}));
  });
  s.on("POST", "/api/wardrobe", [=, this](const RecordedRequest& r) {
    if (!authorised(r)) return refused;
    std::lock_guard lock(mutex_);
    // The whole body, as `body_of` normalised it, replaces the stored wardrobe, and the answer
    // echoes it back.
    wardrobe_ = body_of(r);
    return Reply::json(dump_compact(json{{"ok", true}, {"wardrobe", wardrobe_}}));
  });
}

json FakeAccountService::stored_wardrobe() const {
  std::lock_guard lock(mutex_);
  return wardrobe_;
}

bool FakeAccountService::stored_incognito() const {
  std::lock_guard lock(mutex_);
  return incognito_;
}

std::string FakeAccountService::last_avatar() const {
  std::lock_guard lock(mutex_);
  return avatar_;
}

}  // namespace vexo::fakes
