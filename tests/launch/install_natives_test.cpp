/*
 * Tests extract_natives, which walks the download items marked for extraction in order and opens
 * each as a zip archive. From each one it copies the target's native libraries, as bare file
 * names, into a single natives folder. Jars are built on the fly with ZipBuilder in a temporary
 * folder, and the folder's contents are then compared with what the target should receive.
 * Unreadable archives, encrypted entries and a missing destination are expected to be passed over
 * without stopping the run.
 */
#include "launch/natives.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <fstream>
#include <map>
#include <set>

#include "fakes/fake_http_server.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/zip_builder.hpp"

namespace vexo::launch {
namespace {

using fakes::ZipBuilder;
using fakes::ZipMethod;

// Lists every entry under folder recursively, relative to it. Anything extracted into a subfolder
// would therefore show up with its folder prefix and break a flat-layout comparison.
std::set<std::string> files_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    names.insert(std::filesystem::relative(e.path(), folder).string());
  return names;
}

const platform::GameTarget& windows = platform::windows_x64_target();
const platform::GameTarget& linux_x64 = platform::linux_x64_target();

#ifdef _WIN32
// The Windows libarchive is built with zlib alone so far.
constexpr ZipMethod kZstd = ZipMethod::Deflate, kXz = ZipMethod::Deflate;
#else
// Off Windows the archives also hold zstd and xz entries, so the reader must handle those methods.
constexpr ZipMethod kZstd = ZipMethod::Zstd, kXz = ZipMethod::Xz;
#endif

// For each target, only entries ending in that target's lower-case suffix are written, flattened
// to their last name part with either slash as separator. META-INF entries, folders, upper-case or
// versioned suffixes and the other system's files are left out. lwjgl comes from first.jar because
// a name already present is not replaced by second.jar. plain.jar is ignored because its item is
// not marked for extraction.
TEST(ExtractNatives, FlatLayoutMetaInfSkippedFirstFileWinsForBothTargets) {
  struct Case {
    const platform::GameTarget& target;
    std::map<std::string, std::string> files;  // what lands in the natives folder
  } cases[] = {
      {windows,
       {{"lwjgl.dll", "lwjgl from first"}, {"glfw.dll", "glfw"}, {"top.dll", "top"}, {"jemalloc.dll", "jemalloc"}}},
      {linux_x64,
       {{"liblwjgl.so", "liblwjgl from first"},
        {"libglfw.so", "libglfw"},
        {"libtop.so", "libtop"},
        {"libjemalloc.so", "libjemalloc"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.os_name);
    fakes::TempDir dir;
    auto natives = dir / "natives";
    std::filesystem::create_directories(natives);
    auto first = dir / "first.jar", second = dir / "second.jar", plain = dir / "plain.jar";
    ASSERT_TRUE(ZipBuilder()
                    .add("META-INF/versions/9/x.dll", "meta")
                    .add("META-INF/versions/9/libx.so", "meta")
                    .add("META-INF/MANIFEST.MF", "m")
                    .add("windows/x64/org/lwjgl/lwjgl.dll", "lwjgl from first", ZipMethod::Deflate)
                    .add("linux/x64/org/lwjgl/liblwjgl.so", "liblwjgl from first", ZipMethod::Deflate)
                    .add("windows\\x64\\glfw.dll", "glfw", ZipMethod::Stored)
                    .add("linux\\x64\\libglfw.so", "libglfw", ZipMethod::Stored)
                    .add("upper.DLL", "not lower case")
                    .add("libupper.SO", "not lower case")
                    .add("notes.dll.txt", "not a dll")
                    .add("libnotes.so.1", "a versioned name does not end with the suffix")
                    .add_folder("windows/x64/folder.dll/")
                    .add_folder("linux/x64/folder.so/")
                    .add("top.dll", "top", kZstd)
                    .add("libtop.so", "libtop", kZstd)
                    .write_to(first.string()));
    ASSERT_TRUE(ZipBuilder()
                    .add("other/lwjgl.dll", "lwjgl from second")
                    .add("other/liblwjgl.so", "liblwjgl from second")
                    .add("jemalloc.dll", "jemalloc", kXz)
                    .add("libjemalloc.so", "libjemalloc", kXz)
                    .write_to(second.string()));
    ASSERT_TRUE(ZipBuilder().add("ignored.dll", "not extracted").add("libignored.so", "no").write_to(plain.string()));

    // The fields are URL, local path, digest and extract flag. The order first, plain, second
    // decides which jar supplies a repeated name.
    std::vector<net::DownloadItem> items{{"u", first, std::nullopt, true},
                                         {"u", plain, std::nullopt, false},
                                         {"u", second, std::nullopt, true}};
    extract_natives(items, natives, c.target);
    std::map<std::string, std::string> found;
    for (const auto& name : files_in(natives)) found[name] = fakes::read_file((natives / name).string());
    EXPECT_EQ(found, c.files);
  }
}

TEST(ExtractNatives, PresentDllIsNeverReplaced) {
  fakes::TempDir dir;
  auto natives = dir / "natives";
  std::filesystem::create_directories(natives);
  { std::ofstream(natives / "lwjgl.dll") << "older"; }
  auto jar = dir / "n.jar";
  ASSERT_TRUE(ZipBuilder().add("lwjgl.dll", "newer").write_to(jar.string()));
  // The jar holds a different text, so reading "older" afterwards shows that an existing file is
  // kept rather than overwritten.
  extract_natives({{"u", jar, std::nullopt, true}}, natives, windows);
  EXPECT_EQ(fakes::read_file((natives / "lwjgl.dll").string()), "older");
}

#ifndef _WIN32  // umask and file modes: Linux only
TEST(ExtractNatives, NativeFilesAreReadableWhateverTheUmask) {
  fakes::TempDir dir;
  auto natives = dir / "natives";
  std::filesystem::create_directories(natives);
  auto jar = dir / "n.jar";
  ASSERT_TRUE(ZipBuilder().add("liblwjgl.so", "elf").write_to(jar.string()));
  // A umask of 0177 alone would leave a new file at 0600, so expecting 0644 shows the extraction
  // sets the file mode itself. The old umask is restored before any assertion can end the test
  // early.
  const mode_t previous = ::umask(0177);
  extract_natives({{"u", jar, std::nullopt, true}}, natives, platform::linux_x64_target());
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat((natives / "liblwjgl.so").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}
#endif

TEST(ExtractNatives, EverythingUnreadableIsPassedOver) {
  fakes::TempDir dir;
  auto natives = dir / "natives";
  std::filesystem::create_directories(natives);
  auto junk = dir / "junk.jar", locked = dir / "locked.jar", good = dir / "good.jar";
  { std::ofstream(junk) << "not a zip"; }
  // The encrypted entry is skipped, but the plain entry beside it in the same archive is still
  // extracted.
  ASSERT_TRUE(ZipBuilder().add_encrypted("secret.dll", "s").add("open.dll", "o").write_to(locked.string()));
  ASSERT_TRUE(ZipBuilder().add("good.dll", "g").write_to(good.string()));
  // A missing file, a non-zip file and a folder each fail to open and are skipped without ending
  // the loop, so good.jar is still handled.
  std::vector<net::DownloadItem> items{{"u", dir / "missing.jar", std::nullopt, true},
                                       {"u", junk, std::nullopt, true},
                                       {"u", dir.path(), std::nullopt, true},  // a folder
                                       {"u", locked, std::nullopt, true},
                                       {"u", good, std::nullopt, true}};
  extract_natives(items, natives, windows);
  EXPECT_EQ(files_in(natives), (std::set<std::string>{"open.dll", "good.dll"}));
  // A missing natives folder is not made: every write fails and is passed over.
  extract_natives(items, dir / "no" / "such" / "folder", windows);
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(ExtractNatives, NamesCannotLeaveTheNativesFolder) {
  fakes::TempDir dir;
  auto natives = dir / "natives";
  std::filesystem::create_directories(natives);
  auto jar = dir / "evil.jar";
  // Each name tries a different way out: parent steps, a rooted path, and a drive prefix with
  // backslashes.
  ASSERT_TRUE(ZipBuilder()
                  .add("../../escape.dll", "up")
                  .add("/abs/rooted.dll", "root")
                  .add("C:\\Windows\\drive.dll", "drive")
                  .write_to(jar.string()));
  extract_natives({{"u", jar, std::nullopt, true}}, natives, windows);
  // Only bare file names are used, so each lands directly in the natives folder.
  EXPECT_EQ(files_in(natives), (std::set<std::string>{"escape.dll", "rooted.dll", "drive.dll"}));
  // files_in lists the copy under natives as "natives/escape.dll", so this checks only that
  // nothing named escape.dll sits directly in the temporary folder.
  EXPECT_EQ(files_in(dir.path()).count("escape.dll"), 0u);
}

}  // namespace
}  // namespace vexo::launch
