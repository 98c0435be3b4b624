/*
 * Routes each bridge call from a page to a handler. Undotted names go to the command table. Dotted
 * names are first checked against the calling window's permissions, then tried as built-in app,
 * event and window operations, then offered to plugins whose name matches the group.
 * ApplicationBuilder runs each plugin's setup before creating the shell, whose bridge callback
 * leads back to route.
 */
#include "app/application.hpp"

#include "app/permissions.hpp"

namespace vexo::app {

Application::~Application() = default;

Status Application::run() { return shell_->run(); }

void Application::route(platform::BridgeCall call, platform::BridgeReply reply) {
  auto dot = call.name.find('.');
  if (dot == std::string::npos) {
    std::string name = call.name;
    // Commands skip the window permission check; an absent command table or an unhandled name gets
    // the not-found reply.
    if (!commands_ || !commands_->handle(name, std::move(call.args), reply, call.repeatedKeys))
      reply(fail("command " + name + " not found"));
    return;
  }
  if (!operation_allowed(call.window, call.name)) {
    reply(fail("the window \"" + call.window + "\" is not allowed to call " + call.name));
    return;
  }
  // Only the first dot splits: "window.minimize" gives group "window" and operation "minimize",
  // while "a.b.c" gives operation "b.c".
  std::string_view group = std::string_view(call.name).substr(0, dot);
  std::string_view operation = std::string_view(call.name).substr(dot + 1);
  if (builtin_operation(call, group, operation, reply)) return;
  // Plugins are tried in registration order, and the first one with a matching name that accepts
  // the call ends the search.
  PluginHost host{*shell_, pool_};
  for (auto& plugin : plugins_)
    if (plugin->name() == group && plugin->call(host, call, operation, reply)) return;
  reply(fail(call.name + " is not available in this shell"));
}

bool Application::builtin_operation(const platform::BridgeCall& call, std::string_view group,
                                    std::string_view operation, platform::BridgeReply& reply) {
  // Turns a Status into a null reply or its error, and always reports the operation as handled.
  auto answer = [&](Status done) {
    if (done) reply(json(nullptr));
    else reply(std::unexpected(done.error()));
    return true;
  };
  const auto& id = context_.shell.identity;
  if (group == "app") {
    // An unknown operation in a known group returns false, so a plugin with that group name still
    // gets the call.
    if (operation == "version") return reply(json(id.version)), true;
    if (operation == "identifier") return reply(json(id.identifier)), true;
    if (operation == "shell_version")
      return reply(json(shell_->engine_version())), true;
    if (operation == "supports_multiple_windows") return reply(json(true)), true;
    return false;
  }
  if (group == "event") {
    if (operation == "emit" || operation == "emit_to") {
      auto event = call.args.find("event");
      if (event == call.args.end() || !event->is_string()) return reply(fail("event.emit needs an `event` text")), true;
      json payload = call.args.contains("payload") ? call.args["payload"] : json(nullptr);
      return answer(shell_->emit(event->get<std::string>(), payload));
    }
    // Listeners live in the page; the shell sends every event to every page.
    if (operation == "listen" || operation == "unlisten") return reply(json(nullptr)), true;
    return false;
  }
  if (group == "window") {
    const std::string& label = call.window;
    if (operation == "minimize") return answer(shell_->minimize_window(label));
    if (operation == "close") return answer(shell_->close_window(label));
    if (operation == "hide") return answer(shell_->hide_window(label));
    if (operation == "show") return answer(shell_->show_window(label));
    if (operation == "set_focus") return answer(shell_->focus_window(label));
    if (operation == "start_dragging") return answer(shell_->start_dragging(label));
    if (operation == "internal_toggle_maximize") return answer(shell_->toggle_maximize(label));
    static constexpr std::pair<std::string_view, std::string_view> kQueries[] = {
        {"title", "title"},           {"is_visible", "visible"},     {"is_focused", "focused"},
        {"is_decorated", "decorated"}, {"is_resizable", "resizable"}, {"is_maximized", "maximized"},
        {"is_minimized", "minimized"}, {"is_fullscreen", "fullscreen"}, {"inner_size", "innerSize"},
        {"scale_factor", "scaleFactor"},
    };
    // Each query reads the whole window state and replies with one member, e.g. is_maximized
    // returns state["maximized"].
    for (auto [name, key] : kQueries) {
      if (operation != name) continue;
      auto state = shell_->window_state(label);
      if (!state) return reply(std::unexpected(state.error())), true;
      return reply((*state)[std::string(key)]), true;
    }
    return false;
  }
  return false;
}

ApplicationBuilder& ApplicationBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Result<std::unique_ptr<Application>> ApplicationBuilder::build(AppContext context) {
  std::unique_ptr<Application> app(new Application());
  app->context_ = std::move(context);
  for (auto& plugin : plugins_)
    if (auto ready = plugin->setup(app->context_); !ready) return std::unexpected(ready.error());
  app->plugins_ = std::move(plugins_);
  Application* raw = app.get();
  // The callback holds a raw pointer, so the Application has to outlive the shell it owns.
  auto shell = platform::create_shell(app->context_.shell, [raw](platform::BridgeCall call, platform::BridgeReply reply) {
    raw->route(std::move(call), std::move(reply));
  });
  if (!shell) return std::unexpected(shell.error());
  app->shell_ = std::move(*shell);
  // The command table is created last; until it exists, route answers every undotted name with not
  // found.
  app->commands_.emplace(*app->shell_, app->pool_);
  return app;
}

}  // namespace vexo::app
