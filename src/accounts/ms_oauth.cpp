/*
 * Builds the Microsoft authorize and token addresses on the endpoints table's sign-in host and
 * exchanges an authorization code for tokens. The authorize address percent-encodes only the
 * redirect and the scope; the exchange posts them as form fields together with the client id, the
 * code and the grant type.
 */
#include "accounts/ms_oauth.hpp"

#include "core/endpoints.hpp"
#include "util/percent.hpp"

namespace vexo::accounts {

std::string microsoft_authorize_endpoint() { return core::endpoints().microsoftLogin + "/oauth20_authorize.srf"; }

std::string microsoft_token_endpoint() { return core::endpoints().microsoftLogin + "/oauth20_token.srf"; }

std::string microsoft_authorize_address() {
  return microsoft_authorize_endpoint() + "?client_id=" + kMicrosoftClientId +
         "&response_type=code&redirect_uri=" + percent_encode(kMicrosoftRedirect) +
         "&scope=" + percent_encode(kMicrosoftScope) + "&prompt=select_account";
}

Result<MicrosoftTokens> exchange_microsoft_code(const net::HttpClient& client, const std::string& code) {
  auto result = client.post_form(microsoft_token_endpoint(), {{"client_id", kMicrosoftClientId},
                                                             {"code", code},
                                                             {"grant_type", "authorization_code"},
                                                             {"redirect_uri", kMicrosoftRedirect},
                                                             {"scope", kMicrosoftScope}});
  if (!result) return fail("MS token network: " + result.error().text());
  auto answer = result->json_body();
  if (!answer) return fail("MS token parse: " + answer.error().text());
  // The access token must be a string member of an object answer; otherwise the whole answer,
  // compacted and quoted, becomes the error text.
  auto access = answer->find("access_token");
  if (!answer->is_object() || access == answer->end() || !access->is_string())
    return fail("MS token error: " + net::quoted_body(dump_compact(*answer)));
  MicrosoftTokens tokens{access->get<std::string>(), ""};
  // A missing or non-text refresh token leaves the field empty instead of failing the exchange.
  if (auto refresh = answer->find("refresh_token"); refresh != answer->end() && refresh->is_string())
    tokens.refresh_token = refresh->get<std::string>();
  return tokens;
}

}  // namespace vexo::accounts
