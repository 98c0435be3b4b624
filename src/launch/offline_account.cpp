/*
 * Builds the launch identity for an offline player: the trimmed nickname, or a fixed default when
 * it is empty, with a UUID derived from that name.
 */
#include "launch/launch_account.hpp"
#include "util/unicode.hpp"
#include "util/uuid.hpp"

namespace vexo::launch {

LaunchAccount offline_launch_account(const std::string& nickname) {
  std::string name = vexo::trim_unicode(nickname);
  if (name.empty()) name = "VexoPlayer";
  return {.username = name, .uuid = offline_uuid(name), .access_token = "0", .user_type = "legacy"};
}

}  // namespace vexo::launch
