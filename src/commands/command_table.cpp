/*
 * Maps command names to a kind and a handler that reads its arguments and calls the matching
 * accounts, core, mods or launch function. Each handler takes its arguments through TAKE, which
 * declares the result and returns the reader's rejection. command_table exposes the fixed table
 * and find_command looks one entry up by name.
 */
#include "commands/command_table.hpp"

#include <algorithm>
#include <array>

#include "accounts/commands.hpp"
#include "commands/arguments.hpp"
#include "core/client_files.hpp"
#include "core/commands.hpp"
#include "core/settings.hpp"
#include "launch/commands.hpp"
#include "mods/commands.hpp"

namespace vexo::commands {
namespace {

using platform::AppHandle;

// Reads each argument in the table's order; the first rejection wins and the body never runs.
#define TAKE(var, reader, ...)          \
  auto var = reader(args, __VA_ARGS__); \
  if (!var) return std::unexpected(var.error())

// Handlers that take no arguments never look at what was sent, so extra or repeated keys pass; for
// the others only the keys they read are checked for repeats.
constexpr std::array kTable{
    CommandSpec{"get_settings", Kind::Short, [](const Arguments&, AppHandle&) { return core::get_settings(); }},
    CommandSpec{"update_settings", Kind::Short,
                [](const Arguments& args, AppHandle&) -> Result<json> {
                  // settings_keys limits the repeat check to the settings record's own keys; the
                  // object is then passed whole to update_settings.
                  TAKE(settings, read_record, "settings", core::settings_keys);
                  return core::update_settings(*settings);
                }},
    CommandSpec{"logout_vexorellium", Kind::Short, [](const Arguments&, AppHandle& app) { return core::logout_vexorellium(app); }},
    CommandSpec{"get_builds", Kind::Short, [](const Arguments&, AppHandle&) { return core::get_builds(); }},
    CommandSpec{"open_folder", Kind::Short,
                [](const Arguments& args, AppHandle&) -> Result<json> {
                  // Both optional: an absent buildId gives nullopt and an absent modsOnly false.
                  TAKE(build_id, read_optional_text, "buildId");
                  TAKE(mods_only, read_optional_bool, "modsOnly");
                  return core::open_folder(*build_id, *mods_only);
                }},
    CommandSpec{"create_build", Kind::Short,
                [](const Arguments& args, AppHandle& app) -> Result<json> {
                  // When both are absent, the missing name is the one reported.
                  TAKE(name, read_text, "name");
                  TAKE(edition, read_text, "edition");
                  return core::create_build(app, *name, *edition);
                }},
    CommandSpec{"delete_build", Kind::Short,
                [](const Arguments& args, AppHandle& app) -> Result<json> {
                  // buildId is required here, unlike open_folder, so null is refused.
                  TAKE(build_id, read_text, "buildId");
                  return core::delete_build(app, *build_id);
                }},
    CommandSpec{"get_build_mods", Kind::Short,
                [](const Arguments& args, AppHandle&) -> Result<json> {
                  TAKE(build_id, read_text, "buildId");
                  return mods::get_build_mods(*build_id);
                }},
    CommandSpec{"toggle_mod", Kind::Short,
                [](const Arguments& args, AppHandle&) -> Result<json> {
                  TAKE(build_id, read_text, "buildId");
                  TAKE(filename, read_text, "filename");
                  return mods::toggle_mod(*build_id, *filename);
                }},
    CommandSpec{"remove_mod", Kind::Short,
                [](const Arguments& args, AppHandle&) -> Result<json> {
                  // Read the same way as toggle_mod; only the called function differs.
                  TAKE(build_id, read_text, "buildId");
                  TAKE(filename, read_text, "filename");
                  return mods::remove_mod(*build_id, *filename);
                }},
    CommandSpec{"login_vexorellium", Kind::Async,
                [](const Arguments& args, AppHandle& app) -> Result<json> {
                  // Both texts are required; an empty string passes, since the reader checks the
                  // type only.
                  TAKE(login, read_text, "login");
                  TAKE(password, read_text, "password");
                  return accounts::login_vexorellium(app, *login, *password);
                }},
    CommandSpec{"fetch_profile", Kind::Async, [](const Arguments&, AppHandle&) { return accounts::fetch_profile(); }},
    CommandSpec{"upload_avatar", Kind::Async,
                [](const Arguments& args, AppHandle&) -> Result<json> {
                  // The payload arrives as one text argument.
                  TAKE(data, read_text, "data");
                  return accounts::upload_avatar(*data);
                }},
    CommandSpec{"set_incognito_remote", Kind::Async,
                [](const Arguments& args, AppHandle& app) -> Result<json> {
                  // read_bool, not read_optional_bool: a missing or null `enabled` is refused
                  // rather than read as false.
                  TAKE(enabled, read_bool, "enabled");
                  return accounts::set_incognito_remote(app, *enabled);
                }},
    CommandSpec{"fetch_friends", Kind::Async, [](const Arguments&, AppHandle&) { return accounts::fetch_friends(); }},
    CommandSpec{"friend_action", Kind::Async,
                [](const Arguments& args, AppHandle&) -> Result<json> {
                  TAKE(action, read_text, "action");
                  TAKE(name, read_text, "name");
                  return accounts::friend_action(*action, *name);
                }},
    CommandSpec{"fetch_wardrobe", Kind::Async, [](const Arguments&, AppHandle&) { return accounts::fetch_wardrobe(); }},
    CommandSpec{"save_wardrobe", Kind::Async,
                [](const Arguments& args, AppHandle&) -> Result<json> {
                  // Checked against core::wardrobe_keys in the same way as the settings record.
                  TAKE(wardrobe, read_record, "wardrobe", core::wardrobe_keys);
                  return accounts::save_wardrobe(*wardrobe);
                }},
    CommandSpec{"fetch_changelog", Kind::Async, [](const Arguments&, AppHandle&) { return accounts::fetch_changelog(); }},
    CommandSpec{"microsoft_login", Kind::Async, [](const Arguments&, AppHandle& app) { return accounts::microsoft_login(app); }},
    CommandSpec{"test_telegram_alert", Kind::Async,
                [](const Arguments& args, AppHandle&) -> Result<json> {
                  // token and chatId are both required texts; nothing else about them is checked
                  // here.
                  TAKE(token, read_text, "token");
                  TAKE(chat_id, read_text, "chatId");
                  return accounts::test_telegram_alert(*token, *chat_id);
                }},
    CommandSpec{"modrinth_search", Kind::Async,
                [](const Arguments& args, AppHandle&) -> Result<json> {
                  TAKE(build_id, read_text, "buildId");
                  TAKE(query, read_text, "query");
                  // offset is required with no default, from 0 to 4294967295, so a negative or
                  // fractional value is refused.
                  TAKE(offset, read_u32, "offset");
                  return mods::modrinth_search(*build_id, *query, *offset);
                }},
    CommandSpec{"modrinth_install", Kind::Async,
                [](const Arguments& args, AppHandle&) -> Result<json> {
                  TAKE(build_id, read_text, "buildId");
                  TAKE(project_id, read_text, "projectId");
                  return mods::modrinth_install(*build_id, *project_id);
                }},
    CommandSpec{"modrinth_import_mrpack", Kind::Async,
                [](const Arguments& args, AppHandle&) -> Result<json> {
                  TAKE(build_id, read_text, "buildId");
                  TAKE(path, read_text, "path");
                  // path is passed on as the text given; no check of the path happens here.
                  return mods::modrinth_import_mrpack(*build_id, *path);
                }},
    CommandSpec{"launch_minecraft", Kind::Async, [](const Arguments&, AppHandle& app) { return launch::launch_minecraft(app); }},
};

#undef TAKE

}  // namespace

// A view of the static table, valid for the whole run.
std::span<const CommandSpec> command_table() { return kTable; }

const CommandSpec* find_command(std::string_view name) {
  // Linear search by exact name; nullptr for an unknown name, and with a repeated name only the
  // first entry could be found.
  auto it = std::find_if(kTable.begin(), kTable.end(), [&](const CommandSpec& c) { return c.name == name; });
  return it == kTable.end() ? nullptr : &*it;
}

}  // namespace vexo::commands
