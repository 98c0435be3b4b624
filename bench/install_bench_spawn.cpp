/*
 * Implements the Spawner. The constructor forks a helper that first reports its own peak memory
 * and then runs serve, a loop that reads one request from a pipe, spawns and reaps the program,
 * and writes back a fixed-size Reply. run writes requests in the same layout and blocks for each
 * reply, so runs happen one at a time; the destructor closes the request pipe to end the loop.
 */
#include "install_bench_spawn.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace bench {
namespace {

bool write_all(int fd, const void* data, std::size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A zero read means end of file, which is how serve learns that the benchmark has closed its end.
bool read_all(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Sent as raw bytes; after fork both sides are the same program, so they agree on the layout.
struct Reply {
  double ms;
  int status;
  long peak_kb;
};

// The spawner's loop: one request (argument count, each argument's length and bytes, the quiet
// flag), one reply, until the benchmark closes the pipe.
[[noreturn]] void serve(int in, int out) {
  for (;;) {
    std::uint32_t count = 0;
    // _Exit leaves without running exit handlers or destructors, so the state copied from the
    // parent is not flushed or torn down a second time.
    if (!read_all(in, &count, sizeof count)) std::_Exit(0);
    std::vector<std::string> args(count);
    for (auto& a : args) {
      std::uint32_t length = 0;
      if (!read_all(in, &length, sizeof length)) std::_Exit(0);
      a.resize(length);
      if (!read_all(in, a.data(), length)) std::_Exit(0);
    }
    char quiet = 0;
    if (!read_all(in, &quiet, 1)) std::_Exit(0);

    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Reply reply{0, -1, 0};
    pid_t pid = 0;
    auto start = std::chrono::steady_clock::now();
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      rusage usage{};
      ::wait4(pid, &status, 0, &usage);
      reply.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      reply.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      reply.peak_kb = usage.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (!write_all(out, &reply, sizeof reply)) std::_Exit(0);
  }
}

}  // namespace

// Reads the VmHWM line; atol skips the spaces and stops at the unit. Returns -1 when there is no
// such line.
long peak_rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  return -1;
}

Spawner::Spawner() {
  int requests[2], replies[2];
  // Close-on-exec keeps these pipe ends out of every program that either process spawns later.
  if (::pipe2(requests, O_CLOEXEC) != 0 || ::pipe2(replies, O_CLOEXEC) != 0) std::abort();
  pid_ = ::fork();
  if (pid_ < 0) std::abort();
  // The helper closes the ends it does not use, so the parent's close alone gives it end of file.
  if (pid_ == 0) {
    ::close(requests[1]);
    ::close(replies[0]);
    long own = peak_rss_kb();
    if (!write_all(replies[1], &own, sizeof own)) std::_Exit(1);
    serve(requests[0], replies[1]);
  }
  ::close(requests[0]);
  ::close(replies[1]);
  to_ = requests[1];
  from_ = replies[0];
  // Blocks on the helper's one-off report before any request can be sent.
  if (!read_all(from_, &own_peak_kb_, sizeof own_peak_kb_)) std::abort();
}

// Closing to_ first makes the helper's next read fail so that it exits, which lets waitpid return.
Spawner::~Spawner() {
  ::close(to_);
  ::close(from_);
  int status = 0;
  if (pid_ > 0) ::waitpid(pid_, &status, 0);
}

// The request is a uint32 count, then for each argument a uint32 length and its bytes, then one
// quiet byte, all in native order. For example, {"curl","-K"} takes 4 + (4+4) + (4+2) + 1 = 19
// bytes.
Run Spawner::run(const std::vector<std::string>& argv, bool quiet) {
  std::string request;
  auto put = [&](std::uint32_t v) { request.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(static_cast<std::uint32_t>(argv.size()));
  for (const auto& a : argv) {
    put(static_cast<std::uint32_t>(a.size()));
    request += a;
  }
  request += quiet ? '\1' : '\0';
  Reply reply{0, -1, 0};
  // A broken pipe yields a default Run with status -1; a failed spawn in the helper also leaves
  // status at -1.
  if (!write_all(to_, request.data(), request.size()) || !read_all(from_, &reply, sizeof reply)) return {};
  return {reply.ms, reply.status, reply.peak_kb};
}

}  // namespace bench
