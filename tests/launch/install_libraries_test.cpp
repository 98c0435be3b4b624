/*
 * Tests the library-planning step of a launch. It checks how a Maven coordinate becomes a relative
 * jar path and a de-duplication key, how OS rules are judged for a Windows x64 and a Linux x64
 * target, and which names count as natives. It also checks which relative paths may be joined to
 * the libraries folder, and how collect_libraries merges a loader profile with a game version JSON
 * into download items and a classpath. The expected plans put the profile's libraries before the
 * version's, and the first library to claim a key keeps it.
 */
#include "launch/libraries.hpp"

#include <gtest/gtest.h>

#include "fakes/endpoints_override.hpp"
#include "fakes/fake_http_server.hpp"
#include "util/names.hpp"

namespace vexo::launch {
namespace {


// Most tables below check each case against both targets, with a separate expected answer for
// each.
const platform::GameTarget& windows = platform::windows_x64_target();
const platform::GameTarget& linux_x64 = platform::linux_x64_target();

// The expected path is the group with dots turned into slashes, then the artifact, the version and
// "artifact-version[-classifier].jar". The key is "group:artifact" plus "-classifier" whenever a
// fourth part exists, even an empty one, so "a:b:1:" gives the key "a:b-". Fewer than three parts
// give no result.
TEST(MavenPath, Table) {
  struct Case {
    const char* coordinate;
    std::optional<std::pair<std::string, std::string>> expected;
  } cases[] = {
      {"net.fabricmc:fabric-loader:0.16.9",
       std::pair{"net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar", "net.fabricmc:fabric-loader"}},
      {"org.lwjgl:lwjgl:3.3.3:natives-windows",
       std::pair{"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar", "org.lwjgl:lwjgl-natives-windows"}},
      {"a:b", std::nullopt},
      {"", std::nullopt},
      {"a:b:c:d:e", std::pair{"a/b/c/b-c-d.jar", "a:b-d"}},  // parts after the fourth are ignored
      {"::", std::pair{"///-.jar", ":"}},                     // empty parts count like any other
      {"a:b:1:", std::pair{"a/b/1/b-1-.jar", "a:b-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coordinate);
    auto result = maven_path(c.coordinate);
    // Comparing presence first lets the loop skip the field checks for cases expected to fail, so
    // an empty optional is never dereferenced.
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    if (!result) continue;
    EXPECT_EQ(result->path, c.expected->first);
    EXPECT_EQ(result->key, c.expected->second);
  }
}

// The cases describe a last-match-wins reading. An absent or non-list "rules" allows, while an
// empty list disallows because no rule matched. Each matching rule sets the answer to its own
// action. Trace "allow, then disallow windows": on Windows both rules match, so the later disallow
// wins (false); on Linux only the first matches (true). A rule whose os part cannot be read still
// matches, OS names compare case-sensitively, and an arch of "x86" matches neither x64 target.
TEST(RulesAllow, TableForBothTargets) {
  struct Case {
    const char* label;
    const char* rules;  // null: no "rules" member
    bool windows, linux;
  } cases[] = {
      {"no rules", nullptr, true, true},
      {"rules not a list", R"({"action":"allow"})", true, true},
      {"empty list", "[]", false, false},
      {"allow, then disallow osx", R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", true, true},
      {"allow osx only", R"([{"action":"allow","os":{"name":"osx"}}])", false, false},
      {"allow windows", R"([{"action":"allow","os":{"name":"windows"}}])", true, false},
      {"allow linux", R"([{"action":"allow","os":{"name":"linux"}}])", false, true},
      {"allow arch x86", R"([{"action":"allow","os":{"arch":"x86"}}])", false, false},
      {"allow windows x86", R"([{"action":"allow","os":{"name":"windows","arch":"x86"}}])", false, false},
      {"allow linux x86", R"([{"action":"allow","os":{"name":"linux","arch":"x86"}}])", false, false},
      {"allow windows x64", R"([{"action":"allow","os":{"name":"windows","arch":"x64"}}])", true, false},
      {"missing action counts as allow", R"([{"os":{"name":"windows"}}])", true, false},
      {"action not a text counts as allow", R"([{"action":3}])", true, true},
      {"unknown action disallows", R"([{"action":"maybe"}])", false, false},
      {"rule not an object applies", R"([7])", true, true},
      {"os not an object applies", R"([{"action":"disallow","os":"linux"}])", false, false},
      {"os name not a text applies", R"([{"action":"allow","os":{"name":5}}])", true, true},
      {"allow, then disallow windows", R"([{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}])", false, true},
      {"allow, then disallow linux", R"([{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}])", true, false},
      {"os name in another case", R"([{"action":"allow","os":{"name":"Linux"}}])", false, false},
      {"features are ignored", R"([{"action":"allow","features":{"is_demo_user":true}}])", true, true},
      {"os version is ignored", R"([{"action":"allow","os":{"name":"windows","version":"^10\\."}}])", true, false},
  };
  for (const auto& c : cases) {
    // A null case pointer means the library has no "rules" member, so a null json is passed
    // instead of parsed text.
    json rules = c.rules ? json::parse(c.rules) : json();
    EXPECT_EQ(rules_allow(rules, windows), c.windows) << "windows: " << c.label;
    EXPECT_EQ(rules_allow(rules, linux_x64), c.linux) << "linux: " << c.label;
  }
}

// The table expects a match only when the name ends in ":natives-" followed by the target's own OS
// name in lower case. Any "x86" in the name, an extra suffix such as "-arm64", or the marker
// appearing outside the last colon-separated part all give false.
TEST(NativeFlag, TableForBothTargets) {
  struct Case {
    const char* name;
    bool windows, linux;
  } cases[] = {
      {"org.lwjgl:lwjgl:3.3.3:natives-windows", true, false},
      {"org.lwjgl:lwjgl:3.3.3:natives-windows-arm64", false, false},
      {"org.lwjgl:lwjgl:3.3.3:natives-windows-x86", false, false},
      {"org.x86_64:lib:1:natives-windows", false, false},  // "x86" anywhere
      {"org.lwjgl:lwjgl:3.3.3:natives-linux", false, true},
      {"org.lwjgl:lwjgl:3.3.3:natives-linux-arm64", false, false},
      {"org.lwjgl:lwjgl:3.3.3:natives-linux-arm32", false, false},
      {"org.x86_64:lib:1:natives-linux", false, false},
      {"org.lwjgl:lwjgl:3.3.3:natives-macos", false, false},
      {"org.lwjgl:lwjgl:3.3.3", false, false},
      {"org.lwjgl:lwjgl:3.3.3:NATIVES-WINDOWS", false, false},
      {"org.lwjgl:lwjgl:3.3.3:NATIVES-LINUX", false, false},
      {"org.natives-linux:lib:1", false, false},  // no colon before it
      {"io.netty:netty-transport-native-epoll:4.1.115.Final:linux-x86_64", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_native_library(c.name, windows), c.windows) << "windows: " << c.name;
    EXPECT_EQ(is_native_library(c.name, linux_x64), c.linux) << "linux: " << c.name;
  }
}

// The expected rule is that a path is usable only if it is relative, has no drive prefix, and none
// of its parts is exactly "..", with parts split on either slash or backslash. Names that merely
// contain dots, such as "a..b" or "...", stay usable.
TEST(LibraryPathIsUsable, LibraryPaths) {
  const std::pair<const char*, bool> cases[] = {
      {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar", true},
      {"a..b/c.jar", true},
      {"a/.../b.jar", true},
      {"../outside.jar", false},
      {"a/../../outside.jar", false},
      {"a/../b.jar", false},  // a ".." part is passed over even when it folds back inside
      {"a\\..\\b.jar", false},
      {"org/../evil/x.jar", false},
      {"a/..", false},
      {"a/../../b.jar", false},
      {"/etc/passwd", false},
      {"\\server\\share.jar", false},
      {"C:/Windows/evil.jar", false},
      {"c:evil.jar", false},
  };
  for (const auto& [path, usable] : cases) EXPECT_EQ(library_path_is_usable(path), usable) << path;
}

class CollectLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    endpoints_.edit([](core::Endpoints& t) { t.fabricMaven = "https://maven.example/"; });
  }
  fakes::EndpointsOverride endpoints_;
  std::filesystem::path libs_ = "/game/libraries";
};

json artifact_library(const std::string& name, const std::string& path, const char* extra = nullptr) {
  json lib = {{"name", name},
              {"downloads", {{"artifact", {{"path", path}, {"url", "https://libs.example/" + path}, {"sha1", "ab"}}}}}};
  if (extra) lib.update(json::parse(extra));
  return lib;
}

TEST_F(CollectLibraries, FabricWinsOverTheGameForTheSameGroupAndArtifact) {
  json profile = {{"libraries", json::array({{{"name", "org.ow2.asm:asm:9.7"}, {"url", "https://fabric.example/"}}})}};
  json version = {{"libraries", json::array({artifact_library("org.ow2.asm:asm:9.6", "org/ow2/asm/asm/9.6/asm-9.6.jar")})}};
  auto plan = collect_libraries(profile, version, libs_, windows);
  ASSERT_EQ(plan.items.size(), 1u);
  EXPECT_EQ(plan.items[0].url, "https://fabric.example/org/ow2/asm/asm/9.7/asm-9.7.jar");
  EXPECT_EQ(plan.items[0].path, libs_ / "org/ow2/asm/asm/9.7/asm-9.7.jar");
  EXPECT_FALSE(plan.items[0].sha1);
  EXPECT_FALSE(plan.items[0].extract);
  EXPECT_EQ(plan.classpath, std::vector<std::filesystem::path>{libs_ / "org/ow2/asm/asm/9.7/asm-9.7.jar"});
}

// Eight profile entries reduce to three. The doubled trailing slash of the first "url" collapses
// to one, and a missing or non-text "url" falls back to the fixture's repository. The rest are
// dropped: one has no name and one is not a three-part coordinate, ".." as group or artifact
// yields an unusable path, and "a:slashes:2" repeats the key "a:slashes" already taken.
TEST_F(CollectLibraries, FabricAddressesAndSkips) {
  json profile = json::parse(R"({"libraries":[
    {"name":"a:slashes:1","url":"https://m.example//","sha1":"DEAD"},
    {"name":"a:default:1"},
    {"name":"a:number-url:1","url":5},
    {"name":"not-a-coordinate"},
    {"url":"https://m.example/"},
    {"name":"..:escape:1"},
    {"name":"net.fabricmc:..:1.0"},
    {"name":"a:slashes:2"}
  ]})");
  auto plan = collect_libraries(profile, json::object(), libs_, windows);
  // Dropped entries leave no gap, so the survivors keep their relative order at indexes 0, 1 and
  // 2.
  ASSERT_EQ(plan.items.size(), 3u);
  EXPECT_EQ(plan.items[0].url, "https://m.example/a/slashes/1/slashes-1.jar");
  EXPECT_EQ(plan.items[0].sha1, "DEAD");
  EXPECT_EQ(plan.items[1].url, "https://maven.example/a/default/1/default-1.jar");
  EXPECT_EQ(plan.items[2].url, "https://maven.example/a/number-url/1/number-url-1.jar");
  EXPECT_EQ(plan.classpath.size(), 3u);
}

// Keys include the classifier, so the three natives variants each get a key of their own next to
// "org.lwjgl:lwjgl". 3.3.2 repeats that plain key and is dropped, leaving four items. Only the
// variant whose classifier is exactly "natives-windows" is marked for extraction. The arm64 and
// x86 variants are still planned, and every item here is also on the classpath.
TEST_F(CollectLibraries, KeysClassifiersAndNatives) {
  json version = {{"libraries", json::array({
                                    artifact_library("org.lwjgl:lwjgl:3.3.3", "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar"),
                                    artifact_library("org.lwjgl:lwjgl:3.3.3:natives-windows",
                                                     "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar"),
                                    artifact_library("org.lwjgl:lwjgl:3.3.3:natives-windows-arm64", "arm.jar"),
                                    artifact_library("org.lwjgl:lwjgl:3.3.3:natives-windows-x86", "x86.jar"),
                                    artifact_library("org.lwjgl:lwjgl:3.3.2", "older.jar"),  // key taken
                                })}};
  auto plan = collect_libraries(json::object(), version, libs_, windows);
  ASSERT_EQ(plan.items.size(), 4u);
  EXPECT_FALSE(plan.items[0].extract);
  EXPECT_TRUE(plan.items[1].extract);
  EXPECT_FALSE(plan.items[2].extract);
  EXPECT_FALSE(plan.items[3].extract);
  EXPECT_EQ(plan.items[1].sha1, "ab");
  EXPECT_EQ(plan.classpath.size(), 4u);
  EXPECT_EQ(plan.classpath[1], libs_ / "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar");
}

// Jars under "downloads.classifiers" are chosen by "natives-" plus the target's OS name, marked
// for extraction and kept off the classpath. They also take no key. The 3.2.1 library loses its
// artifact to the repeated key "org.lwjgl:lwjgl", yet its native jar is still planned. A library
// with only classifiers contributes its native jar, and a classifier lacking "path" or "url" is
// dropped.
TEST_F(CollectLibraries, NativeClassifierFollowsItsArtifactAndTakesNoKey) {
  json version = json::parse(R"({"libraries":[
    {"name":"org.lwjgl:lwjgl:3.2.2",
     "downloads":{"artifact":{"path":"lwjgl.jar","url":"https://l/lwjgl.jar"},
                  "classifiers":{"natives-windows":{"path":"lwjgl-natives.jar","url":"https://l/n.jar","sha1":"cd"},
                                 "natives-linux":{"path":"linux.jar","url":"https://l/linux.jar","sha1":"ef"}}}},
    {"name":"org.lwjgl:lwjgl:3.2.1",
     "downloads":{"artifact":{"path":"dup.jar","url":"https://l/dup.jar"},
                  "classifiers":{"natives-windows":{"path":"dup-natives.jar","url":"https://l/dn.jar"},
                                 "natives-linux":{"path":"dup-linux.jar","url":"https://l/dl.jar"}}}},
    {"name":"x:only-natives:1", "downloads":{"classifiers":{"natives-windows":{"path":"only.jar","url":"https://l/o.jar"},
                                                           "natives-linux":{"path":"only-l.jar","url":"https://l/ol.jar"}}}},
    {"name":"x:bad-classifier:1", "downloads":{"classifiers":{"natives-windows":{"path":"b.jar"},"natives-linux":{"url":"https://l/b"}}}}
  ]})");
  struct Case {
    const platform::GameTarget& target;
    std::vector<std::string> urls;
    const char* first_sha1;
  } cases[] = {
      {windows, {"https://l/lwjgl.jar", "https://l/n.jar", "https://l/dn.jar", "https://l/o.jar"}, "cd"},
      {linux_x64, {"https://l/lwjgl.jar", "https://l/linux.jar", "https://l/dl.jar", "https://l/ol.jar"}, "ef"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.os_name);
    // The same input is planned once per target, and only the chosen classifier differs. The order
    // stays: artifact, own native, the duplicate's native, then the classifier-only native.
    auto plan = collect_libraries(json::object(), version, libs_, c.target);
    std::vector<std::string> urls;
    for (const auto& i : plan.items) urls.push_back(i.url);
    EXPECT_EQ(urls, c.urls);
    ASSERT_EQ(plan.items.size(), 4u);
    EXPECT_TRUE(plan.items[1].extract);
    EXPECT_EQ(plan.items[1].sha1, c.first_sha1);
    EXPECT_TRUE(plan.items[2].extract);  // after a skipped artifact, still taken
    // Only the first library's artifact survives; every other planned jar is a classifier, so the
    // classpath has a single entry.
    EXPECT_EQ(plan.classpath, std::vector<std::filesystem::path>{libs_ / "lwjgl.jar"});
  }
}

