#include "launch/natives.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "fakes/fake_http_server.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/zip_builder.hpp"

namespace vexo::launch {
namespace {

using fakes::ZipBuilder;
using fakes::ZipMethod;

std::set<std::string> files_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    names.insert(std::filesystem::relative(e.path(), folder).string());
  return names;
}

TEST(ExtractNatives, FlatLayoutMetaInfSkippedFirstFileWins) {
  fakes::TempDir dir;
  auto natives = dir / "natives";
  std::filesystem::create_directories(natives);
  auto first = dir / "first.jar", second = dir / "second.jar", plain = dir / "plain.jar";
  ASSERT_TRUE(ZipBuilder()
                  .add("META-INF/versions/9/x.dll", "meta")
                  .add("META-INF/MANIFEST.MF", "m")
                  .add("windows/x64/org/lwjgl/lwjgl.dll", "lwjgl from first", ZipMethod::Deflate)
                  .add("windows\\x64\\glfw.dll", "glfw", ZipMethod::Stored)
                  .add("upper.DLL", "not lower case")
                  .add("notes.dll.txt", "not a dll")
                  .add_folder("windows/x64/folder.dll/")
                  .add("top.dll", "top", ZipMethod::Zstd)
                  .write_to(first.string()));
  ASSERT_TRUE(ZipBuilder()
                  .add("other/lwjgl.dll", "lwjgl from second")
                  .add("jemalloc.dll", "jemalloc", ZipMethod::Xz)
                  .write_to(second.string()));
  ASSERT_TRUE(ZipBuilder().add("ignored.dll", "not extracted").write_to(plain.string()));

  std::vector<net::DownloadItem> items{{"u", first, std::nullopt, true},
                                       {"u", plain, std::nullopt, false},
                                       {"u", second, std::nullopt, true}};
  extract_natives(items, natives);
  EXPECT_EQ(files_in(natives), (std::set<std::string>{"lwjgl.dll", "glfw.dll", "top.dll", "jemalloc.dll"}));
  EXPECT_EQ(fakes::read_file((natives / "lwjgl.dll").string()), "lwjgl from first");
  EXPECT_EQ(fakes::read_file((natives / "glfw.dll").string()), "glfw");
  EXPECT_EQ(fakes::read_file((natives / "top.dll").string()), "top");
  EXPECT_EQ(fakes::read_file((natives / "jemalloc.dll").string()), "jemalloc");
}

TEST(ExtractNatives, PresentDllIsNeverReplaced) {
  fakes::TempDir dir;
  auto natives = dir / "natives";
  std::filesystem::create_directories(natives);
  { std::ofstream(natives / "lwjgl.dll") << "older"; }
  auto jar = dir / "n.jar";
  ASSERT_TRUE(ZipBuilder().add("lwjgl.dll", "newer").write_to(jar.string()));
  extract_natives({{"u", jar, std::nullopt, true}}, natives);
  EXPECT_EQ(fakes::read_file((natives / "lwjgl.dll").string()), "older");
}

TEST(ExtractNatives, EverythingUnreadableIsPassedOver) {
  fakes::TempDir dir;
  auto natives = dir / "natives";
  std::filesystem::create_directories(natives);
  auto junk = dir / "junk.jar", locked = dir / "locked.jar", good = dir / "good.jar";
  { std::ofstream(junk) << "not a zip"; }
  ASSERT_TRUE(ZipBuilder().add_encrypted("secret.dll", "s").add("open.dll", "o").write_to(locked.string()));
  ASSERT_TRUE(ZipBuilder().add("good.dll", "g").write_to(good.string()));
  std::vector<net::DownloadItem> items{{"u", dir / "missing.jar", std::nullopt, true},
                                       {"u", junk, std::nullopt, true},
                                       {"u", dir.path(), std::nullopt, true},  // a folder
                                       {"u", locked, std::nullopt, true},
                                       {"u", good, std::nullopt, true}};
  extract_natives(items, natives);
  EXPECT_EQ(files_in(natives), (std::set<std::string>{"open.dll", "good.dll"}));
  // A missing natives folder is not made: every write fails and is passed over.
  extract_natives(items, dir / "no" / "such" / "folder");
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(ExtractNatives, NamesCannotLeaveTheNativesFolder) {
  fakes::TempDir dir;
  auto natives = dir / "natives";
  std::filesystem::create_directories(natives);
  auto jar = dir / "evil.jar";
  ASSERT_TRUE(ZipBuilder()
                  .add("../../escape.dll", "up")
                  .add("/abs/rooted.dll", "root")
                  .add("C:\\Windows\\drive.dll", "drive")
                  .write_to(jar.string()));
  extract_natives({{"u", jar, std::nullopt, true}}, natives);
  // Only bare file names are used, so each lands directly in the natives folder.
  EXPECT_EQ(files_in(natives), (std::set<std::string>{"escape.dll", "rooted.dll", "drive.dll"}));
  EXPECT_EQ(files_in(dir.path()).count("escape.dll"), 0u);
}

}  // namespace
}  // namespace vexo::launch
