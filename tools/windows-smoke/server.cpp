// The native side of the smoke check: one answer on 127.0.0.1, brotli-compressed when asked
// for, on a free port it prints before serving.
#include <httplib.h>

#include <cstdio>

int main() {
  httplib::Server server;
  server.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(2000, 'h') + " from the native side", "text/plain");
  });
  server.Get("/stop", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content("bye", "text/plain");
    server.stop();
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  std::printf("%d\n", port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