// Only three entries survive, and entry order decides which. "a:no-url:1" has no URL and is
// dropped without taking "a:no-url", so "a:no-url:2" is accepted. Of the two nameless libraries,
// only the first is kept. Escaping, absolute, drive-letter and non-text paths are passed over, as
// are the osx-only library together with its classifier and the non-object entry. escape:3 keeps
// its artifact but loses its escaping native.
TEST_F(CollectLibraries, MalformedEntriesArePassedOver) {
  json version = json::parse(R"({"libraries":[
    {"name":"a:no-url:1","downloads":{"artifact":{"path":"no-url.jar"}}},
    {"name":"a:no-url:2","downloads":{"artifact":{"path":"second.jar","url":"https://l/second.jar"}}},
    {"downloads":{"artifact":{"path":"nameless-1.jar","url":"https://l/n1.jar"}}},
    {"downloads":{"artifact":{"path":"nameless-2.jar","url":"https://l/n2.jar"}}},
    {"name":"a:escape:1","downloads":{"artifact":{"path":"../../outside.jar","url":"https://l/e.jar"}}},
    {"name":"a:escape:2","downloads":{"artifact":{"path":"org/../evil/x.jar","url":"https://l/folds.jar"}}},
    {"name":"a:escape:3","downloads":{"artifact":{"path":"fine.jar","url":"https://l/fine.jar"},
     "classifiers":{"natives-windows":{"path":"a/../n.jar","url":"https://l/n.jar"}}}},
    {"name":"a:absolute:1","downloads":{"artifact":{"path":"/etc/evil.jar","url":"https://l/a.jar"}}},
    {"name":"a:drive:1","downloads":{"artifact":{"path":"C:\\evil.jar","url":"https://l/d.jar"}}},
    {"name":"a:osx:1","rules":[{"action":"allow","os":{"name":"osx"}}],
     "downloads":{"artifact":{"path":"osx.jar","url":"https://l/osx.jar"},
                  "classifiers":{"natives-windows":{"path":"osx-natives.jar","url":"https://l/on.jar"}}}},
    {"name":"a:number-path:1","downloads":{"artifact":{"path":7,"url":"https://l/7.jar"}}},
    "not an object"
  ]})");
  auto plan = collect_libraries(json::object(), version, libs_, windows);
  std::vector<std::string> urls;
  for (const auto& i : plan.items) urls.push_back(i.url);
  // Unusable artifacts leave their key free; a nameless library's key is the empty text.
  EXPECT_EQ(urls, (std::vector<std::string>{"https://l/second.jar", "https://l/n1.jar", "https://l/fine.jar"}));
  // Every accepted path here is a single file name, so each classpath entry must sit directly in
  // libs_; a jar that climbed out or folded through ".." would fail this.
  for (const auto& p : plan.classpath) EXPECT_EQ(p.parent_path(), libs_) << p;
}

