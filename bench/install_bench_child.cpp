// The program that install_bench measures: the launcher's installation and nothing else linked
// in, so that as a whole process it starts as the installation's own libraries allow.
//   install_bench_child install GAME BASE          one installation: the Java runtime, then the game
//   install_bench_child runtime GAME BASE          the Java runtime alone
//   install_bench_child repeat GAME BASE N         N installations in one process
//   install_bench_child warm GAME BASE RUNS LIST OUT
//       warm re-installs and floor passes taking turns, after one untimed pass of each; LIST holds
//       "H path" (hash it) and "P path" (test its presence) lines, OUT gets "ours floor" lines
//   install_bench_child profile GAME BASE          the steps of a warm installation one by one
// A warm re-install needs no server, so any BASE serves for it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/endpoints.hpp"
#include "core/http_presets.hpp"
#include "core/read_file.hpp"
#include "install_bench_common.hpp"
#include "install_bench_floor.hpp"
#include "launch/assets.hpp"
#include "launch/java_runtime.hpp"
#include "launch/libraries.hpp"
#include "launch/natives.hpp"
#include "launch/version_install.hpp"
#include "net/download.hpp"

namespace fs = std::filesystem;
using namespace vexo;
using bench::Clock;
using bench::median;
using bench::ms_since;

