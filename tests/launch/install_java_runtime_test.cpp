/*
 * Tests find_java and ensure_java_runtime for the Windows and Linux x64 targets against
 * FakeGameInstall, whose services answer the runtime API with a redirect to an archive that a test
 * may replace with one built by ZipBuilder or TarGzBuilder. Each case uses a fresh TempDir as the
 * game folder, calls ensure_java_runtime with a RecordingApp and client(), then checks the
 * returned program path, the reported steps, the recorded requests and what tree() finds on disk.
 * The tests rely on find_java never looking into the staging folder, so a runtime counts as
 * installed only once it sits in the runtime folder itself. Checks of file modes, symbolic links,
 * fork and umask are compiled only outside Windows.
 */
#include "launch/java_runtime.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include "fakes/error_text.hpp"
#include "fakes/at_once.hpp"
#include "fakes/fake_game_services.hpp"
#include "fakes/recording_app.hpp"
#include "fakes/tar_builder.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/zip_builder.hpp"
#include "launch/install_test_support.hpp"
#include "util/utf8_path.hpp"

namespace vexo::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::Reply;
using fakes::TarGzBuilder;
using fakes::ZipBuilder;
using namespace install_test;

// References to the platform's target objects; the two-process test tells the host's archive
// format by comparing its target's address with &windows.
const platform::GameTarget& windows = platform::windows_x64_target();
const platform::GameTarget& linux_x64 = platform::linux_x64_target();
// Lets a test run the same checks for both targets.
const platform::GameTarget* const kTargets[] = {&windows, &linux_x64};

// Steps reported when a runtime is downloaded: the download at 14, then unpacking at 20; a runtime
// already present reports neither.
const std::vector<json> kDownloadSteps{step("Загрузка Java 21 Runtime...", 14), step("Распаковка Java 21...", 20)};

#ifndef _WIN32  // file modes: Linux only
// Permission bits plus setuid, setgid and sticky of the entry itself, not of a link's target; 0
// when lstat fails, which none of the modes compared below equals.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}
#endif

// A program as an unpack leaves it: a file the user may execute.
void write_program(const fs::path& p, const std::string& bytes = "x") {
  write(p, bytes);
  // Sets exactly 0755 (owner all, group and others read and execute), replacing whatever mode the
  // file got when it was written.
  fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec);
}

// Everything under `root` that is not a folder: files as their content, links as "-> target".
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  // Keys are paths relative to root with forward slashes. Folders give no entry, and the iterator
  // does not descend through links, so nothing reached through a link is listed a second time.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    auto name = e.path().lexically_relative(root).generic_string();
    // Links are tested first because is_regular_file follows them; otherwise a link to a file
    // would show its target's content.
    if (e.is_symlink()) out[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file()) out[name] = fakes::read_file(e.path().string());
  }
  return out;
}

