#include "fakes/fake_http_server.hpp"

#include <httplib.h>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace vexo::fakes {

// Linear scan that compares names without case, so an absent header and an empty one both give an
// empty string.
std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  return "";
}

// An empty string when the parameter is absent.
std::string RecordedRequest::param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? "" : it->second;
}

FakeHttpServer::FakeHttpServer() : server_(std::make_unique<httplib::Server>()) {
  // Enough threads that a bounded-concurrency test is limited by the client, not by us.
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  // Up to 1000 requests may share one connection, so a client that reuses connections shows up as
  // few ports in connections().
  server_->set_keep_alive_max_count(1000);
  server_->set_tcp_nodelay(true);
  auto route = [this](const httplib::Request& req, httplib::Response& res) {
    int now = ++in_flight_;
    // Lock-free maximum: the loop retries only while now is still above the peak.
    // compare_exchange_weak reloads seen when another thread changed it.
    for (int seen = max_in_flight_.load(); now > seen && !max_in_flight_.compare_exchange_weak(seen, now);) {
    }
    // The request is logged before dispatch, so a request that ends in 404 is recorded too.
    RecordedRequest recorded{req.method, req.path, req.target, {}, {}, req.body};
    recorded.remote_port = req.remote_port;
    for (const auto& [k, v] : req.params) recorded.params.emplace(k, v);
    for (const auto& [k, v] : req.headers) recorded.headers.emplace(k, v);
    {
      std::lock_guard lock(mutex_);
      log_.push_back(recorded);
    }
    // dispatch releases the mutex before it runs the handler, so a handler may call on() or
    // requests() without deadlocking.
    Reply reply = dispatch(recorded);
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    // The body moves into a shared_ptr because httplib calls the provider after this lambda
    // returns, and the announced length is always the full size. Example with a 1000-byte body,
    // chunk 300 and cut: it writes 300 bytes, then min(300, 500-300)=200, and at offset 500 it
    // returns false, which drops the connection.
    if (reply.cut_mid_body || reply.chunk_size > 0) {
      auto body = std::make_shared<std::string>(std::move(reply.body));
      std::size_t chunk = reply.chunk_size > 0 ? reply.chunk_size : body->size();
      bool cut = reply.cut_mid_body;
      auto pause = reply.chunk_delay;
      res.set_content_provider(body->size(), reply.content_type,
                               [body, chunk, cut, pause](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (cut && offset >= body->size() / 2) return false;
                                 // The pause falls between chunks only, never before the first.
                                 if (offset > 0 && pause.count() > 0) std::this_thread::sleep_for(pause);
                                 std::size_t n = std::min(chunk, body->size() - offset);
                                 if (cut) n = std::min(n, body->size() / 2 - offset);
                                 sink.write(body->data() + offset, n);
                                 return true;
                               });
    } else {
      res.set_content(reply.body, reply.content_type);
    }
    // The count ends when the route returns, while httplib may still be writing a streamed body.
    --in_flight_;
  };
  server_->Get(".*", route);
  server_->Post(".*", route);
  server_->Put(".*", route);
  server_->Delete(".*", route);
  server_->Patch(".*", route);
  server_->Options(".*", route);

  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake server: cannot bind 127.0.0.1");
  // Waiting for is_running keeps a request sent right after construction from being refused.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer() {
  // stop() makes listen_after_bind return, which the join needs; joining first would block
  // forever.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeHttpServer::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeHttpServer::on(const std::string& method, const std::string& path, Reply reply) {
  on(method, path, [reply](const RecordedRequest&) { return reply; });
}

void FakeHttpServer::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  exact_[{method, path}] = std::move(handler);
}

void FakeHttpServer::on_prefix(const std::string& method, const std::string& prefix, Handler handler) {
  std::lock_guard lock(mutex_);
  prefixes_[{method, prefix}] = std::move(handler);
}

Reply FakeHttpServer::dispatch(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // An exact entry wins; otherwise the longest prefix registered for this method wins.
    if (auto it = exact_.find({request.method, request.path}); it != exact_.end()) {
      handler = it->second;
    } else {
      std::size_t best = 0;
      for (const auto& [key, h] : prefixes_) {
        if (key.first == request.method && request.path.starts_with(key.second) && key.second.size() >= best) {
          best = key.second.size();
          handler = h;
        }
      }
    }
  }
  if (!handler) return Reply{.status = 404, .body = "not found", .content_type = "text/plain"};
  return handler(request);
}

// Returns a copy, so callers can iterate while new requests keep being logged.
std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::size_t FakeHttpServer::count(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return std::count_if(log_.begin(), log_.end(), [&](const RecordedRequest& r) { return r.path == path; });
}

// Counts distinct client ports among the requests logged since the last clear_requests.
std::size_t FakeHttpServer::connections() const {
  std::lock_guard lock(mutex_);
  std::set<int> ports;
  for (const auto& r : log_) ports.insert(r.remote_port);
  return ports.size();
}

std::size_t FakeHttpServer::total_requests() const {
  std::lock_guard lock(mutex_);
  return log_.size();
}

void FakeHttpServer::clear_requests() {
  std::lock_guard lock(mutex_);
  log_.clear();
  // in_flight_ is left as it is, because requests may still be running.
  max_in_flight_ = 0;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string fixture_path(const std::string& relative) { return std::string(VEXO_FIXTURES_DIR) + "/" + relative; }

}  // namespace vexo::fakes
