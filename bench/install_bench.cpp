// Installation speed and memory against the plain tools, every figure a ratio measured in the
// same run, on the bench's tree, on one a quarter of its size and on one four times as large,
// each with a Java runtime archive of the real size (about 45 MB of tar.gz):
//   runtime: ensure_java_runtime (download and unpack) against curl -o and tar xzf of the same
//         archive, taking turns;
//   cold: the runtime and install_game_version from nginx on 127.0.0.1 against curl --parallel
//         --parallel-max 16 fetching the same files into the same layout and tar xzf unpacking the
//         runtime, the two taking turns at going first; both sides' peak resident memory;
//   warm, in process: a re-install with everything present, timed inside one process after a
//         first untimed one, against the floor (the jars with a known digest hashed with OpenSSL
//         on all cores, plus one presence test per other file), the two taking turns;
//   warm, as a process: the re-install as a fresh process against one sha1sum over the jars
//         that have a known digest (the ones the installation hashes), taking turns.
// Usage: install_bench [rounds]   (default 5; the warm runs are at least 15 in process)
//        install_bench --prepare DIR   installs both trees into DIR/game-1 and DIR/game-4 and
//        serves them until its input ends, for running and profiling install_bench_child (beside
//        it) by hand, cold or warm.
// Our side is install_bench_child, a program with the installation alone linked in.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "install_bench_common.hpp"
#include "install_bench_nginx.hpp"
#include "install_bench_spawn.hpp"
#include "install_bench_tree.hpp"

extern char** environ;

namespace fs = std::filesystem;
using bench::median;
using bench::free_port;
using bench::Nginx;

