/*
 * Tests the Archive reader on zip and tar.gz data built in memory or written to files: opening
 * from bytes, paths and descriptors, listing entries with their kinds, modes and links, reading by
 * index or exact name in any order, streaming to a sink, and extracting to files. A replaced
 * global operator new records the largest allocation while a flag is set, to show that an entry's
 * claimed size reserves nothing. Two path helpers are checked against tables of entry names,
 * including names that escape the target folder.
 */
#include "util/archive.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>

#include <archive.h>
#include <archive_entry.h>

#include "fakes/error_text.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/game_content.hpp"
#include "fakes/tar_builder.hpp"
#include "fakes/zip_builder.hpp"
#include "os/file_io.hpp"
#include "util/names.hpp"

using namespace vexo;
using fakes::ZipBuilder;
using fakes::ZipMethod;

namespace {

// 2000 short, repetitive lines of 30 bytes plus the line number's digits, 66,890 bytes in all, so
// that each compression method has real work to do.
std::string sample_text() {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of a compressible entry\n";
  return text;
}

#ifndef _WIN32  // file modes: Linux only
// Keeps the permission bits plus setuid, setgid and sticky (07777) and drops the file type; stat's
// result is unchecked, so a missing file reads as 0 from the zeroed struct.
mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}
#endif

}  // namespace

TEST(Archive, DecodesEveryCompressionMethod) {
  const std::pair<ZipMethod, const char*> methods[] = {
#ifdef _WIN32
      // The Windows libarchive is built with zlib alone so far.
      {ZipMethod::Stored, "stored"}, {ZipMethod::Deflate, "deflate"},
#else
      {ZipMethod::Stored, "stored"}, {ZipMethod::Deflate, "deflate"}, {ZipMethod::Bzip2, "bzip2"},
      {ZipMethod::Lzma, "lzma"},     {ZipMethod::Xz, "xz"},           {ZipMethod::Zstd, "zstd"},
#endif
  };
  const std::string text = sample_text();
  // Each method gets its own round trip, labelled by SCOPED_TRACE so a failure names the method.
  for (const auto& [method, label] : methods) {
    SCOPED_TRACE(label);
    // The large entry is second, so reading entry 1 and then entry 0 also exercises going back to
    // an earlier entry.
    auto zip = Archive::open_bytes(ZipBuilder().add("a.txt", "first", method).add("b/c.txt", text, method).bytes());
    ASSERT_TRUE(zip) << zip.error();
    ASSERT_EQ(zip->size(), 2u);
    EXPECT_EQ(zip->entry(1).name, "b/c.txt");
    EXPECT_EQ(zip->entry(1).size, text.size());
    auto content = zip->read(1);
    ASSERT_TRUE(content) << content.error();
    EXPECT_EQ(*content, text);
    // value_or turns a failed read into a visible "?" mismatch instead of an unchecked access.
    EXPECT_EQ(zip->read(0).value_or("?"), "first");
  }
}

TEST(Archive, EntriesByIndexAndExactNameInAnyOrder) {
  auto zip = Archive::open_bytes(ZipBuilder()
                                        .add_folder("dir/")
                                        .add("dir\\win.dll", "backslash")
                                        .add("dir/Name.txt", "upper")
                                        .add("dir/name.txt", "lower")
                                        .add("dir/name.txt", "second of that name")
                                        .add("modèle/ünïcode.json", "utf8")
                                        .bytes());
  ASSERT_TRUE(zip) << zip.error();
  ASSERT_EQ(zip->size(), 6u);
  EXPECT_EQ(zip->entry(0).kind, ArchiveEntryKind::Directory);
  EXPECT_EQ(zip->entry(2).kind, ArchiveEntryKind::File);
  EXPECT_EQ(zip->entry(1).name, "dir/win.dll");  // libarchive reads a backslash as a separator
  EXPECT_EQ(zip->entry(5).name, "modèle/ünïcode.json");
  EXPECT_EQ(zip->find("dir/name.txt"), 3u);  // the first of two, case kept
  // Lookup by name is exact and case-sensitive, so the upper-case spelling finds nothing.
  EXPECT_EQ(zip->find("DIR/NAME.TXT"), std::nullopt);
  // Backwards, forwards and repeated reads all give the right content.
  EXPECT_EQ(zip->read(5).value_or("?"), "utf8");
  EXPECT_EQ(zip->read(1).value_or("?"), "backslash");
  EXPECT_EQ(zip->read(std::string_view("dir/Name.txt")).value_or("?"), "upper");
  EXPECT_EQ(zip->read(4).value_or("?"), "second of that name");
  EXPECT_EQ(zip->read(4).value_or("?"), "second of that name");
  EXPECT_EQ(zip->read(std::string_view("modèle/ünïcode.json")).value_or("?"), "utf8");
  // An unknown name fails, and index 6, one past the last entry, fails too.
  EXPECT_FALSE(zip->read(std::string_view("missing")));
  EXPECT_FALSE(zip->read(6));
}

