// vexo-devhost: the command interface and the built front end over HTTP on 127.0.0.1, for
// browser tests and black-box tests of the back end. Windows do not exist here.
#include <algorithm>
#include <httplib.h>
#include <sys/socket.h>

#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <list>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>
#include <string_view>

#include "commands/arguments.hpp"
#include "commands/dispatcher.hpp"
#include "core/endpoints.hpp"
#include "util/json.hpp"

namespace {

using namespace vexo;

// Fans events out to every open /events stream.
class EventHub {
 public:
  struct Subscriber {
    std::deque<std::string> queue;
  };

  void publish(std::string line) {
    std::lock_guard lock(mutex_);
    for (auto& s : subscribers_) s.queue.push_back(line);
    changed_.notify_all();
  }
  std::list<Subscriber>::iterator subscribe() {
    std::lock_guard lock(mutex_);
    return subscribers_.emplace(subscribers_.end());
  }
  void unsubscribe(std::list<Subscriber>::iterator it) {
    std::lock_guard lock(mutex_);
    subscribers_.erase(it);
  }
  // Waits up to a second for a line; empty when none came (the caller sends a keep-alive).
  std::optional<std::string> next(std::list<Subscriber>::iterator it) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(1), [&] { return !it->queue.empty(); });
    if (it->queue.empty()) return std::nullopt;
    std::string line = std::move(it->queue.front());
    it->queue.pop_front();
    return line;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Subscriber> subscribers_;
};

class DevHostApp : public platform::AppHandle {
 public:
  explicit DevHostApp(EventHub& hub) : hub_(hub) {}
  Status emit(std::string_view event, const json& payload) override {
    hub_.publish(dump_compact(json{{"event", event}, {"payload", payload}}));
    return {};
  }
  bool has_window(std::string_view label) override { return label == "main"; }
  Status hide_window(std::string_view) override { return {}; }
  Status show_window(std::string_view) override { return {}; }
  Status focus_window(std::string_view) override { return {}; }
  Status close_window(std::string_view) override { return {}; }
  Status open_web_window(const platform::WebWindowOptions&, platform::NavigationHandler,
                         platform::WindowEventHandler) override {
    return fail("the development host has no windows: sign in with Microsoft from the launcher itself");
  }

 private:
  EventHub& hub_;
};

// httplib listens with a queue of 5, which resets connections when a few dozen clients arrive at
// once; listening again on the bound socket sets the system's usual backlog.
class DevServer : public httplib::Server {
 public:
  bool use_system_backlog() { return ::listen(svr_sock_, SOMAXCONN) == 0; }
};

// One worker per connection, started when none is free, so that an idle or slow connection (one
// trickling its header, an open event stream) holds only its own worker and never delays a call.
// Bounded, so that a flood of connections queues instead of exhausting the process.
class ConnectionWorkers : public httplib::TaskQueue {
 public:
  explicit ConnectionWorkers(std::size_t most) : most_(most) {}

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(fn));
    if (jobs_.size() > idle_ && workers_.size() < most_) workers_.emplace_back([this] { run(); });
    else ready_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (auto& w : workers_) w.join();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const std::size_t most_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;  // touched under mutex_; joined at shutdown
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// The largest body a call legitimately sends is a settings record or an avatar upload's data URL
// (a 256-pixel JPEG, some hundred KiB); 64 MiB leaves room for a wallpaper kept in the settings
// and still keeps a runaway or hostile client from filling the memory.
constexpr std::size_t kMaxBody = 64u * 1024 * 1024;

// A request carries a body only with a Content-Length or a chunked transfer coding; httplib would
// otherwise wait for the connection's end, and a body-less POST (curl -X POST) would hang.
bool has_body(const httplib::Request& req) {
  if (req.has_header("Content-Length")) return true;
  std::string coding = req.get_header_value("Transfer-Encoding");
  for (auto& c : coding) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return coding.find("chunked") != std::string::npos;
}

std::string content_type(const std::filesystem::path& path) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".json", "application/json"},
      {".png", "image/png"},                 {".jpg", "image/jpeg"},
      {".svg", "image/svg+xml"},             {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
  };
  auto ext = path.extension().string();
  for (auto [e, t] : types)
    if (ext == e) return t;
  return "application/octet-stream";
}

