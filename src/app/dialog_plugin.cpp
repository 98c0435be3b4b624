#include "app/plugin.hpp"

namespace vexo::app {
namespace {

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  bool call(PluginHost& host, const platform::BridgeCall& call, std::string_view operation,
            platform::BridgeReply& reply) override {
    if (operation != "open") return false;
    auto options = platform::read_open_dialog_options(call.args);
    if (!options) {
      reply(std::unexpected(options.error()));
      return true;
    }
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
