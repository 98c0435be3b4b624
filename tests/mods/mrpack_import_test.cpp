#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
#endif

#include <functional>
#include <future>

#include <fstream>
#include <thread>
#include <sstream>

#include "fakes/error_text.hpp"
#include "fakes/at_once.hpp"
#include "fakes/endpoints_override.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/fake_modrinth.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/zip_builder.hpp"
#include "os/error_text.hpp"
#include "mods/commands.hpp"
#include "mods/mrpack_import.hpp"
#include "mods/tracked_mods.hpp"
#include "util/digest.hpp"
#include "util/utf8_path.hpp"

namespace vexo::mods {
namespace {

namespace fs = std::filesystem;

struct PackEntry {
  std::string name;
  std::string content;  // a name ending in "/" is a folder
};

// Writes a zip archive with libarchive's own writer, entries in the given order.
void write_pack(const fs::path& path, const std::vector<PackEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
#ifdef _WIN32
  ASSERT_EQ(archive_write_open_filename_w(a, path.c_str()), ARCHIVE_OK);
#else
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
#endif
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
#ifdef _WIN32
    archive_entry_set_pathname_utf8(entry, e.name.c_str());  // the plain call reads the code page
#else
    archive_entry_set_pathname(entry, e.name.c_str());
#endif
    const bool folder = e.name.ends_with("/");
    archive_entry_set_filetype(entry, folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, folder ? 0755 : 0644);
    archive_entry_set_size(entry, folder ? 0 : static_cast<la_int64_t>(e.content.size()));
    ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK);
    if (!folder) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

json file_record(const std::string& path, const std::string& url, std::optional<std::string> sha1,
                 std::optional<std::string> client = "required") {
  json r = {{"path", path}, {"hashes", json::object()}, {"downloads", json::array({url})}, {"fileSize", 1}};
  if (sha1) r["hashes"]["sha1"] = *sha1;
  if (client) r["env"] = {{"client", *client}, {"server", "required"}};
  return r;
}

TEST(MrpackRules, SafePackPaths) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"mods/a.jar", true},         {"config/sodium-options.json", true}, {"a.b/c", true},
      {"../evil.jar", false},       {"mods/a..b.jar", false},            {"/etc/passwd", false},
      {"\\windows\\x", false},      {"C:\\mods\\a.jar", false},           {"c:a.jar", false},
      {"\\\\server\\share\\a", false}, {"", false},                      {"mods/../../x", false},
  };
  for (const auto& [path, safe] : cases) EXPECT_EQ(is_safe_pack_path(path), safe) << path;
}

TEST(MrpackRules, ExcludedPathsAndOverridePrefixes) {
  for (const std::string p : {"mods/fabric-api-0.90.7+1.20.2.jar", "mods/Vexorellium-2.0.jar", "mods/OptiFabric-1.jar",
                              "mods/VulkanMod_1.21.jar", "mods/x-optifabric.jar", "FABRIC-API-/x"})
    EXPECT_TRUE(is_excluded_pack_path(p)) << p;
  for (const std::string p : {"mods/fabric-api.jar", "mods/sodium-fabric-0.5.jar", "mods/vulkan-mod.jar"})
    EXPECT_FALSE(is_excluded_pack_path(p)) << p;
  EXPECT_EQ(override_rest("overrides/config/a.json"), "config/a.json");
  EXPECT_EQ(override_rest("client-overrides/options.txt"), "options.txt");
  EXPECT_EQ(override_rest("overrides/"), "");
  EXPECT_EQ(override_rest("Overrides/options.txt"), std::nullopt);
  EXPECT_EQ(override_rest("overrides"), std::nullopt);
  EXPECT_EQ(override_rest("server-overrides/x"), std::nullopt);
}

