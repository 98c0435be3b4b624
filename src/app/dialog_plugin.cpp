/*
 * Serves the page's dialog.save, dialog.message and dialog.open calls. Each reads its options and,
 * if they are bad, answers at once with the read error. Otherwise it hands the request to the
 * shell's dialogs with a callback that turns the outcome into the JSON reply. Any other operation
 * returns false and leaves the reply unanswered.
 */
#include "app/dialog_options.hpp"
#include "app/plugin.hpp"

namespace vexo::app {
namespace {

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  bool call(PluginHost& host, const platform::BridgeCall& call, std::string_view operation,
            platform::BridgeReply& reply) override {
    if (operation == "save") {
      auto options = read_save_dialog_options(call.args);
      if (!options) return reply(std::unexpected(options.error())), true;
      // Each callback holds its own copy of `reply`, because the parameter is only a reference to
      // the caller's. A cancelled save gives null, a chosen path its text.
      host.shell.dialogs().save_file(call.window, *options, [reply](Result<std::optional<std::string>> chosen) {
        if (!chosen) return reply(std::unexpected(chosen.error()));
        reply(*chosen ? json(**chosen) : json(nullptr));
      });
      return true;
    }
    if (operation == "message") {
      auto options = read_message_dialog_options(call.args);
      if (!options) return reply(std::unexpected(options.error())), true;
      host.shell.dialogs().message(call.window, *options, [reply](Result<bool> confirmed) {
        if (!confirmed) return reply(std::unexpected(confirmed.error()));
        reply(json(*confirmed));
      });
      return true;
    }
    if (operation != "open") return false;
    auto options = read_open_dialog_options(call.args);
    if (!options) {
      reply(std::unexpected(options.error()));
      return true;
    }
    // Copied out so the callback can shape its answer without the options. With `multiple` the
    // page gets a list of paths, otherwise only the first one; nothing chosen is null either way.
    bool multiple = options->multiple;
    host.shell.dialogs().open_file(call.window, *options,
                                   [reply, multiple](Result<std::vector<std::string>> chosen) {
                                     if (!chosen) return reply(std::unexpected(chosen.error()));
                                     if (chosen->empty()) return reply(json(nullptr));
                                     if (multiple) return reply(json(*chosen));
                                     reply(json(chosen->front()));
                                   });
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace vexo::app
