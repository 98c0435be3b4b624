#pragma once
// The self-update: the release feed, the signed package and its installation.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/app_context.hpp"
#include "platform/updater.hpp"

namespace vexo::app {

// (bytes received, total bytes when the server announced them)
using DownloadProgress = std::function<void(std::size_t, std::optional<std::size_t>)>;

class Updater {
 public:
  // `install_target` empty: the running program.
  Updater(UpdaterConfig config, std::string current_version, std::filesystem::path install_target = {});

  // The offer when the feed names a newer version; nothing when it does not.
  Result<std::optional<platform::UpdateOffer>> check() const;
  // The package, once its signature has verified with the configured key.
  Result<std::string> download(const platform::UpdateOffer& offer, const DownloadProgress& progress = {}) const;
  Status install(std::string_view package) const;

 private:
  UpdaterConfig config_;
  std::string current_version_;
  std::filesystem::path install_target_;
};

}  // namespace vexo::app
