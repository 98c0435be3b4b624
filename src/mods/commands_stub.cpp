// Placeholders until each body lands; remove an entry when its body exists.
#include "mods/commands.hpp"

namespace vexo::mods {
namespace {
// Every command here fails through this with its own name in the text, for example "toggle_mod:
// not built yet", and never returns a value.
Result<json> pending(const char* name) { return fail(std::string(name) + ": not built yet"); }
}  // namespace

// The arguments are unnamed because no body in this file reads them; each command answers only the
// failure.
Result<json> get_build_mods(const std::string&) { return pending("get_build_mods"); }
Result<json> toggle_mod(const std::string&, const std::string&) { return pending("toggle_mod"); }
Result<json> remove_mod(const std::string&, const std::string&) { return pending("remove_mod"); }
Result<json> modrinth_search(const std::string&, const std::string&, std::uint32_t) { return pending("modrinth_search"); }
Result<json> modrinth_install(const std::string&, const std::string&) { return pending("modrinth_install"); }
Result<json> modrinth_import_mrpack(const std::string&, const std::string&) { return pending("modrinth_import_mrpack"); }

}  // namespace vexo::mods