TEST(Archive, EncryptedEntryFailsAloneAndTheOthersStayReadable) {
  auto zip = Archive::open_bytes(
      ZipBuilder().add("before.dll", "b").add_encrypted("secret.dll", "s").add("after.dll", "a").bytes());
  ASSERT_TRUE(zip) << zip.error();
  // The encrypted flag is known from the listing alone, before any read.
  EXPECT_TRUE(zip->entry(1).encrypted);
  auto secret = zip->read(1);
  ASSERT_FALSE(secret);
  EXPECT_FALSE(secret.error().empty());
  // After the failed read, entries both after and before it still read correctly.
  EXPECT_EQ(zip->read(2).value_or("?"), "a");
  EXPECT_EQ(zip->read(0).value_or("?"), "b");
}

TEST(Archive, ReadsArchivesWrittenWithDataDescriptors) {
  // libarchive's own writer streams its entries, with sizes after the data.
  std::string bytes;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  // The write callback appends each block to `bytes`, so the whole zip ends up in memory.
  archive_write_open(
      a, &bytes, nullptr,
      [](archive*, void* user, const void* data, size_t size) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
        // Reporting the full size as written tells libarchive that no bytes are still pending.
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  const std::string text = sample_text();
  archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, "bin/java");
  archive_entry_set_filetype(e, AE_IFREG);
  // Permission bits written here must come back through the reader's permissions field.
  archive_entry_set_perm(e, 0755);
  archive_write_header(a, e);
  archive_write_data(a, text.data(), text.size());
  archive_entry_free(e);
  archive_write_close(a);
  archive_write_free(a);

  auto zip = Archive::open_bytes(bytes);
  ASSERT_TRUE(zip) << zip.error();
  ASSERT_EQ(zip->size(), 1u);
  EXPECT_EQ(zip->entry(0).permissions, 0755u);
  EXPECT_EQ(zip->read(0).value_or("?"), text);
}

namespace {

// The entry's recorded uncompressed size, in its local header and in the central directory.
void claim_size(std::string& zip, std::uint32_t size) {
  // Stores `size` as four little-endian bytes at `at`; for 1 << 30 those bytes are 00 00 00 40.
  auto put = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
  };
  // Offset 22 of each local file header and offset 24 of each central directory header hold the
  // uncompressed size in the ZIP format; each search resumes 4 bytes past the previous signature.
  for (std::size_t at = zip.find("PK\x03\x04"); at != std::string::npos; at = zip.find("PK\x03\x04", at + 4)) put(at + 22);
  for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) put(at + 24);
}

// The largest single allocation while `watching` is set, through this program's own operator new.
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest_allocation{0};

}  // namespace

// The replacement pair below frees with free() what its own new took from malloc(), which the
// compiler cannot see when it inlines a delete into a test.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (watching.load(std::memory_order_relaxed)) {
    std::size_t seen = largest_allocation.load();
    // compare_exchange_weak reloads `seen` when it fails, so the loop ends once the stored value
    // is at least `size` or the store succeeds, even with threads racing.
    while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
    }
  }
  // A zero-byte request asks malloc for one byte, so new still returns a distinct non-null
  // pointer.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both delete forms are replaced so that everything taken by the malloc above goes back through
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST(Archive, AnEntryClaimingAGibibyteReservesNothingAndFailsOnItsClaim) {
  // 543 real bytes, claimed as 1 << 30 = 1,073,741,824; both numbers reappear in the reader's
  // error below.
  const std::string content = fakes::generated_bytes("class", 543);
  std::string zip_bytes = ZipBuilder().add("a/Big.class", content, ZipMethod::Deflate).bytes();
  claim_size(zip_bytes, 1u << 30);
  auto zip = Archive::open_bytes(zip_bytes);
  ASSERT_TRUE(zip) << zip.error();
  EXPECT_EQ(zip->entry(0).size, 1u << 30) << "the claim is what the archive records";
  // Reset just before the read, so only the read's own allocations are measured.
  largest_allocation = 0;
  watching = true;
  auto read = zip->read(0);
  watching = false;
  // The reader finds the claim false once it has decoded what there is.
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "ZIP uncompressed data is wrong size (read 543, expected 1073741824)\n");
  // Under 1 MiB, far below the claimed gibibyte.
  EXPECT_LT(largest_allocation.load(), 1u << 20) << "nothing is reserved from the claimed size";
  // Unpacked, it leaves nothing behind.
  fakes::TempDir dir;
  EXPECT_FALSE(zip->extract(0, dir / "Big.class", 0644));
  // The failed extract leaves no target and no temporary file in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

