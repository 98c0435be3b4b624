#pragma once
// The one transfer of the HTTP client. A session keeps its curl handle, and with it the
// connections that handle opened, from one request to the next: a caller with many requests
// to the same peer (a download batch's slot, a modpack's files) keeps one session and pays for
// one connection. A session is used by one thread at a time.
#include <cstdint>
#include <memory>

#include "net/http_client.hpp"

namespace vexo::net {

// DNS answers and TLS sessions shared by the sessions of a batch. Connections stay with their
// session: libcurl documents a connection cache shared between threads as unsafe.
class HttpShare {
 public:
  // For the benchmarks' A/B rounds: switched off, every session keeps its own caches.
  static void set_enabled(bool enabled);
  static bool enabled();

  HttpShare();
  ~HttpShare();
  HttpShare(const HttpShare&) = delete;
  HttpShare& operator=(const HttpShare&) = delete;

 private:
  friend class HttpSession;
  struct State;
  std::unique_ptr<State> state_;
};

class HttpSession {
 public:
  // `share`, when given, must outlive the session.
  explicit HttpSession(HttpClient client, HttpShare* share = nullptr);
  ~HttpSession();
  HttpSession(HttpSession&&) = delete;
  HttpSession& operator=(HttpSession&&) = delete;

  // For the benchmarks' A/B rounds: switched off, a body that goes to a sink comes in curl's
  // default pieces instead of 256 KiB ones.
  static void set_large_pieces(bool enabled);

  // As `HttpClient::send`, on this session's handle.
  HttpResult send(const HttpRequest& request, const BodySink* sink = nullptr);
  HttpResult get(std::string url);

  const HttpClient& client() const { return client_; }

 private:
  struct Handle;
  // One hop; `time_left` is what remains of the request's total time, when it has one.
  HttpResult perform(const HttpRequest& request, const BodySink* sink,
                     std::optional<std::chrono::milliseconds> time_left);

  HttpClient client_;
  HttpShare* share_ = nullptr;
  std::unique_ptr<Handle> handle_;
};

}  // namespace vexo::net
