#pragma once
// The one way to the account service: JSON over HTTP with an optional bearer token, tried at
// three bases in order. Only failures that are not the service's own answer move on.
#include <array>
#include <optional>
#include <string>
#include <variant>

#include "net/http_client.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::accounts {

// HTTPS first, then two plain-HTTP fall-backs.
std::array<std::string, 3> account_service_bases();

// What one base's outcome means for the call: a result that ends it, or the error text that
// replaces the last one before the next base is tried.
struct StopWith {
  json value;
};
struct TryNext {
  std::string error;
};
using BaseOutcome = std::variant<StopWith, TryNext>;
BaseOutcome judge_account_answer(const net::HttpResult& result);

// "POST", "DELETE", or GET for every other text.
std::string account_method(const std::string& method);

// A request that carries a credential (a non-empty bearer token, or a password in the body)
// goes only to secure bases; others may use every base.
bool base_allowed(const std::string& base, bool carries_credentials);

// `body_holds_password` marks a body that must not cross plain HTTP even without a token.
Result<json> account_request(const std::string& method, const std::string& path,
                             const std::optional<std::string>& token, const std::optional<json>& body,
                             bool body_holds_password = false);

}  // namespace vexo::accounts