class MrpackImport : public ::testing::Test {
 protected:
  MrpackImport() { endpoints.edit([&](core::Endpoints& t) { t.modrinthApi = modrinth.api_base(); }); }
  fs::path game() const { return home.data_dir(); }
  fs::path build(const std::string& id = "default-263") const { return game() / "builds" / id; }
  // Serves bytes under /cdn/<name> and gives the address.
  std::string serve(const std::string& name, const std::string& bytes) {
    server.on("GET", "/cdn/" + name, fakes::Reply::bytes(bytes));
    return modrinth.file_url(name);
  }
  fs::path pack_path() const { return packs.path() / "pack.mrpack"; }
  void touch(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  void write_index_pack(const json& index, std::vector<PackEntry> more = {}) {
    more.insert(more.begin(), PackEntry{"modrinth.index.json", dump_pretty(index)});
    write_pack(pack_path(), more);
  }

  fakes::TempDataHome home;
  fakes::TempDir packs;
  fakes::FakeHttpServer server;
  fakes::FakeModrinth modrinth{server};
  fakes::EndpointsOverride endpoints;
};

// The published 128MB Pack, zipped here with its overrides; its downloads re-pointed at the fake.
TEST_F(MrpackImport, RealPackWithFilesEnvFiltersAndOverrides) {
  const fs::path source = fakes::fixture_path("mrpack/128mbpack");
  json index = json::parse(fakes::read_file((source / "modrinth.index.json").string()));
  std::size_t expected = 0;
  std::map<std::string, std::string> served;
  for (auto& f : index["files"]) {
    const std::string path = f["path"];
    const std::string name = fs::path(path).filename().string();
    const std::string bytes = "content of " + name;
    f["downloads"] = json::array({serve(name, bytes)});
    f["hashes"]["sha1"] = sha1_hex(bytes);
    served[path] = bytes;
    if (path.find("fabric-api-") == std::string::npos) ++expected;
  }
  // One client-unsupported record is never fetched.
  index["files"].push_back(file_record("mods/server-only.jar", serve("server-only.jar", "s"), sha1_hex("s"), "unsupported"));

  std::vector<PackEntry> entries{{"modrinth.index.json", dump_pretty(index)}};
  std::vector<std::string> override_files;
  for (const auto& item : fs::recursive_directory_iterator(source / "overrides")) {
    const std::string relative = fs::relative(item.path(), source).generic_string();
    if (item.is_directory()) {
      entries.push_back({relative + "/", ""});
    } else {
      entries.push_back({relative, fakes::read_file(item.path().string())});
      override_files.push_back(relative.substr(10));
    }
  }
  entries.push_back({"client-overrides/options.txt", "client options"});
  write_pack(pack_path(), entries);

  auto answer = modrinth_import_mrpack("default-263", pack_path().string());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json(expected));
  EXPECT_EQ(expected, 7u);
  for (const auto& [path, bytes] : served) {
    if (path.find("fabric-api-") != std::string::npos) {
      EXPECT_FALSE(fs::exists(build() / path));
    } else {
      EXPECT_EQ(read_all(build() / path), bytes) << path;
    }
  }
  EXPECT_EQ(server.count("/cdn/fabric-api-0.90.7+1.20.2.jar"), 0u);
  EXPECT_EQ(server.count("/cdn/server-only.jar"), 0u);
  for (const auto& relative : override_files) {
    if (relative == "options.txt") continue;
    EXPECT_EQ(read_all(build() / relative), fakes::read_file((source / "overrides" / relative).string())) << relative;
  }
  // client-overrides/ stands later in the archive, so its options.txt wins.
  EXPECT_EQ(read_all(build() / "options.txt"), "client options");
  EXPECT_EQ(read_all(build() / "config" / "sodium-options.json"),
            fakes::read_file((source / "overrides/config/sodium-options.json").string()));
  // Imported mods are not tracked; they are listed by their file names.
  EXPECT_FALSE(fs::exists(tracked_mods_path(game(), "default-263")));
  auto list = get_build_mods("default-263");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 7u);
}

