// The self-update plug-in: the page checks, then downloads and installs the offered version.
// Network work runs on the worker pool; the main thread never waits for it.
#include <memory>
#include <mutex>

#include "app/plugin.hpp"
#include "app/updater.hpp"

namespace vexo::app {
namespace {

inline constexpr const char* kProgressEvent = "vexo://update-progress";

json offer_json(const platform::UpdateOffer& offer) {
  json out = {{"version", offer.version}};
  if (offer.notes) out["notes"] = *offer.notes;
  if (offer.pub_date) out["date"] = *offer.pub_date;
  return out;
}

class UpdaterPlugin final : public Plugin {
 public:
  Status setup(const AppContext& context) override {
    if (context.updater.pubkey.empty()) return fail("updater: no public key is configured");
    state_ = std::make_shared<State>(context.updater, context.shell.identity.version);
    return {};
  }

  std::string_view name() const override { return "updater"; }

  bool call(PluginHost& host, const platform::BridgeCall&, std::string_view operation,
            platform::BridgeReply& reply) override {
    auto state = state_;
    if (!state) return false;
    platform::Shell& shell = host.shell;
    if (operation == "check") {
      host.pool.submit([state, reply] {
        auto offer = state->updater.check();
        if (!offer) return reply(std::unexpected(offer.error()));
        std::lock_guard lock(state->mutex);
        state->offer = *offer;
        state->package.reset();
        reply(*offer ? offer_json(**offer) : json(nullptr));
      });
    } else if (operation == "download" || operation == "download_and_install") {
      bool install = operation == "download_and_install";
      host.pool.submit([state, reply, &shell, install] {
        std::optional<platform::UpdateOffer> offer;
        {
          std::lock_guard lock(state->mutex);
          offer = state->offer;
        }
        if (!offer) return reply(fail("no update has been offered: check for one first"));
        auto package = state->updater.download(*offer, [&shell](std::size_t done, std::optional<std::size_t> total) {
          shell.emit(kProgressEvent, json{{"done", done}, {"total", total ? json(*total) : json(nullptr)}});
        });
        if (!package) return reply(std::unexpected(package.error()));
        if (install) {
          if (auto installed = state->updater.install(*package); !installed) return reply(std::unexpected(installed.error()));
        } else {
          std::lock_guard lock(state->mutex);
          state->package = std::move(*package);
        }
        reply(json(nullptr));
      });
    } else if (operation == "install") {
      host.pool.submit([state, reply] {
        std::optional<std::string> package;
        {
          std::lock_guard lock(state->mutex);
          package = state->package;
        }
        if (!package) return reply(fail("no update has been downloaded"));
        if (auto installed = state->updater.install(*package); !installed) return reply(std::unexpected(installed.error()));
        reply(json(nullptr));
      });
    } else {
      return false;
    }
    return true;
  }

 private:
  struct State {
    State(const UpdaterConfig& config, const std::string& version) : updater(config, version) {}
    Updater updater;
    std::mutex mutex;
    std::optional<platform::UpdateOffer> offer;
    std::optional<std::string> package;
  };
  std::shared_ptr<State> state_;
};

}  // namespace

std::unique_ptr<Plugin> updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace vexo::app
