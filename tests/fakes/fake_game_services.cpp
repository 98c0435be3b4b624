/*
 * Serves generated game content from one fake HTTP server. Paths ending in ".json" or "/json" get
 * a JSON reply, and every other file gets raw bytes. Each platform's runtime path answers 302,
 * pointing at that platform's archive.
 */
#include "fakes/fake_game_services.hpp"

namespace vexo::fakes {

FakeGameServices::FakeGameServices(GameContentOptions options)
    : content_(make_game_content(server_.base(), options)) {
  for (const auto& [path, body] : content_.files) {
    bool is_json = path.ends_with(".json") || path.ends_with("/json");
    server_.on("GET", path, is_json ? Reply::json(body) : Reply::bytes(body));
  }
  // Adoptium answers with a redirect to the archive, for either system.
  for (const auto* target : {&platform::windows_x64_target(), &platform::linux_x64_target()})
    server_.on("GET", std::string(target->runtime_path),
               Reply{.status = 302, .body = "", .content_type = "text/plain",
                     .headers = {{"Location", runtime_archive_path(*target)}}});
}

}  // namespace vexo::fakes