TEST(Archive, AnEntryStreamsInPiecesAndASinkFailureEndsTheRead) {
  // Three copies, 200,670 bytes, which the check below expects to arrive in more than one piece.
  const std::string text = sample_text() + sample_text() + sample_text();  // more than one block
  auto tar = Archive::open_bytes(fakes::TarGzBuilder().add("big.txt", text).add("after.txt", "after").bytes(),
                                 ArchiveFormat::TarGz);
  ASSERT_TRUE(tar) << tar.error();
  std::string gathered;
  std::size_t pieces = 0, largest = 0;
  // The sink returns an empty Status to go on; each piece is appended in order.
  ASSERT_TRUE(tar->read_to(0, [&](std::string_view piece) -> Status {
    gathered.append(piece);
    ++pieces;
    largest = std::max(largest, piece.size());
    return {};
  }));
  EXPECT_EQ(gathered, text);
  EXPECT_GT(pieces, 1u);
  EXPECT_LT(largest, text.size());

  // The sink's own error text is what the read returns, unchanged.
  auto stopped = tar->read_to(0, [](std::string_view) -> Status { return fail("No space left on device (os error 28)"); });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "No space left on device (os error 28)");
  // After the stopped read, a later entry still reads correctly.
  EXPECT_EQ(tar->read(1).value_or("?"), "after") << "the archive stays readable";

  // Streamed to a file: a failing write leaves nothing behind.
  fakes::TempDir dir;
  ASSERT_TRUE(tar->extract(0, dir / "big.txt", 0640));
  EXPECT_EQ(fakes::read_file((dir / "big.txt").string()), text);
#ifndef _WIN32
  EXPECT_EQ(mode_of(dir / "big.txt"), 0640u);
#endif
  // Only the extracted file is in the folder; no temporary stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Archive, OpenFailures) {
  fakes::TempDir dir;
  auto missing = Archive::open_file(dir / "missing.zip");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), fakes::system_text("No such file or directory (os error 2)", 2));

  std::filesystem::path junk = dir / "junk.zip";
  {
    std::ofstream(junk) << "this is not an archive";
  }
  auto bad = Archive::open_file(junk);
  ASSERT_FALSE(bad);
  EXPECT_FALSE(bad.error().empty());
  // Empty bytes are not an archive either.
  EXPECT_FALSE(Archive::open_bytes(""));

  std::filesystem::path good = dir / "good.zip";
  ASSERT_TRUE(ZipBuilder().add("x", "y").write_to(good.string()));
  auto zip = Archive::open_file(good);
  ASSERT_TRUE(zip) << zip.error();
  EXPECT_EQ(zip->read(0).value_or("?"), "y");
}

// What is read is the file of the descriptor, whatever its name leads to afterwards, and each
// pass (going back to an earlier entry) starts again at its first byte.
TEST(Archive, AnArchiveOpenedFromADescriptorReadsThatFile) {
  fakes::TempDir dir;
  const auto path = dir / "pack.bin";
  struct Case {
    ArchiveFormat format;
    std::string checked, other;
  } cases[] = {
      {ArchiveFormat::Zip, ZipBuilder().add("a", "checked a").add("b", "checked b").bytes(),
       ZipBuilder().add("a", "other a").add("b", "other b").bytes()},
      {ArchiveFormat::TarGz, fakes::TarGzBuilder().add("a", "checked a").add("b", "checked b").bytes(),
       fakes::TarGzBuilder().add("a", "other a").add("b", "other b").bytes()},
  };
  for (const auto& c : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.checked;
    // The descriptor is opened before the rename, so it keeps referring to the checked file.
    const int fd = os::open_for_reading(path);
    ASSERT_GE(fd, 0);
#ifndef _WIN32  // Windows renames nothing over an open file
    std::ofstream(dir / "other.bin", std::ios::binary) << c.other;
    std::filesystem::rename(dir / "other.bin", path);  // the name now leads elsewhere
#endif
    auto archive = Archive::open_descriptor(fd, c.format);
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(archive->read(1).value_or("?"), "checked b");
    // Going back from entry 1 to entry 0 forces a new pass, which must start again at the
    // descriptor file's first byte and not at the name's current file.
    EXPECT_EQ(archive->read(0).value_or("?"), "checked a");
    EXPECT_EQ(archive->read(1).value_or("?"), "checked b");
  }
}