// Plans recorded profile and version JSONs from the test fixture folder for Windows x64.
TEST_F(CollectLibraries, RealFixturesForWindowsX64) {
  auto profile = json::parse(fakes::read_file(fakes::fixture_path("fabric/fabric-loader-0.16.10-1.21.4.profile.json")));
  auto version = json::parse(fakes::read_file(fakes::fixture_path("mojang/1.21.4.json")));
  auto plan = collect_libraries(profile, version, libs_, windows);
  ASSERT_FALSE(plan.items.empty());
  // The profile's library count marks where its block ends in plan.items, since the profile is
  // read first and none of its entries is expected to be dropped.
  std::size_t fabric = profile["libraries"].size();
  // The Fabric libraries come first, from their own repository; the loader and intermediary
  // come without digests.
  for (std::size_t i = 0; i < fabric; ++i) {
    EXPECT_TRUE(plan.items[i].url.starts_with("https://maven.fabricmc.net/")) << plan.items[i].url;
    // Item i has a digest exactly when profile entry i has a "sha1" member, which also ties each
    // leading item to its profile entry.
    EXPECT_EQ(plan.items[i].sha1.has_value(), profile["libraries"][i].contains("sha1"));
  }
  // The loader is the profile's last library, so it closes that leading block.
  EXPECT_EQ(plan.items[fabric - 1].url,
            "https://maven.fabricmc.net/net/fabricmc/fabric-loader/0.16.10/fabric-loader-0.16.10.jar");
  // The classpath follows item order, so its first entry is the profile's first library, asm
  // 9.7.1.
  EXPECT_EQ(plan.classpath.front(), libs_ / "org/ow2/asm/asm/9.7.1/asm-9.7.1.jar");
  std::size_t natives = 0;
  for (const auto& item : plan.items) {
    std::string path = item.path.string();
    EXPECT_EQ(path.find("natives-linux"), std::string::npos) << path;
    EXPECT_EQ(path.find("natives-macos"), std::string::npos) << path;
    EXPECT_EQ(path.find("java-objc-bridge"), std::string::npos) << path;  // osx only
    // Every item marked for extraction is counted, and each must be a Windows native jar.
    if (item.extract) {
      ++natives;
      EXPECT_NE(path.find("natives-windows.jar"), std::string::npos) << path;
    }
  }
  EXPECT_EQ(natives, 9u);  // jtracy and eight LWJGL modules
  EXPECT_EQ(plan.items.size(), plan.classpath.size());  // no separate classifiers in current JSONs
}

