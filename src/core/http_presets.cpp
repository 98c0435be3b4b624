#include "core/http_presets.hpp"

#include "core/endpoints.hpp"
#include "vexo_version.hpp"

namespace vexo::core {

using namespace std::chrono_literals;

net::HttpClient account_http_client() {
  // The account service and Telegram say in a JSON error answer what went wrong, and it is read.
  return net::HttpClient({.user_agent = std::string("VexoLauncher/") + kAppVersion,
                          .timeout = 20s,
                          .body_limit = kJsonBodyLimit,
                          .error_body_limit = kJsonBodyLimit});
}

net::HttpClient modrinth_http_client() {
  return net::HttpClient({.user_agent = "Vexorellium/VexoLauncher/2.0.0 (" + endpoints().makerWeb + ")",
                          .timeout = 25s,
                          .body_limit = kJsonBodyLimit});
}

net::HttpClient download_http_client() {
  return net::HttpClient({.user_agent = "VexoLauncher/2.0.0", .timeout = 120s, .body_limit = kWholeFileBodyLimit});
}

net::HttpClient microsoft_http_client() {
  // Every request of the sign-in and its refresh carries a code or a token: no hop may be plain HTTP.
  return net::HttpClient(
      {.user_agent = std::nullopt, .timeout = 25s, .secure_redirects_only = true, .body_limit = kJsonBodyLimit,
       .error_body_limit = kJsonBodyLimit});
}

}  // namespace vexo::core
