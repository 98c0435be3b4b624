#pragma once
// A scripted HTTP server on 127.0.0.1 for tests: answers per method and path, records every
// request, and can delay, trickle or cut an answer. Fake services are built on it.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace vexo::fakes {

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};        // before anything is sent
  std::chrono::milliseconds chunk_delay{0};  // between chunks of `chunk_size` bytes
  std::size_t chunk_size = 0;                // 0: the body in one piece
  bool cut_mid_body = false;                 // announce the full length, send half, drop the connection

  static Reply json(std::string body, int status = 200) { return Reply{.status = status, .body = std::move(body)}; }
  static Reply bytes(std::string body, std::string type = "application/octet-stream") {
    return Reply{.status = 200, .body = std::move(body), .content_type = std::move(type)};
  }
  static Reply status_only(int status) { return Reply{.status = status, .body = "", .content_type = "text/plain"}; }
};

struct RecordedRequest {
  std::string method;
  std::string path;  // without the query
  std::string target;  // path and query as sent
  std::multimap<std::string, std::string> params;  // decoded query (and form) parameters
  std::multimap<std::string, std::string> headers;  // as received (httplib compares names without case)
  std::string body;
  int remote_port = 0;  // the client's end of the connection: one port, one connection

  std::string header(const std::string& name) const;
  std::string param(const std::string& name) const;
};

using Handler = std::function<Reply(const RecordedRequest&)>;

class FakeHttpServer {
 public:
  FakeHttpServer();
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT"
  std::string base() const;

  // Exact method and path (no query). Later registrations replace earlier ones.
  void on(const std::string& method, const std::string& path, Reply reply);
  void on(const std::string& method, const std::string& path, Handler handler);
  // Any path that starts with `prefix`, when no exact entry matches (longest prefix wins).
  void on_prefix(const std::string& method, const std::string& prefix, Handler handler);

  std::vector<RecordedRequest> requests() const;
  std::size_t count(const std::string& path) const;
  std::size_t total_requests() const;
  void clear_requests();
  // The most requests this server was answering at the same moment.
  int max_in_flight() const { return max_in_flight_.load(); }
  // How many connections the recorded requests came over.
  std::size_t connections() const;

 private:
  Reply dispatch(const RecordedRequest& request);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Handler> exact_;
  std::map<std::pair<std::string, std::string>, Handler> prefixes_;
  std::vector<RecordedRequest> log_;
  std::atomic<int> in_flight_{0};
  std::atomic<int> max_in_flight_{0};
};

// The bytes of a file (fixtures, test data); empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Path of a file under tests/fixtures.
std::string fixture_path(const std::string& relative);

}  // namespace vexo::fakes
