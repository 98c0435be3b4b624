/*
 * Sends one JSON request to the account service, trying each base from core::endpoints in the
 * order it returns them. base_allowed passes over bases that are not secure when a token or
 * password is carried, and account_method narrows the verb. judge_account_answer decides for each
 * base whether its answer ends the call or the next base is tried. If no base gives a stopping
 * answer, the call fails with the error text of the last base tried, or "network_error" when every
 * base was passed over.
 */
#include "accounts/account_client.hpp"

#include "core/endpoints.hpp"
#include "core/http_presets.hpp"

namespace vexo::accounts {

std::array<std::string, 3> account_service_bases() { return core::endpoints().accountServiceBases; }

std::string account_method(const std::string& method) {
  if (method == "POST" || method == "DELETE") return method;
  return "GET";
}

bool base_allowed(const std::string& base, bool carries_credentials) {
  return !carries_credentials || net::is_secure_address(base);
}

// A transport failure moves on. A JSON success stops. A JSON object carrying "ok" or "error" stops
// whatever its status, since it is the service's own answer. Any other reply moves on with its
// status text.
BaseOutcome judge_account_answer(const net::HttpResult& result) {
  if (!result) return TryNext{result.error().text()};
  const net::HttpResponse& response = *result;
  auto body = response.json_body();
  if (!body) {
    // A 401 without a JSON body still ends the call, with {"error":"unauthorized","ok":false}, so
    // a bad token is not retried at the plain-HTTP bases.
    if (response.status == 401) return StopWith{json{{"error", "unauthorized"}, {"ok", false}}};
    return TryNext{"HTTP " + net::status_text(response.status) + ": " + body.error().text()};
  }
  if (response.success()) return StopWith{std::move(*body)};
  if (body->is_object() && (body->contains("ok") || body->contains("error"))) return StopWith{std::move(*body)};
  return TryNext{"HTTP " + net::status_text(response.status)};
}

Result<json> account_request(const std::string& method, const std::string& path,
                             const std::optional<std::string>& token, const std::optional<json>& body,
                             bool body_holds_password) {
  const bool has_token = token && !token->empty();
  const bool carries_credentials = has_token || body_holds_password;
  net::HttpClientOptions options = core::account_http_client().options();
  // Turned on only when a credential is carried; the client is built once and shared by every
  // base.
  options.secure_redirects_only = carries_credentials;
  const net::HttpClient client(options);
  std::string last_error = "network_error";

  for (const std::string& base : account_service_bases()) {
    // A token or password must never travel over plain HTTP; such a base is passed over and
    // leaves the last error as it was.
    if (!base_allowed(base, carries_credentials)) continue;
    net::HttpRequest request{account_method(method), base + path, {}, std::nullopt};
    if (has_token) request.headers.push_back({"Authorization", "Bearer " + *token});
    if (body) {
      request.headers.push_back({"Content-Type", "application/json"});
      request.body = dump_compact(*body);
    } else if (request.method == "POST") {
      request.body = "";  // an empty body with its length, so the server does not wait for one
    }
    BaseOutcome outcome = judge_account_answer(client.send(request));
    // The first stopping answer wins; later bases are not tried.
    if (auto* stop = std::get_if<StopWith>(&outcome)) return std::move(stop->value);
    last_error = std::get<TryNext>(outcome).error;
  }
  return fail(last_error);
}

}  // namespace vexo::accounts