// The natives that the two readings of the real 1.21.4 JSON extract: jtracy and eight LWJGL
// modules, each for its own system only.
TEST_F(CollectLibraries, RealFixtureForLinuxX64) {
  // These are the same recorded inputs as the Windows test, planned here for Linux x64.
  auto profile = json::parse(fakes::read_file(fakes::fixture_path("fabric/fabric-loader-0.16.10-1.21.4.profile.json")));
  auto version = json::parse(fakes::read_file(fakes::fixture_path("mojang/1.21.4.json")));
  auto plan = collect_libraries(profile, version, libs_, linux_x64);
  // This collects the file names of extraction-marked items in plan order, so the expected list
  // also pins the version JSON's library order.
  std::vector<std::string> natives;
  for (const auto& item : plan.items) {
    std::string path = item.path.string();
    EXPECT_EQ(path.find("natives-windows"), std::string::npos) << path;
    EXPECT_EQ(path.find("natives-macos"), std::string::npos) << path;
    EXPECT_EQ(path.find("java-objc-bridge"), std::string::npos) << path;
    if (item.extract) natives.push_back(item.path.filename().string());
  }
  EXPECT_EQ(natives, (std::vector<std::string>{
                         "jtracy-1.0.29-natives-linux.jar", "lwjgl-freetype-3.3.3-natives-linux.jar",
                         "lwjgl-glfw-3.3.3-natives-linux.jar", "lwjgl-jemalloc-3.3.3-natives-linux.jar",
                         "lwjgl-openal-3.3.3-natives-linux.jar", "lwjgl-opengl-3.3.3-natives-linux.jar",
                         "lwjgl-stb-3.3.3-natives-linux.jar", "lwjgl-tinyfd-3.3.3-natives-linux.jar",
                         "lwjgl-3.3.3-natives-linux.jar"}));
  // The Linux-only netty transports are plain jars on the classpath.
  std::size_t epoll = 0;
  // Matching by file-name prefix ignores version and classifier. The count of two shows these
  // Linux-only jars are planned as ordinary classpath entries, not extracted.
  for (const auto& p : plan.classpath)
    if (p.filename().string().starts_with("netty-transport-native-epoll-")) ++epoll;
  EXPECT_EQ(epoll, 2u);
  EXPECT_EQ(plan.items.size(), plan.classpath.size());

  // The Windows reading of the same file has as many natives, none of them for Linux.
  auto windows_plan = collect_libraries(profile, version, libs_, windows);
  // Counts the natives in the Windows plan of the same inputs, which must contain no epoll
  // transport.
  std::size_t windows_natives = 0;
  for (const auto& item : windows_plan.items) {
    EXPECT_EQ(item.path.string().find("native-epoll"), std::string::npos) << item.path;
    if (item.extract) ++windows_natives;
  }
  // Both counts are nine because each system gets its own native jar for the same modules.
  EXPECT_EQ(windows_natives, natives.size());
}

