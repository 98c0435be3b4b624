/*
 * Turns a Microsoft access token into a Minecraft account through four HTTP requests run in
 * sequence on the caller's client: Xbox Live user authentication, XSTS authorization, Minecraft
 * login with the Xbox identity, then the profile read. Each answer passes through read_answer, and
 * a missing field ends the chain with a fixed message, so a later request is sent only once the
 * earlier ones have yielded their tokens. Hosts come from the endpoints table, while the
 * relying-party identities stay constant.
 */
#include "accounts/ms_chain.hpp"

#include "core/endpoints.hpp"

namespace vexo::accounts {
namespace {

// Identities of the public services, not addresses: they stay fixed when the table points
// the requests elsewhere.
constexpr const char* kSiteName = "user.auth.xboxlive.com";
constexpr const char* kXboxRelyingParty = "http://auth.xboxlive.com";
constexpr const char* kMinecraftRelyingParty = "rp://api.minecraftservices.com/";

// XErr codes that get their own message in xsts_error; any other code falls back to the generic
// XSTS text.
constexpr std::uint64_t kXErrNoXboxProfile = 2148916233ULL;
constexpr std::uint64_t kXErrChildAccount = 2148916238ULL;

// A step's answer as JSON, or "{prefix}: {e}" / "{parse_prefix}: {e}".
Result<json> read_answer(const net::HttpResult& result, const std::string& prefix, const std::string& parse_prefix) {
  // A transport failure is reported with `prefix` and a body that is not JSON with `parse_prefix`,
  // so the text names both the step and the stage that failed.
  if (!result) return fail(prefix + ": " + result.error().text());
  auto body = result->json_body();
  if (!body) return fail(parse_prefix + ": " + body.error().text());
  return std::move(*body);
}

// The hash sits at DisplayClaims.xui[0].uhs; a missing level, a non-object claims member, or an
// empty or non-array xui gives no hash.
std::optional<std::string> user_hash(const json& answer) {
  auto claims = answer.find("DisplayClaims");
  if (claims == answer.end() || !claims->is_object()) return std::nullopt;
  auto xui = claims->find("xui");
  if (xui == claims->end() || !xui->is_array() || xui->empty()) return std::nullopt;
  return text_member(xui->front(), "uhs");
}

std::string xsts_error(const json& answer) {
  if (answer.is_object()) {
    auto it = answer.find("XErr");
    if (it != answer.end() && it->is_number_unsigned()) {
      auto code = it->get<std::uint64_t>();
      if (code == kXErrNoXboxProfile) return "На этом аккаунте Microsoft нет Xbox профиля";
      if (code == kXErrChildAccount) return "Детский аккаунт Microsoft требует разрешения семьи";
    }
  }
  return "Ошибка XSTS авторизации";
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

json to_json(const MicrosoftAccount& account) {
  return json{{"username", account.username},
              {"uuid", account.uuid},
              {"accessToken", account.accessToken},
              {"refreshToken", account.refreshToken}};
}

Result<MicrosoftAccount> login_with_microsoft_token(const net::HttpClient& client, const std::string& access_token,
                                                    const std::string& refresh_token) {
  const core::Endpoints table = core::endpoints();

  json xbl_body = {{"Properties", {{"AuthMethod", "RPS"}, {"RpsTicket", access_token}, {"SiteName", kSiteName}}},
                   {"RelyingParty", kXboxRelyingParty},
                   {"TokenType", "JWT"}};
  auto xbl = read_answer(client.post_json(table.xboxUserAuth + "/user/authenticate", xbl_body,
                                          {{"Accept", "application/json"}, {"x-xbl-contract-version", "1"}}),
                         "XBL auth", "XBL parse");
  if (!xbl) return fail(xbl.error());
  auto xbl_token = text_member(*xbl, "Token");
  if (!xbl_token) return fail("Ошибка Xbox Live (проверьте аккаунт Microsoft)");
  auto uhs = user_hash(*xbl);
  if (!uhs) return fail("Не получен UHS от Xbox Live");

  json xsts_body = {{"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", json::array({*xbl_token})}}},
                    {"RelyingParty", kMinecraftRelyingParty},
                    {"TokenType", "JWT"}};
  auto xsts = read_answer(client.post_json(table.xsts + "/xsts/authorize", xsts_body, {{"Accept", "application/json"}}),
                          "XSTS auth", "XSTS parse");
  if (!xsts) return fail(xsts.error());
  auto xsts_token = text_member(*xsts, "Token");
  if (!xsts_token) return fail(xsts_error(*xsts));

  // The identity token has the form "XBL3.0 x=<uhs>;<xsts token>", joining the user hash from the
  // first step with the token from the second.
  json mc_body = {{"identityToken", "XBL3.0 x=" + *uhs + ";" + *xsts_token}};
  auto mc = read_answer(client.post_json(table.minecraftServices + "/authentication/login_with_xbox", mc_body),
                        "MC login", "MC login parse");
  if (!mc) return fail(mc.error());
  auto mc_token = text_member(*mc, "access_token");
  if (!mc_token) return fail("Не удалось получить токен Minecraft");

  // The Minecraft token goes straight to the profile step; the refresh token is only carried
  // through into the account.
  return minecraft_profile_account(client, *mc_token, refresh_token);
}

Result<MicrosoftAccount> minecraft_profile_account(const net::HttpClient& client, const std::string& mc_token,
                                                   const std::string& refresh_token) {
  auto profile = read_answer(
      client.get(core::endpoints().minecraftServices + "/minecraft/profile", {{"Authorization", "Bearer " + mc_token}}),
      "MC profile", "MC profile parse");
  if (!profile) return fail(profile.error());
  auto name = text_member(*profile, "name");
  if (!name) return fail("На этом аккаунте Microsoft не куплен Minecraft Java Edition");
  auto id = text_member(*profile, "id");
  if (!id) return fail("Не получен UUID профиля Minecraft");

  return MicrosoftAccount{*name, dashed_uuid(*id), mc_token, refresh_token};
}

std::string dashed_uuid(const std::string& id) {
  // Only hex digits are kept, so ids with and without hyphens give the same digits; e.g.
  // "00112233445566778899aabbccddeeff" becomes "00112233-4455-6677-8899-aabbccddeeff".
  std::string digits;
  for (char c : id)
    if (is_hex(c)) digits += c;
  // Any other count of digits returns the original id untouched, including its non-hex characters.
  if (digits.size() != 32) return id;
  return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" + digits.substr(16, 4) +
         "-" + digits.substr(20);
}

}  // namespace vexo::accounts
