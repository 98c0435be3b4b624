#pragma once
// Microsoft's OAuth desktop flow: the fixed identities of this sign-in and the code exchange.
#include <string>

#include "net/http_client.hpp"
#include "util/result.hpp"

namespace vexo::accounts {

// Public client identifier of this sign-in.
inline constexpr const char* kMicrosoftClientId = "00000000402b5328";
// Microsoft's desktop redirect. It is an identity the service checks, not a place the launcher
// talks to: the sign-in window catches the navigation to it and never loads it.
inline constexpr const char* kMicrosoftRedirect = "https://login.live.com/oauth20_desktop.srf";
// Scope of the Xbox Live sign-in, named after the user-authentication service's host.
inline constexpr const char* kMicrosoftScope = "service::user.auth.xboxlive.com::MBI_SSL";

std::string microsoft_authorize_endpoint();  // on the table's sign-in service
std::string microsoft_token_endpoint();

// The page the sign-in window opens, with the redirect and the scope percent-encoded.
std::string microsoft_authorize_address();

struct MicrosoftTokens {
  std::string access_token;
  std::string refresh_token;  // empty when the answer has none
};

// Trades an authorization code for Microsoft's tokens.
Result<MicrosoftTokens> exchange_microsoft_code(const net::HttpClient& client, const std::string& code);

}  // namespace vexo::accounts
