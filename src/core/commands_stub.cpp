// Placeholders until each body lands; remove an entry when its body exists.
#include "core/commands.hpp"

namespace vexo::core {
namespace {
Result<json> pending(const char* name) { return fail(std::string(name) + ": not built yet"); }
}  // namespace

Result<json> get_settings() { return pending("get_settings"); }
Result<json> update_settings(const json&) { return pending("update_settings"); }
Result<json> logout_vexorellium() { return pending("logout_vexorellium"); }
Result<json> open_folder(const std::optional<std::string>&, bool) { return pending("open_folder"); }
Result<json> get_builds() { return pending("get_builds"); }
Result<json> create_build(const std::string&, const std::string&) { return pending("create_build"); }
Result<json> delete_build(const std::string&) { return pending("delete_build"); }

}  // namespace vexo::core
