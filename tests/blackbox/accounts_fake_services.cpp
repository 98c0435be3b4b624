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
#include "util/json.hpp"

namespace fs = std::filesystem;
using namespace vexo;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: accounts_fake_services STATE_DIR\n";
    return 2;
  }
  const fs::path state = argv[1];

  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);  // before any server thread starts

  fakes::FakeAccountService accounts;
  accounts.serve_account("alice", "secret", "tok-alice");
  fakes::FakeMirrors mirrors;
  mirrors.serve_changelog(1, fakes::Reply::json(fakes::FakeMirrors::sample_changelog()));
  fakes::FakeTelegram telegram("123:bot");
  fakes::FakeMsChain chain;

  const std::string closed = "http://127.0.0.1:1";
  json endpoints = {
      {"mojangMeta", closed},
      {"mojangResources", closed + "/resources/"},
      {"fabricMeta", closed},
      {"fabricMaven", closed + "/maven/"},
      {"adoptium", closed},
      {"modrinthApi", closed + "/v2"},
      {"microsoftLogin", chain.base()},
      {"xboxUserAuth", chain.base()},
      {"xsts", chain.base()},
      {"minecraftServices", chain.base()},
      {"telegramApi", telegram.base()},
      {"makerWeb", closed},
      {"updateFeed", closed + "/dl/latest.json"},
      {"accountServiceBases", accounts.bases()},
      {"downloadMirrorBases", mirrors.bases()},
  };
  fs::path partial = state / "endpoints.json.partial";
  std::ofstream(partial) << dump_pretty(endpoints);
  fs::rename(partial, state / "endpoints.json");  // the script waits for the whole file

  int signal = 0;
  sigwait(&stop_signals, &signal);
  return 0;
}
