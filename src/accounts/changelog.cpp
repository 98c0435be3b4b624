// fetch_changelog: the first mirror with a JSON answer wins; the error names the last mirror
// that gave no answer at all.
#include "accounts/commands.hpp"
#include "accounts/mirrors.hpp"
#include "core/http_presets.hpp"

namespace vexo::accounts {

Result<json> fetch_changelog() {
  // An error answer of a mirror is never read: only the default cut of its body.
  net::HttpClientOptions options = core::account_http_client().options();
  options.error_body_limit.reset();
  const net::HttpClient client(options);
  std::string last_error = "failed";
  for (const std::string& base : download_mirror_bases()) {
    const std::string address = base + "/changelog.json";
    auto result = client.get(address);
    if (!result) {
      last_error = "Failed " + address;
      continue;
    }
    if (!result->success()) continue;
    auto body = result->json_body();
    if (!body) continue;
    return std::move(*body);
  }
  return fail(last_error);
}

}  // namespace vexo::accounts