TEST_F(MrpackImport, SkippedPathsAndAddresses) {
  const std::string ok = serve("ok.jar", "ok");
  json files = json::array();
  for (const std::string path : {"mods/fabric-api-0.1.jar", "mods/vexorellium-2.0.jar", "mods/OptiFabric-1.0.jar",
                                 "mods/VulkanMod-0.4.jar", "../escape.jar", "mods/a..b.jar", "/abs.jar", "\\abs.jar",
                                 "C:/drive.jar", "\\\\server\\share.jar", ""})
    files.push_back(file_record(path, ok, sha1_hex("ok")));
  json no_list = file_record("mods/no-list.jar", ok, std::nullopt);
  no_list["downloads"] = json::array();
  files.push_back(no_list);
  json not_text = file_record("mods/not-text.jar", ok, std::nullopt);
  not_text["downloads"] = json::array({5, ok});
  files.push_back(not_text);
  json not_array = file_record("mods/not-array.jar", ok, std::nullopt);
  not_array["downloads"] = ok;
  files.push_back(not_array);
  json no_path = file_record("x", ok, std::nullopt);
  no_path.erase("path");
  files.push_back(no_path);
  // These pass: no env at all, a client value other than "unsupported", a non-text sha1.
  files.push_back(file_record("mods/no-env.jar", ok, std::nullopt, std::nullopt));
  files.push_back(file_record("mods/optional.jar", ok, std::nullopt, "optional"));
  json numeric_sha = file_record("mods/numeric-sha.jar", ok, std::nullopt);
  numeric_sha["hashes"]["sha1"] = 12;
  files.push_back(numeric_sha);
  write_index_pack({{"files", files}});

  auto answer = modrinth_import_mrpack("default-263", pack_path().string());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json(3));
  EXPECT_EQ(server.count("/cdn/ok.jar"), 3u);
  EXPECT_FALSE(fs::exists(game() / "builds" / "escape.jar"));
  EXPECT_FALSE(fs::exists("/abs.jar"));
  EXPECT_TRUE(fs::exists(build() / "mods" / "no-env.jar"));
}

TEST_F(MrpackImport, ShaMismatchIsSkippedAndTheNextIsStillFetched) {
  json files = json::array({file_record("mods/bad.jar", serve("bad.jar", "bad"), std::string(40, 'a')),
                            file_record("mods/missing.jar", modrinth.file_url("missing.jar"), std::nullopt),
                            file_record("mods/good.jar", serve("good.jar", "good"), sha1_hex("good"))});
  write_index_pack({{"files", files}});
  auto answer = modrinth_import_mrpack("default-263", pack_path().string());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json(1));
  EXPECT_FALSE(fs::exists(build() / "mods" / "bad.jar"));
  EXPECT_FALSE(fs::exists(build() / "mods" / "missing.jar"));
  EXPECT_EQ(read_all(build() / "mods" / "good.jar"), "good");
}

TEST_F(MrpackImport, OverridesStayInsideTheBuildFolder) {
  write_index_pack({{"formatVersion", 1}},
                   {{"overrides/", ""},
                    {"overrides/config/", ""},
                    {"overrides/config/sodium-options.json", "{}"},
                    {"overrides/empty-folder/", ""},
                    {"overrides/../escape.txt", "x"},
                    {"overrides/a/../../escape2.txt", "x"},
                    {"overrides//abs.txt", "x"},
                    {"overrides/c:drive.txt", "x"},
                    {"Overrides/capital.txt", "x"},
                    {"overrides", "x"},
                    {"other/options.txt", "x"},
                    {"client-overrides/options.txt", "client"}});
  auto answer = modrinth_import_mrpack("default-263", pack_path().string());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json(0));
  EXPECT_EQ(read_all(build() / "config" / "sodium-options.json"), "{}");
  EXPECT_TRUE(fs::is_directory(build() / "empty-folder"));
  EXPECT_EQ(read_all(build() / "options.txt"), "client");
  for (const fs::path& p : {game() / "builds" / "escape.txt", game() / "escape2.txt", build() / "capital.txt",
                           build() / "Overrides", build() / "other", fs::path("/abs.txt")})
    EXPECT_FALSE(fs::exists(p)) << p;
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(build())) ++entries;
  EXPECT_EQ(entries, 4u);  // config, its file, empty-folder, options.txt
}

TEST_F(MrpackImport, ClientOverridesEarlierLose) {
  write_index_pack({{"files", "not a list"}},
                   {{"client-overrides/options.txt", "client"}, {"overrides/options.txt", "common"}});
  auto answer = modrinth_import_mrpack("unlisted-build", pack_path().string());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json(0));
  EXPECT_EQ(read_all(build("unlisted-build") / "options.txt"), "common");
}

