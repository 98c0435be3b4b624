#pragma once
// Microsoft's sign-in service (authorize page and token endpoint), Xbox Live user
// authentication, XSTS and the Minecraft services, all on one server on 127.0.0.1.
//
// Point microsoftLogin, xboxUserAuth, xsts and minecraftServices at base(). Each step checks
// what the previous one handed out, so a chain that passes a wrong token fails like the real
// one. Replace any step's answer with server().on(method, path, reply).
#include <string>

#include "fakes/fake_http_server.hpp"

namespace vexo::fakes {

struct MsChainAccount {
  std::string code = "auth-code-1";            // what the authorize page hands out
  std::string ms_access = "ms-access-1";       // Microsoft tokens of the code (and of the refresh)
  std::string ms_refresh = "ms-refresh-1";
  std::string refreshed_access = "ms-access-2";  // answer of a refresh_token grant
  std::string refreshed_refresh = "ms-refresh-2";
  std::string xbl_token = "xbl-token-1";
  std::string uhs = "uhs-1";
  std::string xsts_token = "xsts-token-1";
  std::string mc_access = "mc-access-1";
  std::string name = "Steve";
  std::string id = "069a79f444e94726a5befca90e38aaf5";
};

class FakeMsChain {
 public:
  explicit FakeMsChain(MsChainAccount account = {});

  FakeHttpServer& server() { return server_; }
  std::string base() const { return server_.base(); }
  const MsChainAccount& account() const { return account_; }

  // GET /oauth20_authorize.srf answers a page that sends the browser to its "redirect_uri"
  // with "?code={code}" (by script, shortly after loading). This switches it to "?error=..." instead.
  void authorize_with_error(const std::string& error, const std::string& description);

 private:
  void install();

  FakeHttpServer server_;
  MsChainAccount account_;
};

}  // namespace vexo::fakes
