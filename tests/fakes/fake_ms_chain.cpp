/*
 * Installs the five steps of the sign-in chain on one server, and each route holds its own copy of
 * the account. Each step accepts only what the previous one issued. The code gives ms_access,
 * which as RpsTicket gives xbl_token and uhs. Those give xsts_token, and the identity token built
 * from it gives mc_access, which the profile route checks as a Bearer token. authorize_with_error
 * replaces only the first step.
 */
#include "fakes/fake_ms_chain.hpp"

#include "util/json.hpp"

namespace vexo::fakes {
namespace {

// Non-throwing parse: a malformed body becomes null, so the checks below fail with their error
// reply instead of throwing on the server thread.
json body_of(const RecordedRequest& r) {
  auto parsed = json::parse(r.body, nullptr, false);
  return parsed.is_discarded() ? json() : parsed;
}

// dump_compact of a json string yields a quoted, escaped JavaScript string literal for the target.
Reply redirect_page(const std::string& target) {
  // The script navigation goes through the web view's navigation policy, like Microsoft's own.
  std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in</title></head><body>"
                     "<p>Signing in…</p><script>setTimeout(function(){window.location.href=" +
                     dump_compact(json(target)) + ";},50);</script></body></html>";
  return Reply{.status = 200, .body = page, .content_type = "text/html; charset=utf-8"};
}

// Null when Properties or the key is missing, and null never equals an expected token.
json properties(const json& body, const char* key) {
  if (!body.is_object() || !body.contains("Properties") || !body["Properties"].is_object()) return json();
  return body["Properties"].value(key, json());
}

}  // namespace

FakeMsChain::FakeMsChain(MsChainAccount account) : account_(std::move(account)) { install(); }

void FakeMsChain::install() {
  const MsChainAccount a = account_;
  server_.on("GET", "/oauth20_authorize.srf", [a](const RecordedRequest& r) {
    // "?code=" is appended directly to redirect_uri as given.
    return redirect_page(r.param("redirect_uri") + "?code=" + a.code);
  });
  server_.on("POST", "/oauth20_token.srf", [a](const RecordedRequest& r) {
    // param() reads form fields too, because the recorded params include decoded form parameters.
    const std::string grant = r.param("grant_type");
    if (grant == "authorization_code" && r.param("code") == a.code)
      return Reply::json(dump_compact(json{{"token_type", "bearer"},
                                           {"expires_in", 3600},
                                           {"scope", r.param("scope")},
                                           {"access_token", a.ms_access},
                                           {"refresh_token", a.ms_refresh},
                                           {"user_id", "fake-user"}}));
    // Only the first refresh token is accepted, so a second refresh that sends refreshed_refresh
    // gets invalid_grant.
    if (grant == "refresh_token" && r.param("refresh_token") == a.ms_refresh)
      return Reply::json(dump_compact(json{{"token_type", "bearer"},
                                           {"expires_in", 3600},
                                           {"access_token", a.refreshed_access},
                                           {"refresh_token", a.refreshed_refresh}}));
    return Reply::json(R"({"error":"invalid_grant","error_description":"The provided value for the input parameter is not valid."})",
                       400);
  });
  server_.on("POST", "/user/authenticate", [a](const RecordedRequest& r) {
    json body = body_of(r);
    json ticket = properties(body, "RpsTicket");
    // The access token from the code grant and the one from a refresh are both accepted.
    if (ticket != json(a.ms_access) && ticket != json(a.refreshed_access)) return Reply::status_only(401);
    return Reply::json(dump_compact(json{{"IssueInstant", "2026-01-01T00:00:00Z"},
                                         {"Token", a.xbl_token},
                                         {"DisplayClaims", {{"xui", json::array({{{"uhs", a.uhs}}})}}}}));
  });
  server_.on("POST", "/xsts/authorize", [a](const RecordedRequest& r) {
    json body = body_of(r);
    // UserTokens must be exactly a one-element array holding xbl_token.
    if (properties(body, "UserTokens") != json::array({a.xbl_token})) return Reply::status_only(401);
    return Reply::json(dump_compact(
        json{{"Token", a.xsts_token}, {"DisplayClaims", {{"xui", json::array({{{"uhs", a.uhs}}})}}}}));
  });
  server_.on("POST", "/authentication/login_with_xbox", [a](const RecordedRequest& r) {
    json body = body_of(r);
    // With the default account the expected value is "XBL3.0 x=uhs-1;xsts-token-1".
    if (!body.is_object() || body.value("identityToken", json()) != json("XBL3.0 x=" + a.uhs + ";" + a.xsts_token))
      return Reply::json(R"({"path":"/authentication/login_with_xbox","errorMessage":"Invalid identity token"})", 401);
    return Reply::json(dump_compact(json{{"username", "fake-user"},
                                         {"access_token", a.mc_access},
                                         {"token_type", "Bearer"},
                                         {"expires_in", 86400}}));
  });
  server_.on("GET", "/minecraft/profile", [a](const RecordedRequest& r) {
    if (r.header("Authorization") != "Bearer " + a.mc_access) return Reply::status_only(401);
    return Reply::json(dump_compact(json{{"id", a.id}, {"name", a.name}, {"skins", json::array()}}));
  });
}

void FakeMsChain::authorize_with_error(const std::string& error, const std::string& description) {
  server_.on("GET", "/oauth20_authorize.srf", [error, description](const RecordedRequest& r) {
    // error and description are put into the URL exactly as given.
    return redirect_page(r.param("redirect_uri") + "?error=" + error + "&error_description=" + description);
  });
}

}  // namespace vexo::fakes