// The build "default-12111" lives in the game folder, next to the launcher's own files: a pack
// brings neither those nor a core mod or a known conflict, by download or by override.
TEST_F(MrpackImport, NeverReplacesTheLaunchersOwnStateOrACoreMod) {
  struct Layout {
    const char* what;
    fs::path game;
    std::string settings;  // the settings file, relative to the game folder
    std::string settings_text;
  };
  const Layout layouts[] = {
      {"data folder is the game folder", game(), "launcher_settings.json", "{}"},
      {"game folder holds the data folder and the key", home.home(), ".vexorellium/launcher_settings.json",
       dump_compact(json{{"gameDir", home.home().string()}})},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.what);
    fs::remove_all(home.home());
    std::vector<std::string> kept = {layout.settings,
                                     "builds.json",
                                     "Vexorellium/globals_auth.json",
                                     "telegram.properties",
                                     "config/vexorellium-telegram.properties",
                                     "modrinth_meta.json",
                                     "builds/custom-1/options.txt",
                                     "./runtime/java-21/bin/java",
                                     "versions/1.21.11/1.21.11.json",
                                     "libraries/org/x/x.jar",
                                     "assets/indexes/19.json",
                                     "natives/1.21.11/x.dll",
                                     "mods/vexorellium-2.0.jar",
                                     "mods/Fabric-API-0.1.jar",
                                     "mods/OptiFabric-1.0.jar",
                                     "mods/sub/vulkanmod.jar"};
#ifndef _WIN32  // the secret store's key file: Windows keeps no key of its own (DPAPI)
    if (layout.game == home.home()) kept.push_back(".vexorellium-key");
#endif
    const std::vector<std::string> taken = {"mods/ok.jar", "config/fabric-api.json", "options.txt"};
    for (const auto& path : kept)
      touch(layout.game / path, path == layout.settings ? layout.settings_text : "original");

    json files = json::array();
    std::vector<PackEntry> overrides;
    for (const auto& list : {kept, taken}) {
      for (const auto& path : list) {
        files.push_back(file_record(path, serve(fs::path(path).filename().string(), "pack"), sha1_hex("pack")));
        overrides.push_back({"overrides/" + path, "pack"});
      }
    }
    write_index_pack({{"files", files}}, overrides);
    auto answer = modrinth_import_mrpack("default-12111", pack_path().string());
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, json(taken.size()));
    for (const auto& path : kept)
      EXPECT_EQ(read_all(layout.game / path), path == layout.settings ? layout.settings_text : "original") << path;
    for (const auto& path : taken) EXPECT_EQ(read_all(layout.game / path), "pack") << path;
  }
}

TEST_F(MrpackImport, ErrorsBeforeAnythingIsWritten) {
  auto missing = modrinth_import_mrpack("default-263", (packs.path() / "none.mrpack").string());
  EXPECT_EQ(missing, fail("Не удалось открыть .mrpack: " + fakes::system_text("No such file or directory (os error 2)", 2)));

  std::ofstream(packs.path() / "text.mrpack") << "this is not a zip archive at all";
  auto not_zip = modrinth_import_mrpack("default-263", (packs.path() / "text.mrpack").string());
  ASSERT_FALSE(not_zip);
  EXPECT_TRUE(not_zip.error().starts_with("Некорректный .mrpack архив: ")) << not_zip.error();
  EXPECT_GT(not_zip.error().size(), std::string("Некорректный .mrpack архив: ").size());

  write_pack(pack_path(), {{"overrides/options.txt", "x"}, {"Modrinth.Index.json", "{}"}});
  EXPECT_EQ(modrinth_import_mrpack("default-263", pack_path().string()), fail("В архиве нет modrinth.index.json"));

  write_pack(pack_path(), {{"modrinth.index.json", "{\"name\": \"bad \xFF\"}"}});
  EXPECT_EQ(modrinth_import_mrpack("default-263", pack_path().string()), fail("stream did not contain valid UTF-8"));

  write_pack(pack_path(), {{"modrinth.index.json", "{\"files\": ["}});
  auto not_json = modrinth_import_mrpack("default-263", pack_path().string());
  ASSERT_FALSE(not_json);
  EXPECT_TRUE(not_json.error().starts_with("Ошибка modrinth.index.json: ")) << not_json.error();

  EXPECT_FALSE(fs::exists(build()));
}