// Each layout is checked for both targets on this host: javaw.exe wins over java.exe, java.exe is
// taken only inside a subfolder, and a top-level bin is used when no subfolder holds the program.
TEST(FindJava, LayoutsForBothTargets) {
  struct Case {
    const char* label;
    std::vector<std::string> files;  // under the runtime folder: "x/" a folder, "-x" a file without execute rights
    std::optional<std::string> windows, linux;
  } cases[] = {
      {"nothing", {}, std::nullopt, std::nullopt},
      {"empty runtime folder", {"."}, std::nullopt, std::nullopt},
      {"one folder with javaw", {"jdk/bin/javaw.exe", "jdk/bin/java.exe"}, "jdk/bin/javaw.exe", std::nullopt},
      {"only java.exe", {"jdk/bin/java.exe"}, "jdk/bin/java.exe", std::nullopt},
      {"javaw at the top", {"bin/javaw.exe"}, "bin/javaw.exe", std::nullopt},
      {"no java.exe fallback at the top", {"bin/java.exe"}, std::nullopt, std::nullopt},
      {"a folder is no program", {"jdk/bin/javaw.exe/", "jdk/bin/java/"}, std::nullopt, std::nullopt},
      {"a folder is passed over for the next entry", {"a/bin/java/", "a/bin/javaw.exe/", "bin/java", "bin/javaw.exe"},
       "bin/javaw.exe", "bin/java"},
#ifndef _WIN32  // execute rights and links: Linux only
      {"a file without execute rights is no program", {"-jdk/bin/javaw.exe", "-jdk/bin/java", "-bin/java"},
       std::nullopt, std::nullopt},
      {"a link to a program counts", {"jdk/lib/real", "jdk/bin/java@../lib/real", "jdk/bin/javaw.exe@../lib/real"},
       "jdk/bin/javaw.exe", "jdk/bin/java"},
      {"a link to a folder does not", {"jdk/lib/", "jdk/bin/java@../lib", "jdk/bin/javaw.exe@../lib"}, std::nullopt,
       std::nullopt},
#endif
      {"leftover archive only", {"temurin21.zip", "temurin21.tar.gz"}, std::nullopt, std::nullopt},
      {"one folder with java", {"jdk/bin/java"}, std::nullopt, "jdk/bin/java"},
      {"java at the top", {"bin/java"}, std::nullopt, "bin/java"},
      {"both kinds", {"jdk/bin/java", "jdk/bin/javaw.exe"}, "jdk/bin/javaw.exe", "jdk/bin/java"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fakes::TempDir game;
    auto runtime = runtime_dir(game.path());
    for (const auto& f : c.files) {
      // "." makes only the empty runtime folder.
      if (f == ".") fs::create_directories(runtime);
      else if (f.ends_with('/')) fs::create_directories(runtime / f);
      else if (f.starts_with('-')) write(runtime / f.substr(1));
      else if (auto at = f.find('@'); at != std::string::npos) {
        // create_symlink makes no parent folders; the link target is relative and resolves from
        // the link's own folder.
        fs::create_directories((runtime / f.substr(0, at)).parent_path());
        fs::create_symlink(f.substr(at + 1), runtime / f.substr(0, at));
      } else write_program(runtime / f);
    }
    // One tree answers for both targets, so a layout may hold a program for one and nothing for
    // the other.
    for (const auto& [target, expected] : {std::pair{&windows, c.windows}, std::pair{&linux_x64, c.linux}}) {
      SCOPED_TRACE(target->os_name);
      auto java = find_java(game.path(), *target);
      ASSERT_EQ(java.has_value(), expected.has_value());
      if (java) {
        EXPECT_EQ(*java, runtime / *expected);
      }
    }
  }
}

// The staging folder must stay invisible, and among subfolders the one listed first must win.
TEST(FindJava, TheFolderListedFirstWinsAndStagingIsNeverSeen) {
  for (const auto* target : kTargets) {
    SCOPED_TRACE(target->os_name);
    const std::string program(platform::java_program_name(*target));
    fakes::TempDir game;
    auto runtime = runtime_dir(game.path());
    // Two full-looking layouts in staging still give nullopt.
    write_program(runtime_staging_dir(game.path()) / "jdk" / "bin" / program);
    write_program(runtime_staging_dir(game.path()) / "bin" / program);
    EXPECT_EQ(find_java(game.path(), *target), std::nullopt) << "a runtime being unpacked is not found";
    write_program(runtime / "one" / "bin" / program);
    write_program(runtime / "two" / "bin" / program);
    // A top-level bin is written too; it loses to any subfolder that holds the program.
    write_program(runtime / "bin" / program);
    // The first listed folder that holds the program; "bin" itself holds no "bin/bin".
    auto first = std::find_if(fs::directory_iterator(runtime), fs::directory_iterator(), [&](const auto& entry) {
                   return fs::exists(entry.path() / "bin" / program);
                 })->path();
    EXPECT_EQ(find_java(game.path(), *target), first / "bin" / program);
  }
}

// One FakeGameInstall serves both targets, so a zero total proves that neither run sent any
// request.
TEST(EnsureJavaRuntime, PresentRuntimeSendsNothing) {
  fakes::FakeGameInstall fake;
  for (const auto* target : kTargets) {
    SCOPED_TRACE(target->os_name);
    fakes::TempDir game;
    auto program = runtime_dir(game.path()) / "jdk" / "bin" / platform::java_program_name(*target);
    write_program(program);
    fakes::RecordingApp app;
    auto java = ensure_java_runtime(game.path(), app, client(), *target);
    ASSERT_TRUE(java) << java.error();
    EXPECT_EQ(*java, program);
    // A program already present gives its path with no progress event.
    EXPECT_TRUE(app.events().empty());
  }
  EXPECT_EQ(fake.services.server().total_requests(), 0u);
}

// Downloads each target's runtime into an empty game folder that holds a leftover archive from an
// earlier attempt.
TEST(EnsureJavaRuntime, DownloadsTheTargetsRuntimeAndKeepsProgramsRunnable) {
  struct Case {
    const platform::GameTarget& target;
    std::vector<std::string> programs;  // 0755 after unpacking
    const char* leftover;               // an archive of an earlier failed attempt
  } cases[] = {
      {windows, {"bin/javaw.exe", "bin/java.exe"}, "temurin21.zip"},
#ifndef _WIN32  // the Linux runtime holds symbolic links, which the Windows build does not make
      {linux_x64, {"bin/java"}, "temurin21.tar.gz"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.os_name);
    fakes::FakeGameInstall fake;
    fakes::TempDir game;
    write(runtime_dir(game.path()) / c.leftover, "a leftover from a failed attempt");
    fakes::RecordingApp app;
    auto java = ensure_java_runtime(game.path(), app, client(), c.target);
    ASSERT_TRUE(java) << java.error();
    auto folder = runtime_dir(game.path()) / fakes::kRuntimeFolder;
    // The first program in the list is the one returned: javaw.exe for Windows.
    EXPECT_EQ(*java, folder / c.programs.front());
    EXPECT_EQ(progress(app), kDownloadSteps);
    EXPECT_FALSE(fs::exists(runtime_dir(game.path()) / c.leftover));
    EXPECT_FALSE(fs::exists(runtime_staging_dir(game.path())));
    // The release file shows the archive's content landed in the runtime folder itself and not in
    // staging.
    EXPECT_EQ(fakes::read_file((folder / "release").string()), "JAVA_VERSION=\"21.0.5\"\n");
#ifndef _WIN32
    for (const auto& p : c.programs) EXPECT_EQ(mode_of(folder / p), 0755u) << p;
#endif
    auto requests = fake.services.server().requests();
    ASSERT_EQ(requests.size(), 2u);  // the API, then its redirect
    EXPECT_EQ(requests[0].path, c.target.runtime_path);
    EXPECT_EQ(requests[1].path, fakes::runtime_archive_path(c.target));
    EXPECT_EQ(requests[0].header("User-Agent"), "t");
  }
}

#ifndef _WIN32  // links, fork, umask and file modes: Linux only
// What stands under a program's name but cannot be run is no runtime: the next launch installs
// it again, as for a missing one. Only what the archive holds is replaced: the old runtime's
// folder goes whole, a player's own entries in the runtime folder stay.
TEST(EnsureJavaRuntime, AProgramThatCannotRunIsInstalledAgain) {
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> make;  // given the program's path
  } cases[] = {
      {"a folder", [](const fs::path& p) { fs::create_directories(p); }},
      {"a file without execute rights", [](const fs::path& p) { write(p, "#!/bin/sh\n"); }},
      {"a link to nothing", [](const fs::path& p) {
         fs::create_directories(p.parent_path());
         fs::create_symlink("gone", p);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fakes::FakeGameInstall fake;
    fakes::TempDir game;
    // Whatever stands at the program's path is made inside the folder the archive unpacks to,
    // beside a stale file of that same folder.
    c.make(runtime_dir(game.path()) / fakes::kRuntimeFolder / "bin" / "java");
    write(runtime_dir(game.path()) / fakes::kRuntimeFolder / "stale.txt", "of the old runtime");
    // A player's file and folder next to it in the runtime folder must survive the reinstall.
    write(runtime_dir(game.path()) / "notes.txt", "a player's file");
    write(runtime_dir(game.path()) / "jdk-17" / "bin" / "keep", "a player's folder");
    // Precondition: none of the three cases counts as a program.
    ASSERT_EQ(find_java(game.path(), linux_x64), std::nullopt);
    fakes::RecordingApp app;
    auto java = ensure_java_runtime(game.path(), app, client(), linux_x64);
    ASSERT_TRUE(java) << java.error();
    EXPECT_EQ(progress(app), kDownloadSteps);
    EXPECT_EQ(*java, runtime_dir(game.path()) / fakes::kRuntimeFolder / "bin" / "java");
    // symlink_status examines the entry itself, so the dangling link must have been replaced by a
    // regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(*java)));
    EXPECT_EQ(mode_of(*java), 0755u);
    EXPECT_EQ(fakes::read_file(java->string()), "#!/bin/sh\necho java\n");
    EXPECT_EQ(fakes::read_file((runtime_dir(game.path()) / "notes.txt").string()), "a player's file");
    EXPECT_EQ(fakes::read_file((runtime_dir(game.path()) / "jdk-17" / "bin" / "keep").string()), "a player's folder");
    // The old folder was replaced whole, so a file the archive does not hold is gone.
    EXPECT_FALSE(fs::exists(runtime_dir(game.path()) / fakes::kRuntimeFolder / "stale.txt"));
    EXPECT_FALSE(fs::exists(runtime_dir(game.path()) / linux_x64.runtime_archive_name));
  }
}
#endif

// One launcher's Play in a process of its own, against the parent's fake services; answers 10 +
// the number of unpackings it reported, or 1 for a failure.
int ensure_runtime(const std::vector<std::string>& args) {
  // args[0] is the parent's services base; the override points this process's endpoints there.
  fakes::EndpointsOverride endpoints;
  fakes::point_game_endpoints(endpoints, args.at(0));
  const fs::path game = path_from_utf8(args.at(1));
  // The host's own target, matching the archive the parent prepared.
  const auto& target = platform::game_target();
  fakes::RecordingApp app;
  auto java = ensure_java_runtime(game, app, client(), target);
  // A wrong path counts as a failure too, so the parent's code check covers both success and the
  // installed location.
  if (!java || *java != runtime_dir(game) / fakes::kRuntimeFolder / "bin" / platform::java_program_name(target))
    return 1;
  int unpacked = 0;
  // Each unpacking step adds 1, and a process that took the other's runtime adds 0, so a success
  // answers 10 or 11.
  for (const auto& e : progress(app)) unpacked += e == kDownloadSteps[1];
  return 10 + unpacked;
}
// Registers ensure_runtime under "ensure-runtime", the name run_at_once starts child processes by.
const fakes::ProcessBodyName runtime_installer("ensure-runtime", ensure_runtime);

// Two launchers pressing Play on one empty game folder: one installs, the other waits and takes
// what the first installed. Neither unpacks into the other's staging folder or removes it.
TEST(EnsureJavaRuntime, TwoProcessesAtOnceInstallOneCompleteRuntime) {
  const auto& target = platform::game_target();
  const std::string program(platform::java_program_name(target));
  // True only when the host's target is the very object windows refers to; that host gets a zip,
  // the other a tar.gz.
  const bool zip = &target == &windows;
  // Many files, so that an unpack takes long enough for the other process to meet it.
  TarGzBuilder tar;
  ZipBuilder archive;
  std::map<std::string, std::string> expected;
  const std::string top = std::string(fakes::kRuntimeFolder) + "/";
  // Each entry goes into the builder that matches the host and into expected, the exact tree the
  // runtime folder must end with.
  auto add = [&](const std::string& name, const std::string& content, std::uint32_t mode) {
    if (zip) archive.add(name, content);
    else tar.add(name, content, mode);
    expected[name] = content;
  };
  add(top + "bin/" + program, "#!/bin/sh\necho java\n", 0755);
  // 3000 files spread over 30 lib folders, each 64 to 263 bytes long (64 + i % 200).
  for (int i = 0; i < 3000; ++i) {
    std::string name = top + "lib/part" + std::to_string(i % 30) + "/file" + std::to_string(i);
    add(name, fakes::generated_bytes(name, 64 + i % 200), 0644);
  }
  // Built once and served unchanged in every round.
  const std::string bytes = zip ? archive.bytes() : tar.bytes();
  // Four rounds give the two processes several chances to meet at different points of an unpack.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fakes::FakeGameInstall fake;
    fake.services.replace(fakes::runtime_archive_path(target), Reply::bytes(bytes));
    fakes::TempDir game;
    // Both processes start at once against this round's server and the same empty game folder.
    auto codes = fakes::run_at_once("ensure-runtime", 2, {fake.services.base(), path_to_utf8(game.path())});
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_TRUE(codes[0] >= 10 && codes[1] >= 10) << codes[0] << " " << codes[1];
    // 10 + 11 - 20 = 1: exactly one process reported an unpack.
    EXPECT_EQ(codes[0] + codes[1] - 20, 1) << "unpacked once";
    // Each process fetches the archive at most once; the one that waits may fetch none.
    EXPECT_LE(fake.services.server().count(fakes::runtime_archive_path(target)), 2u);
    // tree(runtime_dir) leaves out the lock file, which sits one level up, so the map must equal
    // expected entry for entry.
    std::map<std::string, std::string> files = tree(runtime_dir(game.path()));
    EXPECT_EQ(files.size(), expected.size());
    EXPECT_TRUE(files == expected) << "the runtime left behind is the archive, whole";
    EXPECT_FALSE(fs::exists(runtime_staging_dir(game.path())));
    EXPECT_EQ(find_java(game.path(), target), runtime_dir(game.path()) / top / "bin" / program);
  }
}

#ifndef _WIN32  // links, fork, umask and file modes: Linux only
// After an install from the default Linux archive, the runtime folder holds exactly its entries,
// one of them a link kept as a link.
TEST(EnsureJavaRuntime, ALinuxRuntimeKeepsItsLinksModesAndNothingElse) {
  fakes::FakeGameInstall fake;
  fakes::TempDir game;
  fakes::RecordingApp app;
  auto java = ensure_java_runtime(game.path(), app, client(), linux_x64);
  ASSERT_TRUE(java) << java.error();
  auto folder = runtime_dir(game.path()) / fakes::kRuntimeFolder;
  EXPECT_EQ(tree(runtime_dir(game.path())),
            (std::map<std::string, std::string>{
                {std::string(fakes::kRuntimeFolder) + "/bin/java", "#!/bin/sh\necho java\n"},
                {std::string(fakes::kRuntimeFolder) + "/lib/modules", fakes::generated_bytes("modules", 4096)},
                {std::string(fakes::kRuntimeFolder) + "/legal/java.base/LICENSE", "GPLv2 with the Classpath Exception\n"},
                {std::string(fakes::kRuntimeFolder) + "/legal/java.desktop/LICENSE", "-> ../java.base/LICENSE"},
                {std::string(fakes::kRuntimeFolder) + "/release", "JAVA_VERSION=\"21.0.5\"\n"},
            }));
  // Reading through the kept link gives the linked license's text, so the link resolves inside the
  // runtime.
  EXPECT_EQ(fakes::read_file((folder / "legal" / "java.desktop" / "LICENSE").string()),
            "GPLv2 with the Classpath Exception\n");
}
#endif

#ifndef _WIN32  // links, fork, umask and file modes: Linux only
TEST(EnsureJavaRuntime, UnpackedModesAreExactWhateverTheUmask) {
  fakes::FakeGameInstall fake;
  fakes::TempDir game;
  fakes::RecordingApp app;
  // A umask that would take every x bit (and the group's and others' reading) away.
  const mode_t previous = ::umask(0177);
  // The umask is restored before ASSERT_TRUE, because a failing ASSERT returns at once and would
  // leave the process with this umask.
  auto java = ensure_java_runtime(game.path(), app, client(), linux_x64);
  ::umask(previous);
  ASSERT_TRUE(java) << java.error();
  auto folder = runtime_dir(game.path()) / fakes::kRuntimeFolder;
  // Under umask 0177 a file created 0755 would end up 0600 (0755 & ~0177); getting 0755 shows the
  // modes are not filtered by the umask.
  EXPECT_EQ(mode_of(folder / "bin" / "java"), 0755u);
  EXPECT_EQ(::access((folder / "bin" / "java").c_str(), X_OK), 0) << "bin/java is executable";
  EXPECT_EQ(mode_of(folder / "release"), 0644u);
  EXPECT_EQ(mode_of(folder / "bin"), 0755u);
  EXPECT_EQ(mode_of(folder / "legal" / "java.base"), 0755u);
}
#endif

// Entry names that leave the runtime folder, the same rows for every archive format: none of
// them is written.
template <class Builder>
Builder with_escaping_entries(Builder builder) {
  // Parent steps, an absolute path and two drive-letter forms; any builder with add(name, content)
  // works.
  for (const char* name : {"../../escaped.txt", "jdk/../../../climb.txt", "/abs.txt", "C:/drive.txt", "c:relative.txt"})
    builder.add(name, "escaped");
  return builder;
}

TEST(EnsureJavaRuntime, UnsafeZipEntriesAreNotWritten) {
  fakes::FakeGameInstall fake;
  fakes::TempDir root;
  auto game = root / "game";
  // The only good entry has "." and ".." steps that stay inside, so it belongs at
  // jdk/bin/javaw.exe.
  fake.services.replace(fakes::runtime_archive_path(windows),
                        Reply::bytes(with_escaping_entries(ZipBuilder())
                                         .add("jdk/./bin/../bin/javaw.exe", "ok", fakes::ZipMethod::Stored, 0100755)
                                         .bytes()));
  fakes::RecordingApp app;
  auto java = ensure_java_runtime(game, app, client(), windows);
  ASSERT_TRUE(java) << java.error();
  // Compared after lexically_normal, so it does not matter whether the returned path keeps the
  // entry's dot steps.
  EXPECT_EQ(java->lexically_normal(), (runtime_dir(game) / "jdk" / "bin" / "javaw.exe").lexically_normal());
  // Under the whole test root only the empty lock file and the program exist: no escaping entry
  // landed anywhere in it, and neither the archive nor a staging folder is left.
  EXPECT_EQ(tree(root.path()), (std::map<std::string, std::string>{{"game/runtime/.vexo.lock", ""},
                                                                   {"game/runtime/java-21/jdk/bin/javaw.exe", "ok"}}));
}

#ifndef _WIN32  // links, fork, umask and file modes: Linux only
TEST(EnsureJavaRuntime, TarGzLinksStayInsideAndNothingIsWrittenThroughOne) {
  fakes::FakeGameInstall fake;
  fakes::TempDir root;
  auto game = root / "game";
  fake.services.replace(fakes::runtime_archive_path(linux_x64),
                        Reply::bytes(with_escaping_entries(TarGzBuilder())
                                         .add("jdk/bin/java", "#!/bin/sh\n", 04755)  // setuid is dropped
                                         .add("jdk/lib/setgid.so", "g", 02750)
                                         .add_symlink("jdk/out", "../../outside")
                                         .add_symlink("jdk/abs", "/etc")
                                         .add_symlink("jdk/win", "..\\..\\outside")
                                         .add_symlink("jdk/self", ".")
                                         .add_symlink("jdk/self/up", "..")         // through a link
                                         .add("jdk/self/through.txt", "no")        // through a link
                                         .add_symlink("jdk/loop", "self/..")       // made as "."
                                         .add_symlink("jdk/lib/java", "../bin/java")
                                         .add_hardlink("jdk/lib/hard", "jdk/bin/java")
                                         .add_hardlink("jdk/lib/stolen", "../../etc/passwd")
                                         .add_hardlink("jdk/lib/via-link", "jdk/self/bin/java")
                                         .add_fifo("jdk/lib/pipe")
                                         .bytes()));
  fakes::RecordingApp app;
  auto java = ensure_java_runtime(game, app, client(), linux_x64);
  ASSERT_TRUE(java) << java.error();
  EXPECT_EQ(*java, runtime_dir(game) / "jdk" / "bin" / "java");
  // Kept: links whose targets stay inside (self, loop, lib/java) and the hard link to bin/java,
  // shown as a file with its bytes. Missing: links that leave or use backslashes, entries reached
  // through a link, and the hard link that leaves.
  EXPECT_EQ(tree(root.path()), (std::map<std::string, std::string>{
                                   {"game/runtime/.vexo.lock", ""},
                                   {"game/runtime/java-21/jdk/bin/java", "#!/bin/sh\n"},
                                   {"game/runtime/java-21/jdk/lib/setgid.so", "g"},
                                   {"game/runtime/java-21/jdk/self", "-> ."},
                                   {"game/runtime/java-21/jdk/loop", "-> ."},
                                   {"game/runtime/java-21/jdk/lib/java", "-> ../bin/java"},
                                   {"game/runtime/java-21/jdk/lib/hard", "#!/bin/sh\n"},
                               }));
  // The setuid bit is stripped: 04755 arrives as 0755.
  EXPECT_EQ(mode_of(runtime_dir(game) / "jdk" / "bin" / "java"), 0755u);
  // The setgid bit is stripped too: 02750 arrives as 0750.
  EXPECT_EQ(mode_of(runtime_dir(game) / "jdk" / "lib" / "setgid.so"), 0750u);
}
#endif

// Each case breaks one answer, from the API or from the archive it redirects to, and checks how
// the error text begins.
TEST(EnsureJavaRuntime, FailureTexts) {
  struct Case {
    const char* label;
    const platform::GameTarget& target;
    std::optional<Reply> api;      // what the API answers
    std::optional<Reply> archive;  // what the redirect target answers
    std::string prefix;            // empty: the reader's own text
  } cases[] = {
      {"status", windows, Reply::status_only(503), std::nullopt,
       "Java 21 HTTP: HTTP status server error (503 Service Unavailable) for url ("},
      {"final status after the redirect", windows, std::nullopt, Reply::status_only(404),
       "Java 21 HTTP: HTTP status client error (404 Not Found) for url ("},
      {"body cut", windows, std::nullopt, Reply{.status = 200, .body = std::string(50000, 'z'), .cut_mid_body = true},
       "error reading a body from connection for url ("},
      {"not a zip", windows, std::nullopt, Reply::bytes("not a zip at all"), ""},
      {"no program inside", windows, std::nullopt, Reply::bytes(ZipBuilder().add("jdk/release", "x").bytes()),
       "javaw.exe не найден после установки Java 21"},
      {"unreadable entry", windows, std::nullopt,
       Reply::bytes(ZipBuilder().add_encrypted("jdk/bin/javaw.exe", "x").bytes()), ""},
      // A redirect that cannot be followed is a request that got no answer.
      {"redirect to a file", windows, Reply{.status = 302, .body = "", .headers = {{"Location", "file:///etc/hostname"}}},
       std::nullopt, "Ошибка загрузки Java 21: error sending request for url ("},
      {"redirect to a dead host", linux_x64,
       Reply{.status = 302, .body = "", .headers = {{"Location", "http://127.0.0.1:1/jre.tar.gz"}}}, std::nullopt,
       "Ошибка загрузки Java 21: error sending request for url ("},
      {"linux status", linux_x64, Reply::status_only(503), std::nullopt,
       "Java 21 HTTP: HTTP status server error (503 Service Unavailable) for url ("},
      {"not a tar.gz", linux_x64, std::nullopt, Reply::bytes("not a tar.gz at all"), ""},
      {"a zip is no tar.gz", linux_x64, std::nullopt,
       Reply::bytes(ZipBuilder().add("jdk/bin/java", "x", fakes::ZipMethod::Stored, 0100755).bytes()), ""},
      {"cut tar.gz", linux_x64, std::nullopt,
       Reply::bytes(TarGzBuilder().add("jdk/bin/java", fakes::generated_bytes("j", 40000)).bytes().substr(0, 20000)),
       ""},
      {"no java inside", linux_x64, std::nullopt,
       Reply::bytes(TarGzBuilder().add("jdk/bin/javaw.exe", "x", 0755).bytes()),
       "java не найден после установки Java 21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fakes::FakeGameInstall fake;
    // runtime_path is the API request; runtime_archive_path is where it redirects.
    if (c.api) fake.services.replace(std::string(c.target.runtime_path), *c.api);
    if (c.archive) fake.services.replace(fakes::runtime_archive_path(c.target), *c.archive);
    fakes::TempDir game;
    fakes::RecordingApp app;
    auto java = ensure_java_runtime(game.path(), app, client(), c.target);
    ASSERT_FALSE(java);
    EXPECT_FALSE(java.error().empty());
    // starts_with("") always holds, so the cases with an empty prefix rely on the next check.
    EXPECT_TRUE(java.error().starts_with(c.prefix)) << java.error();
    // For those cases the text must not be an HTTP error: unpack failures keep the reader's own
    // message.
    EXPECT_FALSE(java.error().starts_with("Java 21 HTTP") && c.prefix.empty()) << java.error();
    // After any failure, nothing counts as installed.
    EXPECT_EQ(find_java(game.path(), c.target), std::nullopt);
  }
}

// An unpack cut short, by a failing later entry or by a crash, leaves no runtime that counts as
// installed: the next launch downloads it again and what was left is removed.
TEST(EnsureJavaRuntime, AnInterruptedUnpackIsDownloadedAgain) {
  // The first attempt fails partway through, then a leftover staging folder and archive are added
  // before a working retry.
  struct Case {
    const platform::GameTarget& target;
    std::string broken;  // the program comes first, a later entry fails
    std::string error;   // empty: the reader's own text
  } cases[] = {
      {windows,
       ZipBuilder()
           .add("jdk/bin/javaw.exe", "MZ", fakes::ZipMethod::Deflate, 0100755)
           .add("jdk/lib/modules", "m")
           .add_encrypted("jdk/lib/later", "cannot be read")
           .bytes(),
       ""},
#ifndef _WIN32  // the good Linux runtime holds symbolic links
      {linux_x64,
       TarGzBuilder().add("jdk/bin/java", "#!/bin/sh\n", 0755).add("jdk/lib", "a file").add("jdk/lib/modules", "m").bytes(),
       "Not a directory (os error 20)"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.os_name);
    fakes::FakeGameInstall fake;
    // Only the archive is broken; the API still redirects to it.
    fake.services.replace(fakes::runtime_archive_path(c.target), Reply::bytes(c.broken));
    fakes::TempDir game;
    fakes::RecordingApp app;
    auto first = ensure_java_runtime(game.path(), app, client(), c.target);
    ASSERT_FALSE(first);
    // The zip reader's text is not fixed; the tar case fails when "lib/modules" needs "lib",
    // already unpacked as a file.
    if (!c.error.empty()) {
      EXPECT_EQ(first.error(), c.error);
    }
    EXPECT_EQ(find_java(game.path(), c.target), std::nullopt) << "the program unpacked before the failure";

    // A crash can leave the staging folder with a complete-looking runtime, and the archive.
    write_program(runtime_staging_dir(game.path()) / "stale" / "bin" / platform::java_program_name(c.target));
    write(runtime_dir(game.path()) / c.target.runtime_archive_name, "the archive of the crashed attempt");
    // Neither the program in staging nor the leftover archive makes the runtime count as
    // installed.
    EXPECT_EQ(find_java(game.path(), c.target), std::nullopt);

    // The working archive is served again for the retry.
    fake.services.replace(fakes::runtime_archive_path(c.target), Reply::bytes(fakes::runtime_archive(c.target)));
    fakes::RecordingApp next;
    auto second = ensure_java_runtime(game.path(), next, client(), c.target);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(progress(next), kDownloadSteps);
    EXPECT_EQ(*second, runtime_dir(game.path()) / fakes::kRuntimeFolder / "bin" / platform::java_program_name(c.target));
    // Two API requests, one per attempt.
    EXPECT_EQ(fake.services.server().count(std::string(c.target.runtime_path)), 2u);
    EXPECT_FALSE(fs::exists(runtime_staging_dir(game.path())));
    EXPECT_FALSE(fs::exists(runtime_dir(game.path()) / c.target.runtime_archive_name));
    std::vector<std::string> top;
    for (const auto& e : fs::directory_iterator(runtime_dir(game.path()))) top.push_back(e.path().filename().string());
    // The runtime folder holds only the new runtime: the failed unpack, the staging folder and the
    // archive are all gone.
    EXPECT_EQ(top, std::vector<std::string>{fakes::kRuntimeFolder}) << "nothing of the failed attempts stays";
  }
}

TEST(EnsureJavaRuntime, UnreachableServiceAndUncreatableFolder) {
  fakes::EndpointsOverride endpoints;
  std::string dead;
  {
    fakes::FakeHttpServer gone;
    dead = gone.base();
  }
  endpoints.edit([&](core::Endpoints& t) { t.adoptium = dead; });
  fakes::TempDir game;
  fakes::RecordingApp app;
  auto java = ensure_java_runtime(game.path(), app, client(), linux_x64);
  ASSERT_FALSE(java);
  // The URL in the error is the API path beginning /v3/ under the dead base.
  EXPECT_TRUE(java.error().starts_with("Ошибка загрузки Java 21: error sending request for url (" + dead + "/v3/"))
      << java.error();
  // Only the download step is reported; unpacking never starts.
  EXPECT_EQ(progress(app), std::vector<json>{kDownloadSteps[0]});

  // The archive cannot be written: a folder holds its name.
  fakes::FakeGameInstall fake;
  for (const auto* target : kTargets) {
    fakes::TempDir third;
    // A folder occupies the archive's path, so saving the download fails for each target.
    fs::create_directories(runtime_dir(third.path()) / target->runtime_archive_name);
    auto unwritable = ensure_java_runtime(third.path(), app, client(), *target);
    ASSERT_FALSE(unwritable);
    // fakes::system_text builds the expected text for this host.
    EXPECT_EQ(unwritable.error(), fakes::system_text("Is a directory (os error 21)", 5));
  }

  fakes::TempDir other;
  // A file named runtime blocks creating the runtime folder.
  write(other / "runtime", "a file where the folder should be");
  auto blocked = ensure_java_runtime(other.path(), app, client(), windows);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), fakes::system_text("Not a directory (os error 20)", 267));
}

