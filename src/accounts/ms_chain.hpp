#pragma once
// From a Microsoft access token to a Minecraft account: Xbox Live user token, XSTS token,
// Minecraft access token, Minecraft profile.
#include <string>

#include "net/http_client.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::accounts {

struct MicrosoftAccount {
  std::string username;      // Minecraft profile name
  std::string uuid;          // profile id, hyphenated by dashed_uuid
  std::string accessToken;   // Minecraft access token
  std::string refreshToken;  // the Microsoft refresh token given to the call, unchanged
};

json to_json(const MicrosoftAccount& account);

// Runs the four requests in order with `client`; the first failure ends the call with its text.
Result<MicrosoftAccount> login_with_microsoft_token(const net::HttpClient& client, const std::string& access_token,
                                                    const std::string& refresh_token);

// The chain's last step: the Minecraft profile for a Minecraft access token.
Result<MicrosoftAccount> minecraft_profile_account(const net::HttpClient& client, const std::string& mc_token,
                                                   const std::string& refresh_token);

// 32 hexadecimal digits grouped 8-4-4-4-12; any other id unchanged.
std::string dashed_uuid(const std::string& id);

}  // namespace vexo::accounts