TEST(Archive, DamagedContentIsTheReadersError) {
  std::string bytes = ZipBuilder().add("a.txt", sample_text(), ZipMethod::Stored).bytes();
  bytes[40] ^= 0x55;  // inside the stored content: the CRC no longer matches
  // Opening only reads the headers, so the damage shows up only when the content is read.
  auto zip = Archive::open_bytes(bytes);
  ASSERT_TRUE(zip) << zip.error();
  EXPECT_FALSE(zip->read(0));
}

#ifndef _WIN32  // file modes: Linux only
TEST(Archive, ExtractedFilesKeepUnixPermissionBits) {
  fakes::TempDir dir;
  auto zip = Archive::open_bytes(ZipBuilder()
                                        .add("bin/java", "#!/bin/sh\n", ZipMethod::Deflate, 0100755)
                                        .add("lib/readonly", "r", ZipMethod::Stored, 0100444)
                                        .add("bin/suid", "s", ZipMethod::Stored, 0104755)
                                        .add("dos.txt", "d", ZipMethod::Stored)
                                        .bytes());
  ASSERT_TRUE(zip) << zip.error();
  EXPECT_EQ(zip->entry(0).permissions, 0755u);
  EXPECT_EQ(zip->entry(2).permissions, 0755u);  // setuid is not carried
  // Each entry is extracted with the mode its own listing reports, then compared with what read
  // returns.
  for (std::size_t i = 0; i < zip->size(); ++i) {
    auto content = zip->read(i);
    ASSERT_TRUE(content) << content.error();
    auto target = dir / ("f" + std::to_string(i));
    ASSERT_TRUE(zip->extract(i, target, zip->entry(i).permissions));
    EXPECT_EQ(fakes::read_file(target.string()), *content);
  }
  EXPECT_EQ(mode_of(dir / "f0"), 0755u);
  EXPECT_EQ(mode_of(dir / "f1"), 0444u);
  EXPECT_EQ(mode_of(dir / "f2"), 0755u);
  EXPECT_EQ(mode_of(dir / "f3") & 0600u, 0600u);  // no Unix bits: an ordinary readable file

  // A read-only file from an earlier unpacking is replaced, and no temporary file stays.
  ASSERT_TRUE(zip->extract(3, dir / "f1", 0444));
  EXPECT_EQ(fakes::read_file((dir / "f1").string()), "d");
  // f0 to f3 are still the only files; replacing the read-only f1 left no temporary.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);
}
#endif

TEST(Archive, WriteFailureIsTheSystemsText) {
  fakes::TempDir dir;
  auto zip = Archive::open_bytes(ZipBuilder().add("x", "y").bytes());
  ASSERT_TRUE(zip) << zip.error();
  // The missing parent folders are not created, so the failure carries the system's file-not-found
  // text.
  auto result = zip->extract(0, dir / "no" / "such" / "folder", 0644);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), fakes::system_text("No such file or directory (os error 2)", 3));
}

TEST(RelativePathIsSafe, ArchiveEntryNames) {
  const std::pair<const char*, bool> cases[] = {
      {"jdk/bin/javaw.exe", false}, {"bin/", false},       {"a/../b", false},       {"./a", false},
      {"../evil", true},            {"a/../../evil", true}, {"..\\evil", true},      {"a\\..\\..\\evil", true},
      {"/etc/passwd", true},        {"\\windows", true},    {"C:/Windows/x", true},  {"c:evil", true},
      {"..", true},                 {"a..b/c", false},      {"1:/not-a-drive", false}, {"", false},
  };
  // relative_path_is_safe is true for names that stay inside the folder, so `escapes` is its
  // negation: "a/../b" stays inside, "c:evil" names a drive, while "1:/not-a-drive" does not start
  // with a letter and the empty name stays inside.
  for (const auto& [name, escapes] : cases) EXPECT_EQ(!relative_path_is_safe(name), escapes) << name;
}

