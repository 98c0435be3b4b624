#pragma once
// The one transfer of the HTTP client. A session keeps its curl handle, and with it the
// connections that handle opened, from one request to the next: a caller with many requests
// to the same peer (a download batch's slot, a modpack's files) keeps one session and pays for
// one connection. A session is used by one thread at a time.
#include <cstdint>
#include <memory>

#include "net/http_client.hpp"

namespace vexo::net {

class HttpSession {
 public:
  explicit HttpSession(HttpClient client);
  ~HttpSession();
  HttpSession(HttpSession&&) = delete;
  HttpSession& operator=(HttpSession&&) = delete;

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
  std::unique_ptr<Handle> handle_;
};

}  // namespace vexo::net
