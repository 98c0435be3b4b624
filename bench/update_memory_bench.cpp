// Memory of an update download that goes past the package cap: a 1.5 GB body (with and without
// a Content-Length) and a gzip stream of about 2 MB that decodes to 2 GB; and of a 400 MB package
// under a forged signature of the legacy form (the configured key's id over other bytes), which
// is checked over a mapping of the downloaded file. Each download runs in a child process of its
// own, so its peak memory is its own; the server runs in another. Besides the peak resident
// memory (which counts the mapped file's pages while they are looked at), the peak of the
// process's own anonymous memory is sampled: what it holds, as against the page cache it reads.
//   build/bench/update_memory_bench [cap-MiB, default 512]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/minisign_keys.hpp"
#include "app/updater.hpp"
#include "fakes/temp_dir.hpp"

namespace {

using namespace vexo;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kBig = 1500ull * 1000 * 1000;        // 1.5 GB
constexpr std::uint64_t kBombDecoded = 2000ull * 1000 * 1000;  // 2 GB of zeros
constexpr std::uint64_t kLegacy = 400ull * 1000 * 1000;          // 400 MB, under the cap

// The process's anonymous resident memory now, in kB (RssAnon in /proc/self/status).
long anonymous_kb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "RssAnon: %ld kB", &kb) == 1) break;
  std::fclose(f);
  return kb;
}

std::string gzip_of_zeros(std::uint64_t size) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string zeros(1 << 20, '\0'), out, buffer(1 << 16, '\0');
  for (std::uint64_t left = size; left > 0 || z.avail_in > 0;) {
    if (z.avail_in == 0 && left > 0) {
      const auto n = static_cast<uInt>(std::min<std::uint64_t>(left, zeros.size()));
      z.next_in = reinterpret_cast<Bytef*>(zeros.data());
      z.avail_in = n;
      left -= n;
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(buffer.size());
    deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    out.append(buffer.data(), buffer.size() - z.avail_out);
  }
  for (int done = Z_OK; done != Z_STREAM_END;) {
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(buffer.size());
    done = deflate(&z, Z_FINISH);
    out.append(buffer.data(), buffer.size() - z.avail_out);
  }
  deflateEnd(&z);
  return out;
}

// The server, in a child process: answers with generated bodies, never holding one whole.
int serve(int port_pipe) {
  httplib::Server server;
  static const std::string piece(64 * 1024, 'p');
  auto generated = [](std::uint64_t size) {
    return [size](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      sink.write(piece.data(), std::min<std::uint64_t>(piece.size(), size - offset));
      return true;
    };
  };
  server.Get("/sized", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(kBig, "application/octet-stream", generated(kBig));
  });
  server.Get("/legacy", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(kLegacy, "application/octet-stream", generated(kLegacy));
  });
  server.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
    auto sent = std::make_shared<std::uint64_t>(0);
    res.set_chunked_content_provider("application/octet-stream", [sent](std::size_t, httplib::DataSink& sink) {
      if (*sent >= kBig) {
        sink.done();
        return true;
      }
      sink.write(piece.data(), piece.size());
      *sent += piece.size();
      return true;
    });
  });
  const std::string bomb = gzip_of_zeros(kBombDecoded);
  std::fprintf(stderr, "gzip bomb: %zu bytes that decode to %llu\n", bomb.size(), static_cast<unsigned long long>(kBombDecoded));
  server.Get("/bomb", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content_provider(bomb.size(), "application/octet-stream",
                             [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               sink.write(bomb.data() + offset, std::min<std::size_t>(1 << 16, bomb.size() - offset));
                               return true;
                             });
  });
  int port = server.bind_to_any_port("127.0.0.1");
  if (::write(port_pipe, &port, sizeof port) != sizeof port) return 1;
  ::close(port_pipe);
  server.listen_after_bind();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t cap_mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 512;
  signing::MinisignKey key;
  if (!key.ok()) {
    std::fprintf(stderr, "minisign is needed to make a key\n");
    return 1;
  }
  const std::string signature = key.sign("any package");
  const std::string forged_legacy = key.sign("any package", /*legacy=*/true);

  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return 1;
  pid_t server = ::fork();
  if (server == 0) {
    ::close(pipe_ends[0]);
    std::_Exit(serve(pipe_ends[1]));
  }
  ::close(pipe_ends[1]);
  int port = 0;
  if (::read(pipe_ends[0], &port, sizeof port) != sizeof port || port <= 0) return 1;
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  std::printf("cap %llu MiB\n%-10s %8s %8s %8s  %s\n", static_cast<unsigned long long>(cap_mib), "body", "peak MB",
              "anon MB", "seconds", "outcome");
  struct Case {
    const char* path;
    const std::string& signature;
    const char* expected;  // in the error text
    const char* outcome;
  } cases[] = {
      {"/sized", signature, "larger than the limit", "ended at the cap"},
      {"/chunked", signature, "larger than the limit", "ended at the cap"},
      {"/bomb", signature, "larger than the limit", "ended at the cap"},
      {"/legacy", forged_legacy, "does not match its signature", "refused"},
  };
  int worst = 0;
  for (const auto& c : cases) {
    const auto started = Clock::now();
    int peak_pipe[2];
    if (::pipe(peak_pipe) != 0) return 1;
    pid_t child = ::fork();
    if (child == 0) {
      ::close(peak_pipe[0]);
      std::atomic<bool> done{false};
      std::atomic<long> peak_anon{0};
      std::thread sampler([&] {
        while (!done) {
          peak_anon = std::max(peak_anon.load(), anonymous_kb());
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      });
      bool expected = false;
      {
        fakes::TempDir dir;
        auto updater = app::Updater::create({{base + "/feed"}, key.public_key(), cap_mib * 1024 * 1024}, "2.0.2",
                                            dir / "vexolauncher");
        if (updater) {
          auto package = updater->download(update::UpdateOffer{"9.9.9", {}, {}, {base + c.path, c.signature}});
          std::fprintf(stderr, "%s: %s\n", c.path, package ? "downloaded" : package.error().c_str());
          expected = !package && package.error().find(c.expected) != std::string::npos;
        }
      }
      done = true;
      sampler.join();
      const long peak = peak_anon.load();
      if (::write(peak_pipe[1], &peak, sizeof peak) != sizeof peak) std::_Exit(4);
      std::_Exit(expected ? 0 : 2);
    }
    ::close(peak_pipe[1]);
    long peak_anon_kb = 0;
    if (::read(peak_pipe[0], &peak_anon_kb, sizeof peak_anon_kb) != sizeof peak_anon_kb) peak_anon_kb = -1;
    ::close(peak_pipe[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const double peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    const double anon_mb = static_cast<double>(peak_anon_kb) / 1024.0;
    const bool as_expected = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::printf("%-10s %8.1f %8.1f %8.2f  %s\n", c.path + 1, peak_mb, anon_mb, seconds,
                as_expected ? c.outcome : "NOT as expected");
    // Nothing mapped while a download is cut off: there the whole peak counts.
    const bool mapped = std::string_view(c.path) == "/legacy";
    if (!as_expected || anon_mb >= 100 || anon_mb < 0 || (!mapped && peak_mb >= 100)) worst = 1;
  }
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  return worst;
}
