// Fake online services for tests/blackbox/accounts_devhost.sh: the account service with one
// account ("alice" / "secret"), the download mirrors (the first without a changelog), the
// Telegram Bot API (bot token "123:bot") and the Microsoft sign-in chain, on 127.0.0.1.
//
// Usage: accounts_fake_services STATE_DIR
// Writes STATE_DIR/endpoints.json (for vexo-devhost --endpoints) once it is listening. Runs until
// SIGTERM or SIGINT.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "fakes/fake_account_service.hpp"
#include "fakes/fake_mirrors.hpp"
#include "fakes/fake_ms_chain.hpp"
#include "fakes/fake_telegram.hpp"
#include "blackbox/fake_services_main.hpp"
#include "util/json.hpp"

namespace fs = std::filesystem;
using namespace vexo;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: accounts_fake_services STATE_DIR\n";
    return 2;
  }
  const fs::path state = argv[1];

  const sigset_t stop_signals = blackbox::block_stop_signals();

  fakes::FakeAccountService accounts;
  accounts.serve_account("alice", "secret", "tok-alice");
  fakes::FakeMirrors mirrors;
  mirrors.serve_changelog(1, fakes::Reply::json(fakes::FakeMirrors::sample_changelog()));
  fakes::FakeTelegram telegram("123:bot");
  fakes::FakeMsChain chain;

  json endpoints = blackbox::closed_endpoints();
  endpoints["microsoftLogin"] = chain.base();
  endpoints["xboxUserAuth"] = chain.base();
  endpoints["xsts"] = chain.base();
  endpoints["minecraftServices"] = chain.base();
  endpoints["telegramApi"] = telegram.base();
  endpoints["accountServiceBases"] = accounts.bases();
  endpoints["downloadMirrorBases"] = mirrors.bases();
  blackbox::publish_endpoints(state, endpoints);
  blackbox::wait_for_stop(stop_signals);
  return 0;
}