int usage() {
  std::cerr << "usage: vexo-devhost --port N [--endpoints FILE] [--dist DIR]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::filesystem::path dist = std::filesystem::path(VEXO_SOURCE_DIR) / "frontend" / "dist";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--endpoints" && i + 1 < argc) {
      std::ifstream in(argv[++i]);
      std::stringstream text;
      text << in.rdbuf();
      auto overrides = parse_json(text.str());
      if (!overrides) {
        std::cerr << "vexo-devhost: " << argv[i] << ": " << overrides.error() << "\n";
        return 2;
      }
      if (auto applied = core::apply_endpoint_overrides(*overrides); !applied) {
        std::cerr << "vexo-devhost: " << applied.error() << "\n";
        return 2;
      }
    } else if (arg == "--dist" && i + 1 < argc) {
      dist = argv[++i];
    } else {
      return usage();
    }
  }
  if (port <= 0 || port > 65535) return usage();

  EventHub hub;
  DevHostApp app(hub);
  commands::WorkerPool pool;
  commands::CommandDispatcher dispatcher(app, pool);
  DevServer server;
  server.new_task_queue = [] { return new ConnectionWorkers(1024); };
  // A client silent for 5 s while it sends a request (its header or body) is dropped, and so is a
  // kept-alive connection idle for 5 s between requests.
  server.set_read_timeout(std::chrono::seconds(5));
  server.set_keep_alive_timeout(5);
  server.set_payload_max_length(kMaxBody);
  // Answers leave in two writes (head, then body); without this, Nagle's algorithm holds the body
  // until the client's delayed ACK, some 40 ms per call on a kept-alive connection. Accepted
  // sockets take the option from the listening one.
  server.set_tcp_nodelay(true);
  // A page or a script keeps one connection for all its calls (httplib closes it after 5).
  server.set_keep_alive_max_count(1'000'000);

  server.Post(R"(/invoke/([^/]+))", [&](const httplib::Request& req, httplib::Response& res,
                                          const httplib::ContentReader& read_body) {
    std::string name = req.matches[1];
    std::string body;
    // An announced length past the bound is refused before a byte is read; a chunked body
    // announces none, so it is counted as it comes.
    bool too_large = std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > kMaxBody;
    bool read = true;
    if (has_body(req) && !too_large) {
      read = read_body([&](const char* data, std::size_t size) {
        if (body.size() + size > kMaxBody) {
          too_large = true;
          return false;
        }
        // Grown by doubling, but never past the bound.
        if (body.size() + size > body.capacity())
          body.reserve(std::min(kMaxBody, std::max(body.size() * 2, body.size() + size)));
        body.append(data, size);
        return true;
      });
    }
    if (too_large) {
      res.status = 413;
      res.set_content(dump_compact(json{{"error", "the body is larger than 64 MiB"}}), "application/json");
      res.set_header("Connection", "close");
      return;
    }
    if (!read) {
      res.status = 400;
      res.set_content(dump_compact(json{{"error", "the body could not be read"}}), "application/json");
      return;
    }
    // No body: no arguments. Read strictly, as the window's bridge reads them.
    auto args = commands::read_arguments_text(body);
    if (!args) {
      res.status = 400;
      res.set_content(dump_compact(json{{"error", "the body is not JSON: " + args.error()}}), "application/json");
      return;
    }
    auto answer = std::make_shared<std::promise<Result<json>>>();
    auto future = answer->get_future();
    bool handled = dispatcher.handle(
        name, std::move(args->values), [answer](Result<json> r) { answer->set_value(std::move(r)); }, args->repeated);
    if (!handled) {
      res.status = 404;
      res.set_content(dump_compact(json{{"error", "command " + name + " not found"}}), "application/json");
      return;
    }
    Result<json> result = future.get();
    if (result) {
      res.set_content(dump_compact(*result), "application/json");
    } else {
      res.status = 400;
      res.set_content(dump_compact(json{{"error", result.error()}}), "application/json");
    }
  });

  server.Get("/events", [&](const httplib::Request&, httplib::Response& res) {
    auto sub = hub.subscribe();
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [&hub, sub](std::size_t, httplib::DataSink& sink) {
          auto line = hub.next(sub);
          std::string chunk = line ? "data: " + *line + "\n\n" : std::string(": keep-alive\n\n");
          return sink.write(chunk.data(), chunk.size());
        },
        [&hub, sub](bool) { hub.unsubscribe(sub); });
  });

  server.Get(R"(/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
    std::filesystem::path relative = req.matches[1].str();
    if (relative.empty()) relative = "index.html";
    std::filesystem::path file = (dist / relative).lexically_normal();
    bool inside = file.string().starts_with(dist.lexically_normal().string());
    if (!inside || !std::filesystem::is_regular_file(file)) file = dist / "index.html";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      res.status = 404;
      res.set_content("frontend/dist is not built", "text/plain");
      return;
    }
    std::stringstream body;
    body << in.rdbuf();
    res.set_content(body.str(), content_type(file));
  });

  if (!server.bind_to_port("127.0.0.1", port)) {
    std::cerr << "vexo-devhost: cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  if (!server.use_system_backlog()) {
    std::cerr << "vexo-devhost: cannot widen the listen queue\n";
    return 1;
  }
  std::cerr << "vexo-devhost: http://127.0.0.1:" << port << "/\n";
  server.listen_after_bind();
  return 0;
}