namespace {

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct Figures {
  double cold_ours = 0, cold_curl = 0;
  long cold_ours_kb = 0, cold_curl_kb = 0;
  double warm_ours = 0, warm_floor = 0;
  double process_ours = 0, process_sha1sum = 0;
  long process_ours_kb = 0, process_sha1sum_kb = 0;
  std::size_t warm_requests = 0;
};

struct Context {
  bench::Spawner& spawner;
  Nginx& nginx;
  std::string child;  // our side
  fs::path root;
  int rounds;
};

// The runtime step alone: ours against curl -o and tar xzf of the same archive, taking turns.
bool measure_runtime(Context& c, const bench::Tree& tree, double& ours_ms, double& theirs_ms, long& ours_kb) {
  std::vector<double> ours, theirs;
  for (int r = 0; r < c.rounds; ++r) {
    fs::path game = c.root / ("rt-game-" + std::to_string(r)), plain = c.root / ("rt-tar-" + std::to_string(r));
    fs::create_directories(plain);
    bench::Run mine, tools;
    auto run_ours = [&] {
      ::sync();
      mine = c.spawner.run({c.child, "runtime", game.string(), tree.base});
    };
    auto run_tools = [&] {
      ::sync();
      tools = c.spawner.run({"sh", "-c", "curl -s -o '" + (plain / "jre.tar.gz").string() + "' '" + tree.runtime_url +
                                             "' && tar xzf '" + (plain / "jre.tar.gz").string() + "' -C '" +
                                             plain.string() + "' && rm '" + (plain / "jre.tar.gz").string() + "'"});
    };
    if (r % 2 == 0) run_ours(), run_tools();
    else run_tools(), run_ours();
    if (mine.status != 0 || tools.status != 0) {
      std::fprintf(stderr, "%s failed\n", mine.status != 0 ? "the runtime step" : "curl and tar");
      return false;
    }
    ours.push_back(mine.ms);
    theirs.push_back(tools.ms);
    ours_kb = std::max(ours_kb, mine.peak_kb);
    std::printf("  runtime round %d (%s first): ours %7.1f ms %5.1f MB, curl -o + tar xzf %7.1f ms\n", r + 1,
                r % 2 == 0 ? "ours" : "tools", mine.ms, mine.peak_kb / 1024.0, tools.ms);
    std::error_code ec;
    fs::remove_all(game, ec);
    fs::remove_all(plain, ec);
  }
  ours_ms = median(ours);
  theirs_ms = median(theirs);
  return true;
}


bool measure(Context& c, const bench::Tree& tree, Figures& f) {
  std::printf("\n== %s: %zu library jars (%.1f MB), client jar %.1f MB, %zu assets (%.1f MB), %zu requests\n",
              tree.label.c_str(), tree.library_items, tree.library_mb, tree.client_mb, tree.assets, tree.asset_mb,
              tree.fetches.size());
  auto curl_list = c.root / "curl.txt";
  std::vector<double> ours, theirs;
  fs::path warm_game;
  for (int r = 0; r < c.rounds; ++r) {
    const std::string key = tree.base.substr(tree.base.rfind('/') + 1);
    fs::path game = c.root / (key + "-game-" + std::to_string(r));
    fs::path curl_game = c.root / (key + "-curl-" + std::to_string(r));
    bench::Run mine, curl;
    auto run_ours = [&] {
      ::sync();
      mine = c.spawner.run({c.child, "install", game.string(), tree.base});
    };
    auto run_curl = [&] {
      std::ofstream list(curl_list);
      for (const auto& [url, out] : tree.fetches)
        list << "url = \"" << url << "\"\noutput = \"" << (curl_game / out).string() << "\"\n";
      list.close();
      ::sync();
      // The same work as the installation's: every file fetched, and the runtime unpacked.
      const fs::path archive = curl_game / tree.fetches[0].second;
      curl = c.spawner.run({"sh", "-c", "curl --parallel --parallel-max 16 --create-dirs --no-progress-meter -K '" +
                                            curl_list.string() + "' && tar xzf '" + archive.string() + "' -C '" +
                                            archive.parent_path().string() + "' && rm '" + archive.string() + "'"});
    };
    bool ours_first = r % 2 == 0;
    if (ours_first) run_ours(), run_curl();
    else run_curl(), run_ours();
    if (mine.status != 0 || curl.status != 0) {
      std::fprintf(stderr, "%s failed\n", mine.status != 0 ? "installation" : "curl");
      return false;
    }
    ours.push_back(mine.ms);
    theirs.push_back(curl.ms);
    f.cold_ours_kb = std::max(f.cold_ours_kb, mine.peak_kb);
    f.cold_curl_kb = std::max(f.cold_curl_kb, curl.peak_kb);
    std::error_code ec;
    fs::remove_all(curl_game, ec);
    if (r + 1 < c.rounds) fs::remove_all(game, ec);
    else warm_game = game;
    std::printf("  cold round %d (%s first): install %7.1f ms %5.1f MB, curl %7.1f ms %5.1f MB\n", r + 1,
                ours_first ? "install" : "curl", mine.ms, mine.peak_kb / 1024.0, curl.ms, curl.peak_kb / 1024.0);
  }
  f.cold_ours = median(ours);
  f.cold_curl = median(theirs);

  std::size_t logged = c.nginx.requests_logged();

  // In process.
  auto list = c.root / "floor.txt", out = c.root / "warm.txt";
  {
    std::ofstream l(list);
    for (const auto& j : tree.hashed) l << "H " << (warm_game / j).string() << "\n";
    for (const auto& j : tree.unhashed) l << "P " << (warm_game / j).string() << "\n";
    for (const auto& a : tree.asset_objects) l << "P " << (warm_game / a).string() << "\n";
  }
  int runs = std::max(15, 3 * c.rounds);
  auto in_process = c.spawner.run({c.child, "warm", warm_game.string(), tree.base, std::to_string(runs),
                                   list.string(), out.string()});
  if (in_process.status != 0) {
    std::fprintf(stderr, "warm installation failed\n");
    return false;
  }
  std::vector<double> warm, floor;
  {
    std::ifstream in(out);
    for (double a, b; in >> a >> b;) warm.push_back(a), floor.push_back(b);
  }
  f.warm_ours = median(warm);
  f.warm_floor = median(floor);
  std::printf("  warm in process, %d runs each: install %.1f ms (%.1f to %.1f), floor %.1f ms (%.1f to %.1f)\n", runs,
              f.warm_ours, *std::min_element(warm.begin(), warm.end()), *std::max_element(warm.begin(), warm.end()),
              f.warm_floor, *std::min_element(floor.begin(), floor.end()),
              *std::max_element(floor.begin(), floor.end()));

  // As a whole process.
  std::vector<std::string> sha1sum{"sha1sum"};
  for (const auto& j : tree.hashed) sha1sum.push_back((warm_game / j).string());
  std::vector<double> process, hashing;
  for (int r = 0; r < std::max(c.rounds, 5); ++r) {
    bench::Run mine, theirs_run;
    auto run_ours = [&] { mine = c.spawner.run({c.child, "install", warm_game.string(), tree.base}); };
    auto run_sha1sum = [&] { theirs_run = c.spawner.run(sha1sum, true); };
    if (r % 2 == 0) run_ours(), run_sha1sum();
    else run_sha1sum(), run_ours();
    if (mine.status != 0 || theirs_run.status != 0) {
      std::fprintf(stderr, "warm %s failed\n", mine.status != 0 ? "installation" : "sha1sum");
      return false;
    }
    process.push_back(mine.ms);
    hashing.push_back(theirs_run.ms);
    f.process_ours_kb = std::max(f.process_ours_kb, mine.peak_kb);
    f.process_sha1sum_kb = std::max(f.process_sha1sum_kb, theirs_run.peak_kb);
  }
  f.process_ours = median(process);
  f.process_sha1sum = median(hashing);
  f.warm_requests = c.nginx.requests_logged() - logged;

  std::printf("  where a warm installation spends its time, in a fresh process and in later passes:\n");
  std::fflush(stdout);
  c.spawner.run({c.child, "profile", warm_game.string(), tree.base});
  std::error_code ec;
  fs::remove_all(warm_game, ec);
  return true;
}

struct Target {
  const char* what;
  double value;
  double limit;
  bool strict;  // below, rather than at most
  bool met() const { return strict ? value < limit : value <= limit; }
};

}  // namespace