TEST(Archive, TarGzEntriesKeepTheirKindsModesAndLinks) {
  auto tar = Archive::open_bytes(fakes::TarGzBuilder()
                                     .add_folder("jdk/")
                                     .add("jdk/bin/java", "#!/bin/sh\n", 0755)
                                     .add("jdk/bin/suid", "s", 04755)
                                     .add("jdk/legal/base/LICENSE", "text")
                                     .add_symlink("jdk/legal/desktop/LICENSE", "../base/LICENSE")
                                     .add_hardlink("jdk/lib/copy", "jdk/bin/java")
                                     .add("modèle/ünïcode.txt", "utf8")
                                     .add_fifo("jdk/pipe")
                                     .bytes(),
                                 ArchiveFormat::TarGz);
  ASSERT_TRUE(tar) << tar.error();
  struct Expected {
    const char* name;
    ArchiveEntryKind kind;
    const char* link;
    std::uint32_t permissions;
  } expected[] = {
      {"jdk/", ArchiveEntryKind::Directory, "", 0755},
      {"jdk/bin/java", ArchiveEntryKind::File, "", 0755},
      {"jdk/bin/suid", ArchiveEntryKind::File, "", 0755},  // setuid is not carried
      {"jdk/legal/base/LICENSE", ArchiveEntryKind::File, "", 0644},
      {"jdk/legal/desktop/LICENSE", ArchiveEntryKind::Symlink, "../base/LICENSE", 0777},
      {"jdk/lib/copy", ArchiveEntryKind::Hardlink, "jdk/bin/java", 0644},
      {"modèle/ünïcode.txt", ArchiveEntryKind::File, "", 0644},
      {"jdk/pipe", ArchiveEntryKind::Special, "", 0644},
  };
  // One entry per builder call, eight in all, in the order they were added.
  ASSERT_EQ(tar->size(), std::size(expected));
  for (std::size_t i = 0; i < tar->size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(tar->entry(i).name, expected[i].name);
    EXPECT_EQ(tar->entry(i).kind, expected[i].kind);
    EXPECT_EQ(tar->entry(i).link_target, expected[i].link);
    EXPECT_EQ(tar->entry(i).permissions, expected[i].permissions);
  }
  // Reading entry 6 before entry 1, then a name in between, makes the tar reader go back through
  // the gzip stream.
  EXPECT_EQ(tar->read(6).value_or("?"), "utf8");
  EXPECT_EQ(tar->read(1).value_or("?"), "#!/bin/sh\n");
  EXPECT_EQ(tar->read(std::string_view("jdk/legal/base/LICENSE")).value_or("?"), "text");
}

TEST(Archive, TarGzOpenFailures) {
  // 100,000 generated bytes, so that cutting the archive in half breaks it in the middle of the
  // compressed data.
  std::string whole = fakes::TarGzBuilder().add("big", fakes::generated_bytes("big", 100000)).bytes();
  const std::pair<const char*, std::string> cases[] = {
      {"cut short", whole.substr(0, whole.size() / 2)},
      {"a zip", ZipBuilder().add("a", "b").bytes()},
      {"text", "not an archive"},
  };
  for (const auto& [label, bytes] : cases) {
    // A truncated stream, a zip and plain text must each fail to open as tar.gz, each with a
    // non-empty error.
    auto tar = Archive::open_bytes(bytes, ArchiveFormat::TarGz);
    ASSERT_FALSE(tar) << label;
    EXPECT_FALSE(tar.error().empty()) << label;
  }
  // And a tar.gz is no zip.
  EXPECT_FALSE(Archive::open_bytes(whole, ArchiveFormat::Zip));
}

TEST(ArchiveEntryPath, Table) {
  // "." parts go, ".." removes the part before it, backslashes become slashes and a trailing slash
  // is dropped; a name that climbs above its start, begins at the root or carries a drive gives no
  // path.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"jdk/bin/java", "jdk/bin/java"},   {"jdk/./bin/../bin/java", "jdk/bin/java"},
      {"a\\b\\c.so", "a/b/c.so"},          {"a//b/", "a/b"},
      {"./", ""},                          {"a/..", ""},
      {"../x", std::nullopt},              {"a/../../x", std::nullopt},
      {"/etc/passwd", std::nullopt},       {"C:x", std::nullopt},
      {"a..b/..c", "a..b/..c"},
  };
  for (const auto& [name, expected] : cases) {
    auto path = archive_entry_path(name);
    // Presence is checked first, so a wrong nullopt stops the case before the string is compared.
    ASSERT_EQ(path.has_value(), expected.has_value()) << name;
    if (path) {
      EXPECT_EQ(path->generic_string(), *expected) << name;
    }
  }
}