// The runtime is a program nobody verifies: no hop of its download may be plain HTTP. The
// IPv4-mapped form of loopback is no secure address, yet it reaches the fake, so a redirect that
// was wrongly followed would show up there.
TEST(EnsureJavaRuntime, APlainHttpRedirectIsRefusedAndNothingIsFetchedThere) {
  fakes::FakeGameInstall fake;
  const auto& server = fake.services.server();
  const std::string plain =
      "http://[::ffff:127.0.0.1]:" + std::to_string(server.port()) + fakes::runtime_archive_path(windows);
  // The API answers with a 302 to that plain address.
  fake.services.replace(std::string(windows.runtime_path),
                        Reply{.status = 302, .body = "", .headers = {{"Location", plain}}});
  fakes::TempDir game;
  fakes::RecordingApp app;
  auto java = ensure_java_runtime(game.path(), app, client(), windows);
  ASSERT_FALSE(java);
  EXPECT_TRUE(java.error().starts_with("Ошибка загрузки Java 21: error sending request for url (")) << java.error();
  // The error names the URL and ends with the refusal text.
  EXPECT_TRUE(java.error().ends_with("): refused a redirect to a non-secure address")) << java.error();
  // The archive path was never requested, so the redirect was not followed.
  EXPECT_EQ(server.count(fakes::runtime_archive_path(windows)), 0u);
}

}  // namespace
}  // namespace vexo::launch
