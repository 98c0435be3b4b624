/*
 * Tests the client-side files built from a wardrobe selection and from launcher switches.
 * wardrobe_from_json and wardrobe_to_json convert between JSON and WardrobeState. Fixed-text
 * builders produce the properties files, and the write and read functions place them in the game
 * folder, plus the active build's folder when that build is not the primary one. Reading is
 * lenient and falls back to defaults per value. The fps-boost file reports write failures as
 * system text. The telegram files go to three places with owner-only modes, and an all-blank call
 * leaves earlier files alone.
 */
#include "core/client_files.hpp"

#include <gtest/gtest.h>

#include "fakes/error_text.hpp"
#include "fakes/temp_dir.hpp"
#include "test_files.hpp"

namespace vexo::core {
namespace {

namespace fs = std::filesystem;
using testing_files::read;
using testing_files::write;

// WardrobeState fields run wings, bodywear, hat, cape, watch, pet; numbers default to -1 and texts
// to "". Unknown keys such as "extra" are ignored. The int32 extremes 2147483647 and -2147483648
// are accepted.
TEST(WardrobeFromJson, MissingKeysTakeDefaultsOtherKeysAreIgnored) {
  auto state = wardrobe_from_json(json::parse(R"({"wings":3,"hat":-1,"watch":"w1","extra":[1,2]})"));
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(*state, (WardrobeState{3, -1, -1, -1, "w1", ""}));

  auto empty = wardrobe_from_json(json::object());
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, WardrobeState{});

