#include "app/updater.hpp"

#include "core/http_presets.hpp"
#include "net/http_client.hpp"

namespace vexo::app {

Updater::Updater(UpdaterConfig config, std::string current_version, std::filesystem::path install_target)
    : config_(std::move(config)), current_version_(std::move(current_version)), install_target_(std::move(install_target)) {}

Result<std::optional<platform::UpdateOffer>> Updater::check() const {
  if (config_.endpoints.empty()) return fail("update check: no release feed is configured");
  std::string last_error;
  auto client = core::download_http_client();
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
    if (response->status == 204) return std::optional<platform::UpdateOffer>{};
    if (!response->success()) {
      last_error = "update check: " + response->status_error().text();
      continue;
    }
    auto document = response->json_body();
    if (!document) {
      last_error = "update check: " + document.error().text();
      continue;
    }
    auto feed = platform::read_release_feed(*document);
    if (!feed) {
      last_error = "update check: " + feed.error();
      continue;
    }
    auto offer = platform::offer_from_feed(*feed, current_version_, platform::current_platform_key());
    if (!offer) return fail("update check: " + offer.error());
    return offer;
  }
  return fail(last_error);
}

Result<std::string> Updater::download(const platform::UpdateOffer& offer, const DownloadProgress& progress) const {
  const std::string& url = offer.package.url;
  if (!net::is_secure_address(url)) return fail("update download: " + url + " is not served over HTTPS");
  auto response = core::download_http_client().get(url);
  if (!response) return fail("update download: " + response.error().text());
  if (!response->success()) return fail("update download: " + response->status_error().text());
  auto body = response->text_body();
  if (!body) return fail("update download: " + body.error().text());
  if (progress) progress(body->size(), body->size());
  if (auto verified = platform::verify_minisign(*body, offer.package.signature, config_.pubkey); !verified)
    return fail("update refused: " + verified.error());
  return std::move(*body);
}

Status Updater::install(std::string_view package) const {
  std::filesystem::path target = install_target_;
  if (target.empty()) {
    auto running = platform::running_executable();
    if (!running) return std::unexpected(running.error());
    target = *running;
  }
  return platform::install_executable(target, package);
}

}  // namespace vexo::app
