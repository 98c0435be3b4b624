// The self-update plug-in: the page checks, then downloads and installs the offered version.
// Network work runs on the worker pool; the main thread never waits for it.
#include <memory>
#include <mutex>

#include "app/plugin.hpp"
#include "app/updater.hpp"

namespace vexo::app {
namespace {

// Event the download's progress is emitted under, with `done` and `total` (null when unknown).
inline constexpr const char* kProgressEvent = "vexo://update-progress";

// Only version, notes and date go to the page; the package's url and signature stay in State. The
// feed's pub_date is sent as `date`.
json offer_json(const update::UpdateOffer& offer) {
  json out = {{"version", offer.version}};
  if (offer.notes) out["notes"] = *offer.notes;
  if (offer.pub_date) out["date"] = *offer.pub_date;
  return out;
}

class UpdaterPlugin final : public Plugin {
 public:
  // A key that cannot be read is a configuration the application cannot start with. The
  // program's path is taken here, once: every install of this run replaces that same file.
  Status setup(const AppContext& context) override {
    auto program = platform::running_executable();
    // Without a known program path the updater gets an empty path: checks still work, but download
    // then refuses.
    auto updater = Updater::create(context.updater, context.shell.identity.version, program ? *program : "");
    if (!updater) return std::unexpected(updater.error());
    state_ = std::make_shared<State>(std::move(*updater));
    return {};
  }

  std::string_view name() const override { return "updater"; }

  bool call(PluginHost& host, const platform::BridgeCall&, std::string_view operation,
            platform::BridgeReply& reply) override {
    // A copy of the pointer, so each queued task keeps State alive; without setup the call is left
    // unhandled.
    auto state = state_;
    if (!state) return false;
    platform::Shell& shell = host.shell;
    if (operation == "check") {
      host.pool.submit([state, reply] {
        auto offer = state->updater.check();
        if (!offer) return reply(std::unexpected(offer.error()));
        std::lock_guard lock(state->mutex);
        // A successful check replaces the offer, even with none, and drops any package downloaded
        // for the previous one; a failed check leaves both as they were.
        state->offer = *offer;
        state->package.reset();
        reply(*offer ? offer_json(**offer) : json(nullptr));
      });
    } else if (operation == "download" || operation == "download_and_install") {
      bool install = operation == "download_and_install";
      host.pool.submit([state, reply, &shell, install] {
        std::optional<update::UpdateOffer> offer;
        {
          std::lock_guard lock(state->mutex);
          // The offer is copied and the lock released, so the long download does not block check
          // or install.
          offer = state->offer;
        }
        if (!offer) return reply(fail("no update has been offered: check for one first"));
        // Progress events are emitted from the worker thread as the bytes arrive.
        auto package = state->updater.download(*offer, [&shell](std::uint64_t done, std::optional<std::uint64_t> total) {
          shell.emit(kProgressEvent, json{{"done", done}, {"total", total ? json(*total) : json(nullptr)}});
        });
        if (!package) return reply(std::unexpected(package.error()));
        if (install) {
          if (auto installed = state->updater.install(std::move(*package)); !installed)
            return reply(std::unexpected(installed.error()));
        } else {
          std::lock_guard lock(state->mutex);
          // A later download replaces the package kept here.
          state->package = std::move(*package);
        }
        reply(json(nullptr));
      });
    } else if (operation == "install") {
      host.pool.submit([state, reply] {
        std::optional<FileReplacement> package;
        {
          std::lock_guard lock(state->mutex);
          package.swap(state->package);
        }
        // The swap empties State, so a second install without a new download gets this error.
        if (!package) return reply(fail("no update has been downloaded"));
        if (auto installed = state->updater.install(std::move(*package)); !installed)
          return reply(std::unexpected(installed.error()));
        reply(json(nullptr));
      });
    } else {
      // Unknown operations return false and queue no task.
      return false;
    }
    return true;
  }

 private:
  struct State {
    explicit State(Updater u) : updater(std::move(u)) {}
    Updater updater;
    // Guards offer and package; updater is used without it.
    std::mutex mutex;
    std::optional<update::UpdateOffer> offer;
    std::optional<FileReplacement> package;  // downloaded and verified, not yet installed
  };
  std::shared_ptr<State> state_;
};

}  // namespace

std::unique_ptr<Plugin> updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace vexo::app
