#pragma once
// What every fake-services program of the black-box scripts shares: stop signals, an endpoints
// file where every outside address starts at a closed port, and its publication.
#include <pthread.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "util/json.hpp"

namespace vexo::blackbox {

// Blocks SIGTERM and SIGINT; call before any server thread starts so only sigwait sees them.
inline sigset_t block_stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

inline void wait_for_stop(const sigset_t& signals) {
  int signal = 0;
  sigwait(&signals, &signal);
}

// Every key of vexo-devhost --endpoints, pointing at a port where nothing listens.
inline json closed_endpoints() {
  const std::string closed = "http://127.0.0.1:1";
  return {
      {"mojangMeta", closed},
      {"mojangResources", closed + "/resources/"},
      {"fabricMeta", closed},
      {"fabricMaven", closed + "/maven/"},
      {"adoptium", closed},
      {"modrinthApi", closed + "/v2"},
      {"microsoftLogin", closed},
      {"xboxUserAuth", closed},
      {"xsts", closed},
      {"minecraftServices", closed},
      {"telegramApi", closed},
      {"makerWeb", closed},
      {"updateFeed", closed + "/dl/latest.json"},
      {"accountServiceBases", {closed, closed, closed}},
      {"downloadMirrorBases", {closed + "/dl", closed + "/dl", closed + "/dl"}},
  };
}

// Writes STATE_DIR/endpoints.json in one step: the script waits for the whole file.
inline void publish_endpoints(const std::filesystem::path& state, const json& endpoints) {
  const auto partial = state / "endpoints.json.partial";
  std::ofstream(partial) << dump_pretty(endpoints);
  std::filesystem::rename(partial, state / "endpoints.json");
}

}  // namespace vexo::blackbox