  auto edges = wardrobe_from_json(json::parse(R"({"wings":2147483647,"cape":-2147483648})"));
  ASSERT_TRUE(edges);
  EXPECT_EQ(edges->wings, 2147483647);
  EXPECT_EQ(edges->cape, -2147483648);
}

// Number fields must be integers that fit in int32, so 1.0, 1.5, true, null, "1", 2147483648 and
// -2147483649 are all refused. Text fields refuse numbers and null, and any non-object value is
// refused whole.
TEST(WardrobeFromJson, AWrongTypeRejectsTheWholeValue) {
  for (const char* text : {R"({"wings":1.5})", R"({"wings":1.0})", R"({"bodywear":null})", R"({"hat":"1"})",
                           R"({"cape":2147483648})", R"({"cape":-2147483649})", R"({"watch":5})",
                           R"({"pet":null})", R"({"wings":true})", R"([1,2])", R"("wardrobe")"}) {
    auto state = wardrobe_from_json(json::parse(text));
    EXPECT_FALSE(state) << text;
  }
}

// Keys come out in alphabetical order, not field order. For example, bodywear 2 is printed before
// wings 1.
TEST(WardrobeToJson, KeysSortedNumbersAsIntegers) {
  EXPECT_EQ(dump_compact(wardrobe_to_json(WardrobeState{})),
            R"({"bodywear":-1,"cape":-1,"hat":-1,"pet":"","watch":"","wings":-1})");
  EXPECT_EQ(dump_compact(wardrobe_to_json(WardrobeState{1, 2, 3, 4, "watch-a", "pet-b"})),
            R"({"bodywear":2,"cape":4,"hat":3,"pet":"pet-b","watch":"watch-a","wings":1})");
}

// The cosmetics text always lists the four numbers in field order, followed by the given
// updated_at. The quorin text adds watch and z_pet only when they are non-blank after trimming,
// which strips tabs and the bytes \xC2\xA0. Telegram values are trimmed, and absent ones are
// written empty. account_file_text escapes the quote and backslash but keeps non-ASCII letters as
// they are.
TEST(ClientFileTexts, AreFixedByteForByte) {
  EXPECT_EQ(cosmetics_properties_text(WardrobeState{}, 1700000000123),
            "#Vexorellium cosmetics selection\nwings=-1\nbodywear=-1\nhat=-1\ncape=-1\nupdated_at=1700000000123\n");
  EXPECT_EQ(cosmetics_properties_text(WardrobeState{12, 0, -2147483648, 7, "", ""}, 0),
            "#Vexorellium cosmetics selection\nwings=12\nbodywear=0\nhat=-2147483648\ncape=7\nupdated_at=0\n");

  EXPECT_EQ(quorin_properties_text(WardrobeState{}, 5), "#Vexorellium Quorin Cosmetics\nupdated_at=5\n");
  WardrobeState quorin;
  quorin.watch = "   ";
  quorin.pet = " \xC2\xA0pet-7\t";
  EXPECT_EQ(quorin_properties_text(quorin, 5), "#Vexorellium Quorin Cosmetics\nupdated_at=5\nz_pet=pet-7\n");
  quorin.watch = " gold ";
  EXPECT_EQ(quorin_properties_text(quorin, 5),
            "#Vexorellium Quorin Cosmetics\nupdated_at=5\nwatch=gold\nz_pet=pet-7\n");

  EXPECT_EQ(fps_boost_text(true), "true\n");
  EXPECT_EQ(fps_boost_text(false), "false\n");

  EXPECT_EQ(telegram_properties_text(std::string(" 123:abc "), std::nullopt),
            "#Vexorellium TelegramHelper\ntoken=123:abc\nchat_id=\n");
  EXPECT_EQ(telegram_properties_text(std::nullopt, std::string("-100 ")),
            "#Vexorellium TelegramHelper\ntoken=\nchat_id=-100\n");

  EXPECT_EQ(account_file_text("игрок", "t\"k\\n"), "{\"login\":\"игрок\",\"token\":\"t\\\"k\\\\n\"}");
}

// "custom-5" is not the primary build, so both the game folder and builds/custom-5 receive the two
// files. The watch " w " is written and read back trimmed as "w".
TEST(WriteCosmeticsSelection, WritesGameFolderAndActiveBuildFolder) {
  fakes::TempDir game;
  WardrobeState state{1, 2, 3, 4, " w ", ""};
  write_cosmetics_selection(game.path(), "custom-5", state);
  for (const fs::path& folder : {game.path(), game.path() / "builds" / "custom-5"}) {
    auto cosmetics = read(folder / "config" / "vexorellium-cosmetics.properties");
    auto quorin = read(folder / "config" / "vexorellium-quorin-cosmetics.properties");
    ASSERT_TRUE(cosmetics && quorin) << folder;
    EXPECT_TRUE(cosmetics->starts_with("#Vexorellium cosmetics selection\nwings=1\nbodywear=2\nhat=3\ncape=4\n"
                                       "updated_at="));
    EXPECT_TRUE(cosmetics->ends_with("\n"));
    // Both files carry the one time of this write.
    const auto stamp = cosmetics->substr(cosmetics->find("updated_at="));
    EXPECT_EQ(*quorin, "#Vexorellium Quorin Cosmetics\n" + stamp + "watch=w\n");
    EXPECT_EQ(read_cosmetics_selection(folder), (WardrobeState{1, 2, 3, 4, "w", ""}));
  }
}

// default-12111 counts as the primary build: only the game folder is written, and no builds folder
// is created.
TEST(WriteCosmeticsSelection, PrimaryBuildWritesOnlyTheGameFolder) {
  fakes::TempDir game;
  write_cosmetics_selection(game.path(), "default-12111", WardrobeState{});
  EXPECT_TRUE(read(game / "config/vexorellium-cosmetics.properties"));
  EXPECT_FALSE(fs::exists(game / "builds"));
}

// CRLF endings and spaces around '=' are accepted. Non-numbers, 2147483648 (above int32) and empty
// values fall back to -1. Lines without '=' are skipped, and keys are case-sensitive, so
// "Wings=99" is ignored.
TEST(ReadCosmeticsSelection, ReadsNumbersLeniently) {
  fakes::TempDir game;
  write(game / "config/vexorellium-cosmetics.properties",
        "#Vexorellium cosmetics selection\r\n"
        "wings = 12\r\n"
        "hat=abc\n"
        "cape=2147483648\n"
        "bodywear=\n"
        "no equals sign\n"
        "Wings=99\n"
        "updated_at=5");
  EXPECT_EQ(read_cosmetics_selection(game.path()), (WardrobeState{12, -1, -1, -1, "", ""}));

  // A later line wins (wings=1 then +7 gives 7). A leading '+' is allowed, "-0" reads as 0, and a
  // lone "-" keeps the default.
  write(game / "config/vexorellium-cosmetics.properties",
        "wings=1\nwings=+7\nbodywear=-0\nhat=-2147483648\ncape=-\n");
  EXPECT_EQ(read_cosmetics_selection(game.path()), (WardrobeState{7, 0, -2147483648, -1, "", ""}));

  // "+-3" and "1 2" are refused, leading zeros are allowed (007 gives 7), and the bytes \xD9\xA3
  // are not read as a number.
  write(game / "config/vexorellium-cosmetics.properties", "wings=+-3\nbodywear=1 2\nhat=007\ncape=\xD9\xA3\n");
  EXPECT_EQ(read_cosmetics_selection(game.path()), (WardrobeState{-1, -1, 7, -1, "", ""}));
}

// With no files at all, every field keeps its default.
TEST(ReadCosmeticsSelection, MissingOrDamagedFilesGiveDefaults) {
  fakes::TempDir game;
  EXPECT_EQ(read_cosmetics_selection(game.path()), WardrobeState{});

  // A file that is not UTF-8 keeps the defaults of its values; the other file still counts.
  write(game / "config/vexorellium-cosmetics.properties", "wings=3\nhat=\xFF\n");
  // The quorin file is read on its own: watch is trimmed to "w2", pet comes from z_pet, and a
  // plain "pet" key is ignored. Meanwhile the non-UTF-8 cosmetics file leaves even its valid
  // wings=3 unused.
  write(game / "config/vexorellium-quorin-cosmetics.properties",
        "#Vexorellium Quorin Cosmetics\nupdated_at=1\nwatch= w2 \nz_pet=p1\npet=ignored\n");
  EXPECT_EQ(read_cosmetics_selection(game.path()), (WardrobeState{-1, -1, -1, -1, "w2", "p1"}));
}

// The second write replaces the first. A game path that is a regular file fails, and the failure
// is returned as the system's text.
TEST(WriteFpsBoost, WritesTheSwitchAndReportsFailures) {
  fakes::TempDir game;
  ASSERT_TRUE(write_fps_boost(game.path(), true));
  EXPECT_EQ(read(game / "config/vexorellium-fpsboost.txt"), "true\n");
  ASSERT_TRUE(write_fps_boost(game.path(), false));
  EXPECT_EQ(read(game / "config/vexorellium-fpsboost.txt"), "false\n");

  write(game / "blocked", "a file where a folder should be");
  auto failed = write_fps_boost(game / "blocked", true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), fakes::system_text("Not a directory (os error 20)", 267));
}

