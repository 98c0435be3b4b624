// Installation speed and memory against the plain tools, side by side in one run:
//   cold: install_game_version from nginx on 127.0.0.1 vs curl --parallel --parallel-max 16
//         fetching the same files into the same layout; peak resident memory of the install;
//   warm: a re-install with everything present vs one sha1sum over the same jars.
// Each installation runs in a child process of this program (fresh memory, own rusage).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/endpoints.hpp"
#include "core/http_presets.hpp"
#include "fakes/game_content.hpp"
#include "launch/assets.hpp"
#include "launch/libraries.hpp"
#include "launch/natives.hpp"
#include "launch/version_install.hpp"
#include "net/download.hpp"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace vexo;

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
  core::set_endpoints(t);
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// --- child modes --------------------------------------------------------------------------

// Peak resident memory of this process image. getrusage would also count the image that exec
// replaced (the benchmark itself, with the whole tree in memory), VmHWM does not.
long peak_rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  return -1;
}

int child_install(const fs::path& game, const std::string& base, const fs::path& stats) {
  point_endpoints(base);
  SilentApp app;
  auto installed = launch::install_game_version(game, "1.21.4", "0.16.10", app, core::download_http_client(),
                                                platform::game_target());
  if (!installed) {
    std::cerr << "install failed: " << installed.error() << "\n";
    return 1;
  }
  std::ofstream(stats) << peak_rss_kb();
  return 0;
}

// The steps of a warm installation one by one, to show where its time goes.
int child_profile(const fs::path& game, const std::string& base) {
  point_endpoints(base);
  SilentApp app;
  auto client = core::download_http_client();
  fs::create_directories(game / "versions" / "1.21.4");
  auto t = Clock::now();
  auto version = launch::load_version_json(game, "1.21.4", client);
  auto profile = launch::load_fabric_profile(game, "1.21.4", "0.16.10", client);
  if (!version || !profile) return 1;
  double read_json = ms_since(t);
  t = Clock::now();
  auto jar = game / "versions" / "1.21.4" / "1.21.4.jar";
  (void)net::download_file(client, (*version)["downloads"]["client"]["url"], jar,
                           (*version)["downloads"]["client"]["sha1"].get<std::string>());
  double client_jar = ms_since(t);
  t = Clock::now();
  auto plan = launch::collect_libraries(*profile, *version, game / "libraries", platform::game_target());
  double collect = ms_since(t);
  t = Clock::now();
  (void)net::download_all(client, plan.items, 12);
  double libraries = ms_since(t);
  t = Clock::now();
  launch::extract_natives(plan.items, game / "natives" / "1.21.4", platform::game_target());
  double natives = ms_since(t);
  t = Clock::now();
  (void)launch::install_assets(*version, launch::asset_index_of(*version, "1.21.4"), game, client, app);
  double assets = ms_since(t);
  std::printf("  read version JSON and profile   %7.1f ms\n", read_json);
  std::printf("  client jar                      %7.1f ms\n", client_jar);
  std::printf("  collect libraries               %7.1f ms\n", collect);
  std::printf("  libraries (12 at once)          %7.1f ms  (%zu jars)\n", libraries, plan.items.size());
  std::printf("  natives                         %7.1f ms\n", natives);
  std::printf("  assets (index, 16 at once)      %7.1f ms\n", assets);
  return 0;
}

// --- the parent ---------------------------------------------------------------------------

struct RunResult {
  double ms = 0;
  int status = -1;
};

