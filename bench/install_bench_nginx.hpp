/*
 * Writes an nginx config under a prefix folder, starts nginx in the foreground from it, waits
 * until its port takes connections, and stops it on destruction. A zero pid_ marks that nothing
 * was started, and both the wait loop and the destructor honour it; requests_logged reads the
 * access log back from the prefix.
 */
#pragma once
// nginx on 127.0.0.1 serving a folder, for the benchmarks that compare against curl.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

namespace fs = std::filesystem;

// Binding to port 0 lets the kernel choose an unused loopback port, and getsockname reads that
// port back before the socket is closed.
inline int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

inline bool port_open(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

class Nginx {
 public:
  Nginx(const fs::path& prefix, const fs::path& root, int port) : prefix_(prefix) {
    fs::create_directories(prefix / "tmp");
    std::ofstream conf(prefix / "nginx.conf");
    // nginx started as root hands its workers to another user unless told otherwise; this line
    // keeps the workers able to open what this process created.
    if (geteuid() == 0) conf << "user root;\n";
    // daemon off keeps nginx in the foreground, so the spawned pid is the master process that the
    // destructor signals and reaps.
    conf << "worker_processes 4;\n"
         << "pid " << (prefix / "nginx.pid").string() << ";\n"
         << "error_log " << (prefix / "error.log").string() << ";\n"
         << "daemon off;\n"
         << "events { worker_connections 1024; }\n"
         << "http {\n"
         << "  access_log " << (prefix / "access.log").string() << ";\n"
         << "  sendfile on; tcp_nopush on; tcp_nodelay on;\n"
         << "  keepalive_requests 100000;\n"
         << "  default_type application/octet-stream;\n";
    // The temporary folders also stay under the prefix.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
      conf << "  " << kind << "_temp_path " << (prefix / "tmp" / kind).string() << ";\n";
    conf << "  server { listen 127.0.0.1:" << port << "; root " << root.string() << "; }\n"
         << "}\n";
    conf.close();
    std::vector<std::string> args{"nginx", "-p", prefix.string(), "-e", (prefix / "error.log").string(), "-c",
                                  (prefix / "nginx.conf").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // If the spawn fails, pid_ is zeroed, which skips both the wait below and the destructor's
    // kill.
    if (posix_spawnp(&pid_, "nginx", nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    // Polls up to 500 times at 10 ms, about 5 s in all, and stops at the first accepted
    // connection.
    for (int i = 0; i < 500 && pid_ && !port_open(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ready_ = pid_ && port_open(port);
  }
  ~Nginx() {
    if (!pid_) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool ready() const { return ready_; }
  // Counts one newline per logged request; a missing log reads as an empty range and counts zero.
  std::size_t requests_logged() const {
    std::ifstream log(prefix_ / "access.log");
    return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(log), {}, '\n'));
  }

 private:
  fs::path prefix_;
  pid_t pid_ = 0;
  bool ready_ = false;
};

}  // namespace bench
