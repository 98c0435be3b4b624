// A modpack import against curl: a pack of 200 files (about 107 MB) imported from nginx on
// 127.0.0.1, against one curl invocation fetching the same files one after another over one
// connection into the same layout, the two taking turns at going first. Our side runs in this
// process (the import alone: index, downloads with their digests, the flush of the files); curl
// is a process of its own and writes without a flush.
// Usage: mrpack_bench [rounds]   (default 5)
//        mrpack_bench --ab [rounds]   the import with the deferred flush's workers and with a
//        flush per file by its writer, in turn (default 7 rounds)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/zip_builder.hpp"
#include "install_bench_common.hpp"
#include "install_bench_nginx.hpp"
#include "install_bench_spawn.hpp"
#include "mods/mrpack_import.hpp"
#include "util/deferred_flush.hpp"
#include "util/digest.hpp"
#include "util/json.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 200;
constexpr double kTotalBytes = 107e6;

// Bytes that do not compress, so no layer can shortcut them.
std::string noise(std::size_t size, std::uint64_t seed) {
  std::string out(size, '\0');
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    out[i] = static_cast<char>(x);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Spawner spawner;
  const bool ab = argc > 1 && std::string(argv[1]) == "--ab";
  const int rounds = argc > 1 + ab ? std::max(1, std::atoi(argv[1 + ab])) : ab ? 7 : 5;
  const fs::path root = fs::temp_directory_path() / ("mrpack-bench-" + std::to_string(::getpid()));
  const fs::path www = root / "www";
  fs::create_directories(www / "cdn");

  // Sizes spread from a few kilobytes to a few megabytes, as mods are, scaled to the total.
  std::vector<double> weights;
  double sum = 0;
  for (int i = 0; i < kFiles; ++i) sum += weights.emplace_back(1 + (i * 37 % 100) * (i % 7 == 0 ? 4 : 1));
  const int port = bench::free_port();
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/cdn/";
  vexo::json files = vexo::json::array();
  std::vector<std::pair<std::string, std::string>> fetches;  // url, path under the build folder
  double total = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "mod-" + std::to_string(i) + ".jar";
    const std::string bytes = noise(static_cast<std::size_t>(kTotalBytes * weights[i] / sum), i + 1);
    total += bytes.size();
    std::ofstream(www / "cdn" / name, std::ios::binary) << bytes;
    files.push_back({{"path", "mods/" + name},
                     {"hashes", {{"sha1", vexo::sha1_hex(bytes)}}},
                     {"env", {{"client", "required"}, {"server", "required"}}},
                     {"downloads", vexo::json::array({base + name})}});
    fetches.emplace_back(base + name, "mods/" + name);
  }
  const vexo::json index = {{"formatVersion", 1}, {"game", "minecraft"}, {"files", files}};
  const fs::path pack = root / "bench.mrpack";
  if (!vexo::fakes::ZipBuilder().add("modrinth.index.json", vexo::dump_compact(index)).write_to(pack.string())) {
    std::fprintf(stderr, "cannot write the pack\n");
    return 1;
  }

  bench::Nginx nginx(root / "nginx", www, port);
  if (!nginx.ready()) {
    std::fprintf(stderr, "nginx did not start\n");
    return 1;
  }
  std::printf("%d files, %.1f MB, %d rounds\n", kFiles, total / 1e6, rounds);

  const fs::path game = root / "game";
  const fs::path curl_list = root / "curl.txt";
  if (ab) {
    std::vector<double> on, off;
    for (int r = 0; r < rounds; ++r)
      for (int side = 0; side < 2; ++side) {
        const bool with = (side == 0) == (r % 2 == 0);
        vexo::DeferredFlush::set_enabled(with);
        const std::string build = "ab-" + std::to_string(r) + "-" + std::to_string(side);
        ::sync();
        const auto start = bench::Clock::now();
        auto count = vexo::mods::import_mrpack(game, build, pack);
        const double ms = bench::ms_since(start);
        if (!count || *count != kFiles) return 1;
        (with ? on : off).push_back(ms);
        std::printf("  round %d: workers %s %7.1f ms\n", r + 1, with ? "on " : "off", ms);
        std::error_code ec;
        fs::remove_all(game / "builds" / build, ec);
      }
    auto spread = [](const std::vector<double>& v) {
      return (*std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end())) / bench::median(v);
    };
    std::printf("\ndeferred flush: on %.1f ms (spread %.0f %%), off %.1f ms (spread %.0f %%), off / on %.3f\n",
                bench::median(on), 100 * spread(on), bench::median(off), 100 * spread(off),
                bench::median(off) / bench::median(on));
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
  }
  std::vector<double> ours, theirs;
  for (int r = 0; r < rounds; ++r) {
    const std::string build = "bench-" + std::to_string(r);
    const fs::path curl_out = root / ("curl-" + std::to_string(r));
    double mine = 0;
    bench::Run curl;
    auto run_ours = [&] {
      ::sync();
      const auto start = bench::Clock::now();
      auto count = vexo::mods::import_mrpack(game, build, pack);
      mine = bench::ms_since(start);
      if (!count || *count != kFiles) {
        std::fprintf(stderr, "import failed: %s\n", count ? std::to_string(*count).c_str() : count.error().c_str());
        std::exit(1);
      }
    };
    auto run_curl = [&] {
      std::ofstream list(curl_list);
      for (const auto& [url, out] : fetches) list << "url = \"" << url << "\"\noutput = \"" << (curl_out / out).string() << "\"\n";
      list.close();
      ::sync();
      curl = spawner.run({"curl", "--create-dirs", "--no-progress-meter", "-K", curl_list.string()});
      if (curl.status != 0) {
        std::fprintf(stderr, "curl failed\n");
        std::exit(1);
      }
    };
    const bool ours_first = r % 2 == 0;
    if (ours_first) run_ours(), run_curl();
    else run_curl(), run_ours();
    ours.push_back(mine);
    theirs.push_back(curl.ms);
    std::printf("  round %d (%s first): import %7.1f ms, curl one after another %7.1f ms\n", r + 1,
                ours_first ? "import" : "curl", mine, curl.ms);
    std::error_code ec;
    fs::remove_all(curl_out, ec);
    fs::remove_all(game / "builds" / build, ec);
  }
  const double a = bench::median(ours), b = bench::median(theirs);
  std::printf("\nmedians: import %.1f ms, curl %.1f ms, ratio %.2f (target <= 1.50)\n", a, b, a / b);
  std::error_code ec;
  fs::remove_all(root, ec);
  return a / b <= 1.5 ? 0 : 2;
}
