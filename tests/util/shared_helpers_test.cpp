/*
 * Tests the shared helpers: percent encoding, Base64, SHA-1 and SHA-256 digests of strings and
 * files, and replace_file. replace_file also writes the fixtures for the digest tests, so its
 * failure stops those tests at their ASSERT.
 */
#include <gtest/gtest.h>

#include "fakes/fake_http_server.hpp"
#include "fakes/temp_dir.hpp"
#include "util/atomic_file.hpp"
#include "util/base64.hpp"
#include "util/digest.hpp"
#include "util/percent.hpp"

namespace vexo {
namespace {

TEST(PercentEncode, KeepsOnlyTheUnreservedSet) {
  EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(percent_encode("a b+c/d?e&f=g"), "a%20b%2Bc%2Fd%3Fe%26f%3Dg");
  EXPECT_EQ(percent_encode("ё"), "%D1%91");
  // Sub-delimiters are encoded too: only letters, digits and "-._~" pass through unchanged.
  EXPECT_EQ(percent_encode("*!'()"), "%2A%21%27%28%29");
}

TEST(Base64, RoundTripsEveryPaddingAndRefusesMalformedText) {
  // One to four bytes cover each padding case: one byte ends in "==", two in "=", three in none;
  // the last case adds NUL and 0xFF bytes.
  for (std::string_view text : {std::string_view("f"), std::string_view("fo"), std::string_view("foo"), std::string_view("foob"), std::string_view("\0\xff\x10", 3)}) {
    std::vector<unsigned char> bytes(text.begin(), text.end());
    auto encoded = base64_encode(bytes);
    EXPECT_EQ(encoded.size() % 4, 0u) << encoded;
    EXPECT_EQ(base64_decode(encoded), bytes) << encoded;
  }
  EXPECT_EQ(base64_encode(std::vector<unsigned char>{'f', 'o'}), "Zm8=");
  // Empty text, a length that is not a multiple of four, padding before the end, a character
  // outside the alphabet and a trailing newline are all refused.
  for (std::string_view bad : {"", "Zm8", "Zm8=Zm8", "Zm*=", "Zm8=\n"}) EXPECT_EQ(base64_decode(bad), std::nullopt) << bad;
}

TEST(Digest, KnownVectorsAndCaseInsensitiveComparison) {
  EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_TRUE(digest_equals("A9993E36", "a9993e36"));
  // Texts of different lengths never match, even when one is a prefix of the other.
  EXPECT_FALSE(digest_equals("a9993e36", "a9993e3"));
}

TEST(Digest, OfAFileOrNoneWhenUnreadable) {
  fakes::TempDir dir;
  ASSERT_TRUE(replace_file(dir / "f", "abc"));
  EXPECT_EQ(file_sha1_hex(dir / "f"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(file_sha256_hex(dir / "missing"), std::nullopt);
  EXPECT_EQ(file_sha1_hex(dir.path()), std::nullopt);  // a folder opens but cannot be read
}

TEST(Digest, OfFilesAroundTheReadSizes) {
  // Sizes at the edges of one 64 KiB read, and a file of many reads.
  fakes::TempDir dir;
  // 64 << 10 = 65536 bytes.
  constexpr std::size_t read = std::size_t{64} << 10;
  // The last size is 9437184 + 12345 bytes: 144 full reads and one partial read of 12345 bytes.
  for (std::size_t size : {std::size_t{0}, read - 1, read, read + 1, 2 * read, (std::size_t{9} << 20) + 12345}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    // Each byte comes from its own index, so a read placed at the wrong offset changes the digest.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    ASSERT_TRUE(replace_file(dir / "f", bytes));
    EXPECT_EQ(file_sha1_hex(dir / "f"), sha1_hex(bytes));
    EXPECT_EQ(file_sha256_hex(dir / "f"), sha256_hex(bytes));
  }
}

TEST(ReplaceFile, CreatesParentsReplacesAndLeavesNoTemporaryFile) {
  fakes::TempDir dir;
  auto target = dir / "a/b/file.json";
  ASSERT_TRUE(replace_file(target, "one"));
  ASSERT_TRUE(replace_file(target, "two"));
  EXPECT_EQ(fakes::read_file(target.string()), "two");
  int entries = 0;
  // Only regular files are counted, so a temporary left beside the target would make the count 2.
  for (auto& e : std::filesystem::directory_iterator(target.parent_path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
}

TEST(ReplaceFile, FailsWithTheSystemTextAndKeepsTheOldFile) {
  fakes::TempDir dir;
  auto target = dir / "file";
  ASSERT_TRUE(replace_file(target, "old"));
  std::filesystem::create_directory(dir / "blocker");
  auto result = replace_file(dir / "blocker", "x");  // a folder cannot be replaced by a file
  ASSERT_FALSE(result);
  // The error text ends with the system code as "(os error N)".
  EXPECT_NE(result.error().find("(os error "), std::string::npos);
  EXPECT_EQ(fakes::read_file(target.string()), "old");
}

}  // namespace
}  // namespace vexo