namespace {

class SilentApp : public platform::AppHandle {
 public:
  Status emit(std::string_view, const json&) override { return {}; }
  bool has_window(std::string_view) override { return false; }
  Status hide_window(std::string_view) override { return {}; }
  Status show_window(std::string_view) override { return {}; }
  Status focus_window(std::string_view) override { return {}; }
  Status close_window(std::string_view) override { return {}; }
  Status open_web_window(const platform::WebWindowOptions&, platform::NavigationHandler,
                         platform::WindowEventHandler) override {
    return {};
  }
};

void point_endpoints(const std::string& base) {
  core::Endpoints t = core::endpoints();
  t.mojangMeta = base;
  t.mojangResources = base + "/resources/";
  t.fabricMeta = base;
  t.fabricMaven = base + "/maven/";
  t.adoptium = base;
  core::set_endpoints(t);
}

bool runtime_once(const fs::path& game) {
  SilentApp app;
  auto java = launch::ensure_java_runtime(game, app, core::download_http_client(), platform::game_target());
  if (!java) std::cerr << "runtime failed: " << java.error() << "\n";
  return java.has_value();
}

bool install_once(const fs::path& game) {
  if (!runtime_once(game)) return false;
  SilentApp app;
  auto installed = launch::install_game_version(game, "1.21.4", "0.16.10", app, core::download_http_client(),
                                                platform::game_target());
  if (!installed) std::cerr << "install failed: " << installed.error() << "\n";
  return installed.has_value();
}

int child_install(const fs::path& game, const std::string& base) {
  point_endpoints(base);
  return install_once(game) ? 0 : 1;
}

// Warm re-installs and floor passes taking turns in one process, after one untimed pass of each.
int child_warm(const fs::path& game, const std::string& base, int runs, const fs::path& list, const fs::path& out) {
  point_endpoints(base);
  bench::FloorWork floor;
  std::ifstream in(list);
  for (std::string kind, path; in >> kind >> path;) (kind == "H" ? floor.hashed : floor.present).push_back(path);
  std::stable_sort(floor.hashed.begin(), floor.hashed.end(),
                   [](const fs::path& a, const fs::path& b) { return fs::file_size(a) > fs::file_size(b); });
  if (!install_once(game)) return 1;
  bench::run_floor(floor);
  std::ofstream results(out);
  for (int r = 0; r < runs; ++r) {
    double ours = 0, lowest = 0;
    auto mine = [&] {
      auto t = Clock::now();
      if (!install_once(game)) std::exit(1);
      ours = ms_since(t);
    };
    if (r % 2 == 0) mine(), lowest = bench::run_floor(floor);
    else lowest = bench::run_floor(floor), mine();
    results << ours << " " << lowest << "\n";
  }
  return 0;
}

// The steps of a warm installation one by one, to show where its time goes: the first pass, in
// this fresh process, and the median of nine more.
int child_profile(const fs::path& game, const std::string& base) {
  point_endpoints(base);
  SilentApp app;
  auto client = core::download_http_client();
  const auto& target = platform::game_target();
  std::optional<json> version, profile;
  launch::LibraryPlan plan;
  std::optional<std::vector<launch::AssetMember>> members;
  auto objects = game / "assets" / "objects";
  struct Step {
    const char* what;
    std::function<bool()> run;
    double first = 0;
    std::vector<double> ms;
  };
  std::vector<Step> steps{
      {"read version JSON and profile",
       [&] {
         auto v = launch::load_version_json(game, "1.21.4", client);
         auto p = launch::load_fabric_profile(game, "1.21.4", "0.16.10", client);
         if (!v || !p) return false;
         version = std::move(*v), profile = std::move(*p);
         return true;
       }},
      {"client jar",
       [&] {
         return net::download_file(client, (*version)["downloads"]["client"]["url"],
                                   game / "versions" / "1.21.4" / "1.21.4.jar",
                                   (*version)["downloads"]["client"]["sha1"].get<std::string>())
             .has_value();
       }},
      {"collect libraries",
       [&] {
         plan = launch::collect_libraries(*profile, *version, game / "libraries", target);
         return true;
       }},
      {"libraries (12 at once)",
       [&] {
         for (const auto& outcome : net::download_all(client, plan.items, 12))
           if (!outcome) return false;
         return true;
       }},
      {"natives",
       [&] {
         launch::extract_natives(plan.items, game / "natives" / "1.21.4", target);
         return true;
       }},
      {"asset index read",
       [&] {
         auto path = game / "assets" / "indexes" / (launch::asset_index_of(*version, "1.21.4") + ".json");
         auto text = core::read_whole_file(path);
         if (text) members = launch::read_asset_index(*text);
         return members.has_value();
       }},
      {"asset presence",
       [&] { return launch::missing_asset_objects(*members, objects, core::endpoints().mojangResources).empty(); }},
      {"install_assets (both, and folders)",
       [&] {
         return launch::install_assets(*version, launch::asset_index_of(*version, "1.21.4"), game, client, app)
             .has_value();
       }},
  };
  for (int pass = 0; pass < 10; ++pass)
    for (auto& step : steps) {
      auto t = Clock::now();
      if (!step.run()) {
        std::fprintf(stderr, "%s failed\n", step.what);
        return 1;
      }
      (pass == 0 ? step.first : step.ms.emplace_back()) = ms_since(t);
    }
  std::printf("    %-36s %10s %10s\n", "", "first", "later");
  for (const auto& step : steps)
    std::printf("    %-36s %7.2f ms %7.2f ms\n", step.what, step.first, median(step.ms));
  std::printf("    (%zu library items, %zu asset members)\n", plan.items.size(), members->size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 4 && mode == "runtime") {
    point_endpoints(argv[3]);
    return runtime_once(argv[2]) ? 0 : 1;
  }
  if (argc == 4 && mode == "install") return child_install(argv[2], argv[3]);
  if (argc == 5 && mode == "repeat") {
    point_endpoints(argv[3]);
    for (int i = std::atoi(argv[4]); i > 0; --i)
      if (!install_once(argv[2])) return 1;
    return 0;
  }
  if (argc == 7 && mode == "warm") return child_warm(argv[2], argv[3], std::atoi(argv[4]), argv[5], argv[6]);
  if (argc == 4 && mode == "profile") return child_profile(argv[2], argv[3]);
  std::fprintf(stderr, "usage: see the comment at the top of install_bench_child.cpp\n");
  return 2;
}