#ifndef _WIN32  // a FIFO and fork: Linux only
// Only a regular file is a pack. A FIFO is opened without waiting for a writer, so the command
// answers at once.
TEST_F(MrpackImport, APackPathThatIsNoRegularFileAnswersAtOnce) {
  const fs::path fifo = packs.path() / "pipe.mrpack";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(packs.path() / "folder.mrpack");
  struct Case {
    fs::path path;
    std::string error;
  } cases[] = {
      {fifo, "Не удалось открыть .mrpack: Illegal seek (os error 29)"},
      {packs.path() / "folder.mrpack", "Не удалось открыть .mrpack: Is a directory (os error 21)"},
      {"/dev/null", "Не удалось открыть .mrpack: Illegal seek (os error 29)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto answer = std::async(std::launch::async, [&] { return modrinth_import_mrpack("default-263", c.path.string()); });
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Let a blocked open go, so the test ends and says so.
      int unblock = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK);
      if (unblock >= 0) ::close(unblock);
      ADD_FAILURE() << "no answer within 10 s";
    }
    EXPECT_EQ(answer.get(), fail(c.error));
  }
  EXPECT_FALSE(fs::exists(build()));
}
#endif

// An import in a process of its own, to be killed at any moment.
int import_pack(const std::vector<std::string>& args) {
  (void)import_mrpack(path_from_utf8(args.at(0)), args.at(1), path_from_utf8(args.at(2)));
  return 0;
}
const fakes::ProcessBodyName importer("import-pack", import_pack);

// Overrides replace the build's files through a temporary: a process killed at any moment of an
// import leaves each override as it was or as the pack has it, never a mix or a cut file.
TEST_F(MrpackImport, AKillDuringAnOverrideCopyLeavesTheOldOrTheNewFile) {
  const std::string old_content(3 * 1024 * 1024, 'o');
  std::string new_content;
  for (int i = 0; new_content.size() < 24u * 1024 * 1024; ++i) new_content += std::to_string(i) + ",";
  write_index_pack(json{{"formatVersion", 1}, {"files", json::array()}},
                   {{"overrides/config/big.bin", new_content}, {"overrides/options.txt", "new options"}});
  const fs::path big = build() / "config" / "big.bin";
  const fs::path options = build() / "options.txt";

  // How long a whole import takes here, to spread the kills over it.
  touch(big, old_content);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(import_mrpack(game(), "default-263", pack_path()), 0u);
  const auto whole = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(read_all(big), new_content);

  int old_seen = 0, new_seen = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    touch(big, old_content);
    touch(options, "old options");
    fakes::OtherProcess child("import-pack", {path_to_utf8(game()), "default-263", path_to_utf8(pack_path())});
    // Its start-up done, so the kill falls into the import.
    child.release();
    std::this_thread::sleep_for(whole * (round + 1) / 12);
    child.kill();
    child.wait();
    const std::string now = read_all(big);
    EXPECT_TRUE(now == old_content || now == new_content) << "a torn override of " << now.size() << " bytes";
    (now == old_content ? old_seen : new_seen) += 1;
    const std::string opts = read_all(options);
    EXPECT_TRUE(opts == "old options" || opts == "new options") << opts;
  }
  // Kills landed both before and after the replacement, so both sides were really tried.
  EXPECT_GT(old_seen, 0);
  RecordProperty("kills_before_replacement", old_seen);
  RecordProperty("kills_after_replacement", new_seen);
}