// With only a token set, the file goes to game/telegram.properties, game/config and the build's
// config folder, but never to telegram.properties at the build's top level.
TEST(WriteTelegramProperties, WritesAllThreePlacesWhenSomethingIsSet) {
  fakes::TempDir game;
  write_telegram_properties(game.path(), "custom-9", std::string("tok"), std::nullopt);
  const std::string expected = "#Vexorellium TelegramHelper\ntoken=tok\nchat_id=\n";
  EXPECT_EQ(read(game / "telegram.properties"), expected);
  EXPECT_EQ(read(game / "config/vexorellium-telegram.properties"), expected);
  EXPECT_EQ(read(game / "builds/custom-9/config/vexorellium-telegram.properties"), expected);
  EXPECT_FALSE(fs::exists(game / "builds/custom-9/telegram.properties"));
}

TEST(WriteTelegramProperties, TheFilesHoldTheBotTokenSoOnlyTheOwnerReadsThem) {
  fakes::TempDir game;
  write_telegram_properties(game.path(), "custom-9", std::string("123:secret"), std::string("42"));
  for (const char* file : {"telegram.properties", "config/vexorellium-telegram.properties",
                           "builds/custom-9/config/vexorellium-telegram.properties"})
#ifdef _WIN32
    EXPECT_TRUE(fs::is_regular_file(game / file)) << file;  // no file modes to check on Windows
#else
    // The mode must be exactly owner read and write, with no group or other bits.
    EXPECT_EQ(fs::status(game / file).permissions(), fs::perms::owner_read | fs::perms::owner_write) << file;
#endif
}

// Absent values and values that trim to nothing (spaces, the bytes \xE3\x80\x80) both count as
// unset. Such calls leave both game-folder files as the first write left them.
TEST(WriteTelegramProperties, NothingSetLeavesEarlierFilesInPlace) {
  fakes::TempDir game;
  write_telegram_properties(game.path(), "default-12111", std::string("old"), std::string("42"));
  const auto before = read(game / "telegram.properties");
  ASSERT_TRUE(before);
  write_telegram_properties(game.path(), "default-12111", std::nullopt, std::nullopt);
  write_telegram_properties(game.path(), "default-12111", std::string("  "), std::string("\xE3\x80\x80"));
  EXPECT_EQ(read(game / "telegram.properties"), before);
  EXPECT_EQ(read(game / "config/vexorellium-telegram.properties"), before);
}

}  // namespace
}  // namespace vexo::core
