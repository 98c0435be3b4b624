/*
 * Checks a release feed for a newer version, downloads the offered package and installs it over
 * the running program. create parses the configured minisign key up front; check tries each
 * configured endpoint in turn over HTTPS and returns the first feed that reads. download takes
 * check's offer, streams the package into a file beside the program while ProgressPacer thins the
 * progress reports, and verifies the signature before handing the file out. install takes that
 * file and passes it to the platform.
 */
#include "app/updater.hpp"

#include "app/update/package_check.hpp"
#include "core/http_presets.hpp"
#include "net/download_sink.hpp"
#include "platform/game_target.hpp"
#include "util/json_strict.hpp"

namespace vexo::app {
namespace {

// Reports at most every 256 KiB or 100 ms, and always the last piece.
class ProgressPacer {
 public:
  explicit ProgressPacer(const DownloadProgress& report) : report_(report) {}
  // Sends when either threshold is passed: with 0 reported at the start, a call at 100 KiB after
  // 50 ms is skipped and one at 300 KiB is sent. The latest total is kept so finish can report it.
  void operator()(std::uint64_t done, std::optional<std::uint64_t> total) {
    if (!report_) return;
    last_total_ = total;
    const auto now = std::chrono::steady_clock::now();
    if (done - reported_ < kStep && now - reported_at_ < kPause) return;
    send(done, now);
  }
  // Also sends when nothing was sent yet, so an empty file still gets one report of 0 bytes.
  void finish(std::uint64_t done) {
    if (report_ && (done != reported_ || !sent_)) send(done, std::chrono::steady_clock::now());
  }

