/*
 * Checks the offline account helpers: offline_uuid gives a fixed, case-sensitive, well-formed
 * version 3 id for any name, and offline_launch_account trims the nickname, falls back to a
 * default name when nothing is left, and builds the id from the trimmed name.
 */
#include <gtest/gtest.h>

#include "launch/launch_account.hpp"
#include "util/uuid.hpp"

namespace vexo::launch {
namespace {

TEST(OfflineUuid, KnownNames) {
  EXPECT_EQ(offline_uuid("Steve"), "c0a391a6-070b-3ca8-8647-24919f87cf40");
  // Case is kept, so another case is another identity.
  EXPECT_NE(offline_uuid("steve"), offline_uuid("Steve"));
  // The empty name, a non-ASCII name and one with a space all give 36 characters with hyphens at 8
  // and 13.
  for (const char* name : {"", "VexoPlayer", "Игрок", "a b"}) {
    std::string id = offline_uuid(name);
    ASSERT_EQ(id.size(), 36u) << name;
    EXPECT_EQ(id[8], '-');
    EXPECT_EQ(id[13], '-');
    EXPECT_EQ(id[14], '3') << "version 3";
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << "RFC 4122 variant";
    EXPECT_EQ(id, offline_uuid(name)) << "stable";
  }
}

TEST(OfflineAccount, NicknameIsTrimmedOrReplaced) {
  struct Case {
    const char* nickname;
    const char* username;
  } cases[] = {{"Steve", "Steve"}, {" Steve ", "Steve"}, {"   ", "VexoPlayer"}, {"", "VexoPlayer"},
               {"\u2003Alex\u3000", "Alex"}, {"Two Words", "Two Words"}};
  for (const auto& c : cases) {
    LaunchAccount a = offline_launch_account(c.nickname);
    EXPECT_EQ(a.username, c.username) << c.nickname;
    EXPECT_EQ(a.uuid, offline_uuid(c.username));
    EXPECT_EQ(a.access_token, "0");
    EXPECT_EQ(a.user_type, "legacy");
  }
}

}  // namespace
}  // namespace vexo::launch
