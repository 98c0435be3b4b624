// Memory of an update download that goes past the package cap: a 1.5 GB body (with and without
// a Content-Length) and a gzip stream of about 2 MB that decodes to 2 GB. Each download runs in
// a child process of its own, so its peak resident memory is its own; the server runs in another.
//   build/bench/update_memory_bench [cap-MiB, default 512]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/minisign_keys.hpp"
#include "app/updater.hpp"
#include "fakes/temp_dir.hpp"

namespace {

using namespace vexo;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kBig = 1500ull * 1000 * 1000;        // 1.5 GB
constexpr std::uint64_t kBombDecoded = 2000ull * 1000 * 1000;  // 2 GB of zeros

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

  std::printf("cap %llu MiB\n%-10s %8s %8s  %s\n", static_cast<unsigned long long>(cap_mib), "body", "peak MB", "seconds",
              "outcome");
  int worst = 0;
  for (const char* path : {"/sized", "/chunked", "/bomb"}) {
    const auto started = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
      fakes::TempDir dir;
      auto updater = app::Updater::create({{base + "/feed"}, key.public_key(), cap_mib * 1024 * 1024}, "2.0.2",
                                          dir / "vexolauncher");
      if (!updater) std::_Exit(3);
      auto package = updater->download(platform::UpdateOffer{"9.9.9", {}, {}, {base + path, signature}});
      std::fprintf(stderr, "%s: %s\n", path, package ? "downloaded" : package.error().c_str());
      const bool capped = !package && package.error().find("larger than the limit") != std::string::npos;
      std::_Exit(capped ? 0 : 2);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const double peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    const bool capped = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::printf("%-10s %8.1f %8.2f  %s\n", path + 1, peak_mb, seconds, capped ? "ended at the cap" : "NOT ended at the cap");
    if (!capped || peak_mb >= 100) worst = 1;
  }
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  return worst;
}
