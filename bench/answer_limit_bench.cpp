// Answers that decode far past their limit: each kind of answer the launcher holds in memory is
// sent as a gzip body of about 1 MB that decodes to 1 GiB, from a fake on 127.0.0.1, to the real
// caller. Each case runs in a child process of its own, so its peak memory is its own; the bench
// prints the caller's error, the time to it and that peak.
// Usage: answer_limit_bench
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "accounts/commands.hpp"
#include "core/http_presets.hpp"
#include "fakes/compress.hpp"
#include "fakes/endpoints_override.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/recording_app.hpp"
#include "fakes/temp_dir.hpp"
#include "launch/client_mods.hpp"
#include "launch/version_install.hpp"
#include "mods/commands.hpp"

using namespace vexo;

namespace {

std::string error_of(const Result<json>& r) { return r ? "accepted" : r.error(); }

struct Case {
  const char* kind;
  std::function<std::string()> call;
};

}  // namespace

int main() {
  // 1 GiB of zeros, compressed once in pieces of 64 MiB joined as gzip members.
  std::string bomb;
  {
    const std::string piece(std::size_t{64} << 20, '\0');
    const std::string member = fakes::gzip(piece);
    for (int i = 0; i < 16; ++i) bomb += member;
  }
  fakes::FakeHttpServer server;
  auto reply = [&](const fakes::RecordedRequest&) {
    return fakes::Reply{.status = 200, .body = bomb, .content_type = "application/json",
                        .headers = {{"Content-Encoding", "gzip"}}};
  };
  for (const char* method : {"GET", "POST"}) server.on_prefix(method, "/", reply);
  fakes::TempDataHome home;
  fakes::EndpointsOverride endpoints;
  endpoints.all_to(server.base());

  const std::vector<Case> cases = {
      {"version manifest",
       [&] {
         auto r = launch::load_version_json(home.home() / "game", "1.21.11", core::download_http_client());
         return r ? std::string("accepted") : r.error();
       }},
      {"client-mod manifest",
       [&] {
         auto r = launch::fetch_client_manifest("1.21.11", core::download_http_client());
         return r ? std::string("accepted") : r.error();
       }},
      {"Modrinth search", [] { return error_of(mods::modrinth_search("default-12111", "sodium", 0)); }},
      {"account sign-in",
       [] {
         fakes::RecordingApp app;
         return error_of(accounts::login_vexorellium(app, "player", "secret"));
       }},
      {"changelog", [] { return error_of(accounts::fetch_changelog()); }},
  };
  std::printf("gzip body %.1f MB, decoding to 1024 MiB\n", bomb.size() / 1e6);
  for (const auto& c : cases) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return 1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_fds[0]);
      std::string text = c.call();
      (void)!::write(pipe_fds[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The child starts as a copy of this process, which holds the bomb: what it added is its own.
    std::printf("%-20s %7.0f ms  peak %6.1f MB  %s\n", c.kind, ms, usage.ru_maxrss / 1024.0, text.c_str());
  }
  rusage self{};
  ::getrusage(RUSAGE_SELF, &self);
  std::printf("(the parent, holding the compressed body, peaked at %.1f MB)\n", self.ru_maxrss / 1024.0);
}
