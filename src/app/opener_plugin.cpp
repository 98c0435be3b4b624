/*
 * Serves opener.open. It takes the `url` text from the call and refuses it unless is_openable_url
 * allows it. An allowed address goes to the system's handler, and the reply is null on success or
 * the handler's error.
 */
#include "app/opener_rules.hpp"
#include "app/plugin.hpp"
#include "platform/opener.hpp"

namespace vexo::app {
namespace {

class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  bool call(PluginHost&, const platform::BridgeCall& call, std::string_view operation,
            platform::BridgeReply& reply) override {
    if (operation != "open") return false;
    auto url = call.args.find("url");
    // A missing or non-text `url` is answered with an error but still counts as handled, so true
    // is returned.
    if (url == call.args.end() || !url->is_string()) {
      reply(fail("opener.open needs a `url` text"));
      return true;
    }
    std::string target = url->get<std::string>();
    // The page opens web and mail addresses only; files and programs stay out of its reach.
    if (!is_openable_url(target)) {
      reply(fail("the address \"" + target + "\" may not be opened"));
      return true;
    }
    auto opened = platform::open_with_system(target);
    if (!opened) reply(std::unexpected(opened.error()));
    else reply(json(nullptr));
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace vexo::app
