#pragma once
// The self-update: the release feed, the signed package and its installation.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/app_context.hpp"
#include "app/update/minisign.hpp"
#include "app/update/release_feed.hpp"
#include "platform/updater.hpp"

namespace vexo::app {

// (bytes received, total bytes when the server announced them)
using DownloadProgress = std::function<void(std::uint64_t, std::optional<std::uint64_t>)>;

struct UpdaterLimits {
  std::chrono::milliseconds feed_timeout{30'000};     // the whole feed request
  std::chrono::milliseconds stall_timeout{30'000};    // the package: nothing received for this long
  std::chrono::milliseconds connect_timeout{30'000};  // both
};

class Updater {
 public:
  // Reads the configured key: a malformed one is refused here, not after a download. `program`
  // is the file every install replaces, taken once by the caller.
  static Result<Updater> create(UpdaterConfig config, std::string current_version, std::filesystem::path program,
                                UpdaterLimits limits = {});

  // The offer when the feed names a newer version; nothing when it does not.
  Result<std::optional<update::UpdateOffer>> check() const;
  // The package, streamed to a temporary beside the program and verified there with the
  // configured key. Progress is reported as the bytes arrive.
  Result<FileReplacement> download(const update::UpdateOffer& offer,
                                   const DownloadProgress& progress = {}) const;
  // Renames a downloaded package over the program.
  Status install(FileReplacement package) const;

 private:
  Updater(UpdaterConfig config, update::MinisignPublicKey key, std::string current_version,
          std::filesystem::path program, UpdaterLimits limits);

  UpdaterConfig config_;
  update::MinisignPublicKey key_;
  std::string current_version_;
  std::filesystem::path program_;
  UpdaterLimits limits_;
};

}  // namespace vexo::app