 private:
  static constexpr std::uint64_t kStep = 256 * 1024;
  static constexpr auto kPause = std::chrono::milliseconds(100);
  void send(std::uint64_t done, std::chrono::steady_clock::time_point now) {
    report_(done, last_total_);
    reported_ = done;
    reported_at_ = now;
    sent_ = true;
  }
  const DownloadProgress& report_;
  std::uint64_t reported_ = 0;
  std::optional<std::uint64_t> last_total_;
  // Counts from construction, so the first report by time comes 100 ms after the pacer is made.
  std::chrono::steady_clock::time_point reported_at_ = std::chrono::steady_clock::now();
  bool sent_ = false;
};

// Whole mebibytes read as such, anything else in bytes: 8388608 gives "8 MiB", 1000 gives "1000
// bytes".
std::string mebibytes(std::uint64_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

Updater::Updater(UpdaterConfig config, update::MinisignPublicKey key, std::string current_version,
                 std::filesystem::path program, UpdaterLimits limits)
    : config_(std::move(config)),
      key_(std::move(key)),
      current_version_(std::move(current_version)),
      program_(std::move(program)),
      limits_(limits) {}

Result<Updater> Updater::create(UpdaterConfig config, std::string current_version, std::filesystem::path program,
                                UpdaterLimits limits) {
  // An empty key is refused before parsing, so no Updater is made without a key that parses.
  if (config.pubkey.empty()) return fail("updater: no public key is configured");
  auto key = update::parse_minisign_public_key(config.pubkey);
  if (!key) return fail("updater: " + key.error());
  return Updater(std::move(config), std::move(*key), std::move(current_version), std::move(program), limits);
}

Result<std::optional<update::UpdateOffer>> Updater::check() const {
  if (config_.endpoints.empty()) return fail("update check: no release feed is configured");
  net::HttpClientOptions options = core::download_http_client().options();
  options.timeout = limits_.feed_timeout;
  options.connect_timeout = limits_.connect_timeout;
  // The feed is not signed: HTTPS on every hop is what keeps it from being replaced on the way.
  options.secure_redirects_only = true;
  options.body_limit = core::kUpdateFeedBodyLimit;
  const net::HttpClient client(options);
  // Each failed endpoint overwrites this, so when all fail only the last endpoint's reason is
  // returned.
  std::string last_error;
  for (const auto& endpoint : config_.endpoints) {
    if (!net::is_secure_address(endpoint)) {
      last_error = "update check: the release feed " + endpoint + " is not served over HTTPS";
      continue;
    }
    auto response = client.get(endpoint);
    if (!response) {
      last_error = "update check: " + response.error().text();
      continue;
    }
    // The address that finally answered, after redirects, is checked as well as the configured
    // one.
    if (!net::is_secure_address(response->url)) {
      last_error = "update check: the release feed was answered from " + response->url + ", not over HTTPS";
      continue;
    }
    // A 204 from a secure feed means no update and ends the search without trying further
    // endpoints.
    if (response->status == 204) return std::optional<update::UpdateOffer>{};
    if (!response->success()) {
      last_error = "update check: " + response->status_error().text();
      continue;
    }
    if (response->body_error) {
      last_error = response->body_error->kind == net::HttpError::Kind::TooLarge
                       ? "update check: the release feed is larger than the limit of " + mebibytes(core::kUpdateFeedBodyLimit)
                       : "update check: " + response->body_error->text();
      continue;
    }
    auto document = parse_json_strict(response->body);
    if (!document) {
      last_error = "update check: " + net::HttpError{net::HttpError::Kind::Decode, response->url, document.error()}.text();
      continue;
    }
    auto feed = update::read_release_feed(*document);
    if (!feed) {
      last_error = "update check: " + feed.error();
      continue;
    }
    auto offer = update::offer_from_feed(*feed, current_version_, platform::game_target().update_platform_key);
    // A feed that reads but whose offer fails, such as a newer version without this platform's
    // package, ends the check at once instead of trying the next endpoint.
    if (!offer) return fail("update check: " + offer.error());
    return offer;
  }
  return fail(last_error);
}

Result<FileReplacement> Updater::download(const update::UpdateOffer& offer,
                                          const DownloadProgress& progress) const {
  const std::string& url = offer.package.url;
  if (!net::is_secure_address(url)) return fail("update download: " + url + " is not served over HTTPS");
  // The signature is read before any byte is fetched, so a malformed one refuses the update
  // without a download.
  auto verifier = update::MinisignVerifier::create(offer.package.signature, key_);
  if (!verifier) return fail("update refused: " + verifier.error());
  if (program_.empty()) return fail("update download: the running program is not known");
  // The package is written next to the program, where install later renames it over the program.
  auto package = platform::package_file_beside(program_);
  if (!package) return fail("update download: " + package.error());

  net::HttpClientOptions options = core::download_http_client().options();
  options.timeout.reset();  // a slow line may take long; only a stall ends the download
  options.stall_timeout = limits_.stall_timeout;
  options.connect_timeout = limits_.connect_timeout;
  options.secure_redirects_only = true;
  ProgressPacer pacer(progress);
  net::DownloadSink sink(std::move(*package),
                         net::Expect{.limit = config_.max_package_bytes, .success_only = true});
  sink.progress = [&](std::uint64_t done, std::optional<std::uint64_t> total) { pacer(done, total); };
  net::HttpSession session{net::HttpClient(options)};
  auto done = sink.fetch(session, net::HttpRequest{.url = url});
  // The answering address is checked before the outcome, so a package answered over plain HTTP is
  // reported as such even when the transfer also failed.
  if (!sink.url().empty() && !net::is_secure_address(sink.url()))
    return fail("update download: the package was answered from " + sink.url() + ", not over HTTPS");
  using Kind = net::DownloadFailure::Kind;
  if (!done) {
    const auto& f = done.error();
    if (f.kind == Kind::TooLarge)
      return fail("update download: the package is larger than the limit of " + mebibytes(config_.max_package_bytes));
    return fail("update download: " + f.text);
  }
  auto written = sink.take_file();
  // Reports the final byte count, which the pacer may have skipped.
  pacer.finish(written->size());

  // The file is returned only after verify_package accepts it.
  if (auto verified = update::verify_package(*written, *verifier); !verified)
    return fail("update refused: " + verified.error());
  return std::move(*written);
}

Status Updater::install(FileReplacement package) const {
  return platform::install_executable(program_, std::move(package));
}

}  // namespace vexo::app