// The old form: natives as classifier jars beside the artifacts, a "${arch}" classifier name and a
// library that Linux disallows.
TEST_F(CollectLibraries, RealOldFormatFixtureTakesTheTargetsClassifiers) {
  // An older-format version JSON planned without any loader profile, so every item comes from the
  // version file.
  auto version = json::parse(fakes::read_file(fakes::fixture_path("mojang/1.8.9.json")));
  const std::string lwjgl = "org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/lwjgl-platform-2.9.4-nightly-20150209-";
  const std::string jinput = "net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5-";
  struct Case {
    const platform::GameTarget& target;
    std::vector<std::string> natives;
  } cases[] = {
      {windows, {lwjgl + "natives-windows.jar", jinput + "natives-windows.jar"}},
      {linux_x64, {lwjgl + "natives-linux.jar", jinput + "natives-linux.jar"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.os_name);
    // Passing json::object() as the profile means no loader libraries are added ahead of the
    // version's.
    auto plan = collect_libraries(json::object(), version, libs_, c.target);
    std::vector<std::string> natives;
    for (const auto& item : plan.items) {
      // Paths are made relative to libs_ with forward slashes, so the expected strings are the
      // same on both systems.
      if (item.extract) natives.push_back(item.path.lexically_relative(libs_).generic_string());
      EXPECT_EQ(item.path.string().find("natives-osx"), std::string::npos) << item.path;
      EXPECT_EQ(item.path.string().find("${arch}"), std::string::npos) << item.path;
    }
    EXPECT_EQ(natives, c.natives);
    // Every artifact except the osx-only LWJGL 2.9.2 pair, de-duplicated by key: 31 on the classpath.
    EXPECT_EQ(plan.classpath.size(), 31u);
    // There are two more items than classpath entries: the two extracted classifier jars, which
    // stay off the classpath.
    EXPECT_EQ(plan.items.size(), 33u);
  }
}

}  // namespace
}  // namespace vexo::launch