#ifndef _WIN32  // fork and resource limits: Linux only
// `size` zero bytes as raw deflate, made without holding them: one mebibyte compressed with a full
// flush does not refer back past itself, so copies of it in a row decode to as many mebibytes.
fakes::ZipDeflated deflated_zeros(std::uint32_t size) {
  constexpr std::uint32_t kPiece = 1u << 20;
  const std::string zeros(kPiece, '\0');
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string piece(kPiece, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
  z.avail_in = kPiece;
  z.next_out = reinterpret_cast<Bytef*>(piece.data());
  z.avail_out = kPiece;
  deflate(&z, Z_FULL_FLUSH);
  piece.resize(kPiece - z.avail_out);
  deflateEnd(&z);
  fakes::ZipDeflated out;
  out.size = size;
  for (std::uint32_t done = 0; done < size; done += kPiece) {
    out.data += piece;
    out.crc = static_cast<std::uint32_t>(crc32(out.crc, reinterpret_cast<const Bytef*>(zeros.data()), kPiece));
  }
  out.data += std::string("\x03\x00", 2);  // the last block: final, fixed codes, empty
  return out;
}

// Runs `body` in a child whose data may grow by at most `budget` bytes past what it has now (a
// failed allocation ends it, 101), and answers its exit code (-1 when a signal ended it).
int run_with_memory_budget(std::uint64_t budget, const std::function<int()>& body) {
  pid_t child = ::fork();
  if (child == 0) {
    std::uint64_t data_kib = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("VmData:")) data_kib = std::stoull(line.substr(7));
    const rlimit limit{data_kib * 1024 + budget, data_kib * 1024 + budget};
    if (data_kib == 0 || ::setrlimit(RLIMIT_DATA, &limit) != 0) ::_exit(100);
    // Nothing of the test runner may go on in the child: a throw ends it too.
    try {
      ::_exit(body());
    } catch (...) {
      ::_exit(101);
    }
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

constexpr std::uint32_t kGiB = 1u << 30;
constexpr std::uint64_t kBudget = 100ull << 20;

// A pack of about a megabyte whose index decodes to a gibibyte is refused at the JSON limit,
// without ever holding it.
TEST_F(MrpackImport, TheIndexBombIsRefusedWithinAHundredMegabytes) {
  const auto bomb = deflated_zeros(kGiB);
  ASSERT_LT(bomb.data.size(), 2u << 20);
  ASSERT_TRUE(fakes::ZipBuilder().add_deflated("modrinth.index.json", bomb).write_to(pack_path().string()));
  // The limit bites: the same child cannot hold what it would decode.
  EXPECT_EQ(run_with_memory_budget(kBudget, [] { return std::string(200u << 20, 'x').size() > 0 ? 0 : 1; }), 101);
  const int code = run_with_memory_budget(kBudget, [&] {
    auto imported = import_mrpack(game(), "default-263", pack_path());
    if (imported) return 1;
    return imported.error() == "modrinth.index.json is larger than 32 MiB" ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(fs::exists(build())) << "nothing is written before the index is read";
}

// One override decoding to a gibibyte streams to its file and the import succeeds, within the
// same budget.
TEST_F(MrpackImport, TheOverrideBombStreamsToItsFileWithinAHundredMegabytes) {
  ASSERT_TRUE(fakes::ZipBuilder()
                  .add("modrinth.index.json", R"({"formatVersion":1,"files":[]})")
                  .add_deflated("overrides/world.bin", deflated_zeros(kGiB))
                  .write_to(pack_path().string()));
  const int code = run_with_memory_budget(kBudget, [&] {
    auto imported = import_mrpack(game(), "default-263", pack_path());
    return imported && *imported == 0 ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  std::error_code ec;
  EXPECT_EQ(fs::file_size(build() / "world.bin", ec), kGiB);
  fs::remove(build() / "world.bin", ec);
}

// A disk that takes no more (here a file size limit) fails the import with the system's text
// and leaves no cut file; the player is never told a pack is in when it is not.
TEST_F(MrpackImport, AnOverrideThatCannotBeWrittenFailsTheImport) {
  std::string big;
  for (int i = 0; big.size() < (2u << 20); ++i) big += std::to_string(i) + ";";
  write_index_pack(json{{"formatVersion", 1}, {"files", json::array()}},
                   {{"overrides/options.txt", "small"}, {"overrides/config/big.bin", big}});
  touch(build() / "config" / "big.bin", "old");
  const int code = run_with_memory_budget(kBudget, [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit one_mib{1u << 20, 1u << 20};
    ::setrlimit(RLIMIT_FSIZE, &one_mib);
    auto imported = import_mrpack(game(), "default-263", pack_path());
    if (imported) return 1;
    return imported.error() == os::os_error_text(EFBIG) ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_all(build() / "options.txt"), "small");
  EXPECT_EQ(read_all(build() / "config" / "big.bin"), "old") << "the old file stays whole";
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(build() / "config")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"big.bin"}) << "no temporary is left";
}
#endif

}  // namespace
}  // namespace vexo::mods