int main(int argc, char** argv) {
  bench::Spawner spawner;  // before the trees are in memory
  std::optional<fs::path> prepare;
  if (argc == 3 && std::string(argv[1]) == "--prepare") prepare = fs::absolute(argv[2]);
  int rounds = argc > 1 && !prepare ? std::max(1, std::atoi(argv[1])) : 5;
  std::string load_before = load_average();

  std::string pattern = (fs::temp_directory_path() / "vexo-install-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  fs::path root = pattern;
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  struct Cleanup {
    fs::path root;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(root, ec);
    }
  } cleanup{root};

  int port = free_port();
  std::string host = "http://127.0.0.1:" + std::to_string(port);
  fs::path www = root / "www";
  const fs::path runtime = root / "runtime.tar.gz";
  std::size_t runtime_files = bench::write_runtime_tree(root / "runtime-src");
  if (spawner.run({"tar", "czf", runtime.string(), "-C", (root / "runtime-src").string(), "."}).status != 0) return 1;
  fs::remove_all(root / "runtime-src");
  std::printf("runtime archive: %zu files, %.1f MB\n", runtime_files, fs::file_size(runtime) / 1048576.0);
  std::vector<bench::Tree> trees{bench::make_tree("bench's tree", host + "/t1", www / "t1", 1, runtime),
                                 bench::make_tree("a quarter of the tree", host + "/tq", www / "tq", 0.25, runtime),
                                 bench::make_tree("four times the tree", host + "/t4", www / "t4", 4, runtime)};

  Nginx nginx(root / "nginx", www, port);
  if (!nginx.ready()) {
    std::fprintf(stderr, "nginx did not start (see %s)\n", (root / "nginx" / "error.log").c_str());
    return 1;
  }
  std::string child = (fs::read_symlink("/proc/self/exe").parent_path() / "install_bench_child").string();
  if (prepare) {
    for (const auto& [tree, scale] : {std::pair{&trees[0], "1"}, std::pair{&trees[1], "q"}, std::pair{&trees[2], "4"}}) {
      fs::path game = *prepare / (std::string("game-") + scale);
      if (spawner.run({child, "install", game.string(), tree->base}).status != 0) return 1;
      std::printf("%s installed from %s\n", game.c_str(), tree->base.c_str());
    }
    std::printf("serving until this program's input ends\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
  }
  Context context{spawner, nginx, child, root, rounds};
  std::printf("%u cores, load average before: %s; %d rounds; peak memory as wait4 reports it (at least %.1f MB)\n",
              std::thread::hardware_concurrency(), load_before.c_str(), rounds, spawner.own_peak_kb() / 1024.0);
  double runtime_ours = 0, runtime_tools = 0;
  long runtime_kb = 0;
  std::printf("\n== the runtime step\n");
  if (!measure_runtime(context, trees[0], runtime_ours, runtime_tools, runtime_kb)) return 1;
  std::vector<Figures> figures(trees.size());
  for (std::size_t i = 0; i < trees.size(); ++i)
    if (!measure(context, trees[i], figures[i])) return 1;

  std::printf("\nload average after: %s\n", load_average().c_str());
  std::vector<Target> targets;
  std::printf("\nruntime step (medians): ours %.1f ms (peak %.1f MB), curl -o + tar xzf %.1f ms, ratio %.3f (target <= 1.50)\n",
              runtime_ours, runtime_kb / 1024.0, runtime_tools, runtime_ours / runtime_tools);
  targets.push_back({"runtime step / curl and tar", runtime_ours / runtime_tools, 1.5, false});
  for (std::size_t i = 0; i < trees.size(); ++i) {
    const Figures& f = figures[i];
    bool bench_tree = i == 0, quarter = i == 1;
    std::printf("\n%s (medians)\n", trees[i].label.c_str());
    std::printf("  cold install        %8.1f ms   curl --parallel-max 16 %8.1f ms   ratio %.3f (target <= 0.90)\n",
                f.cold_ours, f.cold_curl, f.cold_ours / f.cold_curl);
    std::printf("  cold peak memory    %8.1f MB   curl                   %8.1f MB (target < 40 MB)\n",
                f.cold_ours_kb / 1024.0, f.cold_curl_kb / 1024.0);
    std::printf("  warm in process     %8.1f ms   floor                  %8.1f ms   ratio %.3f%s\n", f.warm_ours,
                f.warm_floor, f.warm_ours / f.warm_floor,
                bench_tree ? " (target <= 1.15)" : quarter ? "" : " (target <= 1.30)");
    std::printf("  warm as a process   %8.1f ms   sha1sum                %8.1f ms   ratio %.3f%s\n", f.process_ours,
                f.process_sha1sum, f.process_ours / f.process_sha1sum, bench_tree ? " (target < 0.70)" : "");
    std::printf("  warm peak memory    %8.1f MB   sha1sum                %8.1f MB\n", f.process_ours_kb / 1024.0,
                f.process_sha1sum_kb / 1024.0);
    std::printf("  warm requests       %8zu (target 0)\n", f.warm_requests);
    // A quarter tree's warm run is mostly the fixed steps (documents, the plan): no target.
    if (!quarter) targets.push_back({"warm in process / floor", f.warm_ours / f.warm_floor, bench_tree ? 1.15 : 1.30, false});
    targets.push_back({"warm requests", double(f.warm_requests), 0, false});
    targets.push_back({"cold / curl", f.cold_ours / f.cold_curl, 0.90, false});
    targets.push_back({"cold peak MB", f.cold_ours_kb / 1024.0, 40, true});
    if (bench_tree) {
      targets.push_back({"warm process / sha1sum", f.process_ours / f.process_sha1sum, 0.70, true});
    }
  }
  bool ok = true;
  for (const auto& t : targets)
    if (!t.met()) {
      ok = false;
      std::printf("missed: %s %.3f (limit %.2f)\n", t.what, t.value, t.limit);
    }
  std::printf("\n%s\n", ok ? "all targets met" : "TARGET MISSED");
  return ok ? 0 : 2;
}