RunResult run(const std::vector<std::string>& args, bool quiet = false) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  auto start = Clock::now();
  RunResult result;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return result;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.ms = ms_since(start);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool port_open(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

class Nginx {
 public:
  Nginx(const fs::path& prefix, const fs::path& root, int port) : prefix_(prefix) {
    fs::create_directories(prefix / "tmp");
    std::ofstream conf(prefix / "nginx.conf");
    if (geteuid() == 0) conf << "user root;\n";
    conf << "worker_processes 4;\n"
         << "pid " << (prefix / "nginx.pid").string() << ";\n"
         << "error_log " << (prefix / "error.log").string() << ";\n"
         << "daemon off;\n"
         << "events { worker_connections 1024; }\n"
         << "http {\n"
         << "  access_log " << (prefix / "access.log").string() << ";\n"
         << "  sendfile on; tcp_nopush on; tcp_nodelay on;\n"
         << "  keepalive_requests 100000;\n"
         << "  default_type application/octet-stream;\n";
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
      conf << "  " << kind << "_temp_path " << (prefix / "tmp" / kind).string() << ";\n";
    conf << "  server { listen 127.0.0.1:" << port << "; root " << root.string() << "; }\n"
         << "}\n";
    conf.close();
    std::vector<std::string> args{"nginx", "-p", prefix.string(), "-e", (prefix / "error.log").string(), "-c",
                                  (prefix / "nginx.conf").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "nginx", nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    for (int i = 0; i < 500 && pid_ && !port_open(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ready_ = pid_ && port_open(port);
  }
  ~Nginx() {
    if (!pid_) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool ready() const { return ready_; }
  std::size_t requests_logged() const {
    std::ifstream log(prefix_ / "access.log");
    return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(log), {}, '\n'));
  }

 private:
  fs::path prefix_;
  pid_t pid_ = 0;
  bool ready_ = false;
};

long read_kb(const fs::path& stats) {
  long kb = -1;
  std::ifstream(stats) >> kb;
  std::error_code ec;
  fs::remove(stats, ec);
  return kb;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--child-install") return child_install(argv[2], argv[3], argv[4]);
  if (argc == 4 && std::string(argv[1]) == "--child-profile") return child_profile(argv[2], argv[3]);
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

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
  std::string base = "http://127.0.0.1:" + std::to_string(port);
  fs::path www = root / "www";

  // A full-sized tree: the real library list, ~30 MB of jars, a 25 MB client jar, 4,000 assets.
  fakes::GameContentOptions options;
  options.asset_count = 4000;
  options.asset_bytes = 6000;
  options.client_jar_bytes = 25u << 20;
  std::size_t library_count = fakes::make_game_content(base, options).library_paths.size();
  options.library_bytes = (30u << 20) / library_count;
  std::size_t library_bytes = 0, asset_bytes = 0;
  std::vector<std::pair<std::string, std::string>> fetches;  // url, output relative to the game folder
  std::vector<std::string> jars;                             // for sha1sum, relative to the game folder
  {
    auto content = fakes::make_game_content(base, options);
    for (const auto& [path, body] : content.files) write_file(www / path.substr(1), body);
    fetches.push_back({base + fakes::kManifestPath, "manifest.json"});
    fetches.push_back({base + content.version_json_path, "versions/1.21.4/1.21.4.json"});
    fetches.push_back({base + content.client_jar_path, "versions/1.21.4/1.21.4.jar"});
    fetches.push_back({base + content.profile_path, "versions/1.21.4-fabric/1.21.4-fabric.json"});
    jars.push_back("versions/1.21.4/1.21.4.jar");
    auto plan = launch::collect_libraries(content.fabric_profile, content.version_json, "libraries", platform::game_target());
    for (const auto& item : plan.items) {
      fetches.push_back({item.url, item.path.string()});
      jars.push_back(item.path.string());
      library_bytes += fs::file_size(www / item.url.substr(base.size() + 1));
    }
    fetches.push_back({base + content.asset_index_path, "assets/indexes/" + content.asset_index_id + ".json"});
    for (const auto& h : content.asset_hashes) {
      std::string rel = h.substr(0, 2) + "/" + h;
      fetches.push_back({base + "/resources/" + rel, "assets/objects/" + rel});
      asset_bytes += fs::file_size(www / "resources" / rel);
    }
    std::printf("tree: %zu library jars (%.1f MB), client jar %.1f MB, %zu assets (%.1f MB), %zu requests\n",
                plan.items.size(), library_bytes / 1048576.0, options.client_jar_bytes / 1048576.0,
                content.asset_hashes.size(), asset_bytes / 1048576.0, fetches.size());
  }

  Nginx nginx(root / "nginx", www, port);
  if (!nginx.ready()) {
    std::fprintf(stderr, "nginx did not start (see %s)\n", (root / "nginx" / "error.log").c_str());
    return 1;
  }

  std::string self = fs::read_symlink("/proc/self/exe").string();
  fs::path stats = root / "child-stats";
  auto curl_list = root / "curl.txt";
  auto write_curl_list = [&](const fs::path& game) {
    std::ofstream list(curl_list);
    for (const auto& [url, out] : fetches) list << "url = \"" << url << "\"\noutput = \"" << (game / out).string() << "\"\n";
  };

  // Cold: alternate the two so that neither always meets a busier disk.
  std::vector<double> ours, theirs;
  long peak_kb = 0;
  fs::path warm_game;
  for (int r = 0; r < rounds; ++r) {
    fs::path game = root / ("game-" + std::to_string(r));
    fs::path curl_game = root / ("curl-" + std::to_string(r));
    ::sync();
    auto mine = run({self, "--child-install", game.string(), base, stats.string()});
    long rss_kb = read_kb(stats);
    if (mine.status != 0) {
      std::fprintf(stderr, "installation failed\n");
      return 1;
    }
    ours.push_back(mine.ms);
    peak_kb = std::max(peak_kb, rss_kb);
    write_curl_list(curl_game);
    ::sync();
    auto curl = run({"curl", "--parallel", "--parallel-max", "16", "--create-dirs", "--no-progress-meter", "-K",
                     curl_list.string()});
    if (curl.status != 0) {
      std::fprintf(stderr, "curl failed\n");
      return 1;
    }
    theirs.push_back(curl.ms);
    std::error_code ec;
    fs::remove_all(curl_game, ec);
    if (r + 1 < rounds) fs::remove_all(game, ec);
    else warm_game = game;
    std::printf("cold round %d: install %.1f ms, curl %.1f ms, install peak RSS %.1f MB\n", r + 1, mine.ms, curl.ms,
                rss_kb / 1024.0);
  }

  // Warm: everything in place; the server log must not grow.
  std::vector<std::string> sha1sum{"sha1sum"};
  for (const auto& j : jars) sha1sum.push_back((warm_game / j).string());
  std::size_t logged = nginx.requests_logged();
  std::vector<double> warm, hashing;
  long warm_kb = 0;
  for (int r = 0; r < std::max(rounds, 5); ++r) {
    auto mine = run({self, "--child-install", warm_game.string(), base, stats.string()});
    warm.push_back(mine.ms);
    warm_kb = std::max(warm_kb, read_kb(stats));
    hashing.push_back(run(sha1sum, true).ms);
  }
  std::size_t warm_requests = nginx.requests_logged() - logged;

  double cold_ratio = median(ours) / median(theirs);
  double warm_ratio = median(warm) / median(hashing);
  std::printf("\ncold install  %8.1f ms   curl --parallel-max 16 %8.1f ms   ratio %.3f (target <= 1.10)\n",
              median(ours), median(theirs), cold_ratio);
  std::printf("cold install peak RSS %.1f MB (target < 150 MB)\n", peak_kb / 1024.0);
  std::printf("warm install  %8.1f ms   sha1sum over the jars  %8.1f ms   ratio %.3f (target < 1.00)\n",
              median(warm), median(hashing), warm_ratio);
  std::printf("warm install requests %zu (target 0), peak RSS %.1f MB\n", warm_requests, warm_kb / 1024.0);
  std::printf("\nwhere a cold installation spends its time:\n");
  std::fflush(stdout);
  run({self, "--child-profile", (root / "game-profiled").string(), base});
  std::printf("\nwhere a warm installation spends its time:\n");
  std::fflush(stdout);
  run({self, "--child-profile", warm_game.string(), base});
  bool ok = cold_ratio <= 1.10 && peak_kb > 0 && peak_kb < 150 * 1024 && warm_ratio < 1.0 && warm_requests == 0;
  std::printf("\n%s\n", ok ? "all targets met" : "TARGET MISSED");
  return ok ? 0 : 2;
}
