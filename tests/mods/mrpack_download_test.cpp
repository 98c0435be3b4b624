// How a pack's files are fetched: one after another in the index's order, over one connection.
#include <gtest/gtest.h>

#include "fakes/endpoints_override.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/fake_modrinth.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/zip_builder.hpp"
#include "mods/mrpack_import.hpp"
#include "util/digest.hpp"

namespace vexo::mods {
namespace {

namespace fs = std::filesystem;

TEST(MrpackDownloads, OneConnectionInIndexOrderAndEveryFileInPlace) {
  fakes::TempDataHome home;
  fakes::TempDir packs;
  fakes::FakeHttpServer server;
  fakes::FakeModrinth modrinth{server};
  fakes::EndpointsOverride endpoints;
  // Points the Modrinth API base at the fake, so the import talks only to the local server.
  endpoints.edit([&](core::Endpoints& t) { t.modrinthApi = modrinth.api_base(); });

  constexpr int kFiles = 40;
  json files = json::array();
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "mod-" + std::to_string(i) + ".jar";
    // Each file gets a size of its own and one repeated letter: file 7, for example, is 1000 + 7 ×
    // 997 = 7979 bytes of 'h'. The size check further down can then tell any two files apart.
    const std::string bytes(1000 + i * 997, static_cast<char>('a' + i % 26));
    server.on("GET", "/cdn/" + name, fakes::Reply::bytes(bytes));
    files.push_back({{"path", "mods/" + name},
                     {"hashes", {{"sha1", sha1_hex(bytes)}}},
                     {"downloads", json::array({modrinth.file_url(name)})}});
  }
  // A failed file in the middle neither ends the series nor costs the connection.
  files[7]["hashes"]["sha1"] = std::string(40, '0');
  const json index = {{"formatVersion", 1}, {"files", files}};
  const fs::path pack = packs.path() / "pack.mrpack";
  ASSERT_TRUE(fakes::ZipBuilder().add("modrinth.index.json", dump_compact(index)).write_to(pack.string()));

  const fs::path game = home.data_dir();
  auto count = import_mrpack(game, "pack-build", pack);
  ASSERT_TRUE(count) << count.error();
  // Of the 40 files, only file 7 fails its sha1 check, so the import reports 39 files placed.
  EXPECT_EQ(*count, static_cast<std::uint64_t>(kFiles - 1));

  const auto requests = server.requests();
  // All 40 files are requested, file 7 among them. Its bytes are fetched and only then rejected,
  // and the requests follow the index's order exactly.
  ASSERT_EQ(requests.size(), static_cast<std::size_t>(kFiles));
  for (int i = 0; i < kFiles; ++i) EXPECT_EQ(requests[i].path, "/cdn/mod-" + std::to_string(i) + ".jar");
  // At most one request is in flight at a time. The single connection is also kept after the
  // failed file.
  EXPECT_EQ(server.max_in_flight(), 1);
  EXPECT_EQ(server.connections(), 1u);

  const fs::path mods = game / "builds" / "pack-build" / "mods";
  for (int i = 0; i < kFiles; ++i) {
    const fs::path file = mods / ("mod-" + std::to_string(i) + ".jar");
    if (i == 7) {
      EXPECT_FALSE(fs::exists(file));
      continue;
    }
    // The file's size shows it got its own bytes and was not cut short.
    EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(1000 + i * 997)) << i;
  }
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(mods)) ++entries;
  EXPECT_EQ(entries, static_cast<std::size_t>(kFiles - 1));  // no temporary left
}

}  // namespace
}  // namespace vexo::mods
