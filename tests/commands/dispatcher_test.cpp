/*
 * Tests the command layer: the fixed command table and its exact-name lookup, the typed argument
 * readers, the dispatcher that routes a command name with its JSON arguments to an answer
 * callback, and the worker pool behind the long commands. Short commands answer on the calling
 * thread before handle returns. Async commands answer later from a pool thread, so those tests
 * wait on a promise instead of a local variable. Unknown names make handle return false and never
 * call the callback. An argument refused by a reader comes back as an error text that names both
 * the key and the command.
 */
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <future>
#include <set>

#include "commands/arguments.hpp"
#include "commands/command_table.hpp"
#include "fakes/recording_app.hpp"
#include "fakes/temp_dir.hpp"

namespace vexo::commands {
namespace {

// Each table entry is checked against the set for its kind, and every listed name must be found by
// lookup. The 10 short names plus the 15 async names add up to the 25 entries asserted.
TEST(CommandTable, HoldsTheTwentyFiveCommandsWithTheirKinds) {
  const std::set<std::string_view> short_commands = {"get_settings", "update_settings", "logout_vexorellium",
                                                     "get_builds",   "open_folder",     "create_build",
                                                     "delete_build", "get_build_mods",  "toggle_mod",
                                                     "remove_mod"};
  const std::set<std::string_view> async_commands = {
      "login_vexorellium", "fetch_profile",    "upload_avatar",       "set_incognito_remote", "fetch_friends",
      "friend_action",     "fetch_wardrobe",   "save_wardrobe",       "fetch_changelog",      "microsoft_login",
      "test_telegram_alert", "modrinth_search", "modrinth_install",   "modrinth_import_mrpack", "launch_minecraft"};
  auto table = command_table();
  ASSERT_EQ(table.size(), 25u);
  for (const auto& c : table) {
    // Any kind other than Short is checked against the async set, so a new third kind would fail
    // here.
    if (c.kind == Kind::Short) EXPECT_TRUE(short_commands.contains(c.name)) << c.name;
    else EXPECT_TRUE(async_commands.contains(c.name)) << c.name;
  }
  for (auto name : short_commands) EXPECT_NE(find_command(name), nullptr) << name;
  for (auto name : async_commands) EXPECT_NE(find_command(name), nullptr) << name;
}

// Lookup compares bytes exactly, so a case change, a leading or trailing space, a hyphen for the
// underscore, a trailing newline or the empty name all find nothing.
TEST(CommandTable, MatchesNamesExactly) {
  for (std::string_view name : {"get_settings ", "Get_Settings", "GET_SETTINGS", " get_settings", "get-settings",
                                "launch_minecraft\n", ""})
    EXPECT_EQ(find_command(name), nullptr) << "[" << name << "]";
}

// One read_u32 case: a label printed on failure, the argument object as JSON text, and whether the
// reader must accept it.
struct ArgumentCase {
  const char* label;
  const char* args;
  bool accepted;
};

class U32Argument : public testing::TestWithParam<ArgumentCase> {};

// The range is that of an unsigned 32-bit value: 4294967295 (2^32 − 1) passes and 4294967296
// fails. Negative, fractional, string, null and missing values are also refused, and each refusal
// must name the key "offset".
TEST_P(U32Argument, AcceptsOnlyWholeNumbersInRange) {
  auto args = json::parse(GetParam().args);
  // The command name given to Arguments is what a refusal text reports; here it is
  // modrinth_search.
  auto value = read_u32(Arguments{args, {}, "modrinth_search"}, "offset");
  EXPECT_EQ(value.has_value(), GetParam().accepted) << GetParam().label;
  if (!value) {
    EXPECT_NE(value.error().find("offset"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, U32Argument,
                         testing::Values(ArgumentCase{"zero", R"({"offset":0})", true},
                                         ArgumentCase{"max", R"({"offset":4294967295})", true},
                                         ArgumentCase{"above max", R"({"offset":4294967296})", false},
                                         ArgumentCase{"negative", R"({"offset":-1})", false},
                                         ArgumentCase{"fractional", R"({"offset":2.5})", false},
                                         ArgumentCase{"text", R"({"offset":"25"})", false},
                                         ArgumentCase{"null", R"({"offset":null})", false},
                                         ArgumentCase{"missing", R"({})", false}));

// Plain readers refuse null, missing and wrong types. Optional readers treat null and missing as
// absent, but still refuse a value of the wrong type ("num" as text, "t" as a bool). read_record
// accepts an object and refuses a string.
TEST(Arguments, WrongTypesAreRejectedAlsoForOptionalTypes) {
  const Arguments args{json::parse(R"({"t":"x","n":null,"b":true,"num":3,"o":{}})"), {}, "c"};
  // Key source for read_record that allows no record keys, enough to test only the type check.
  const RecordKeys no_keys = [] { return std::vector<std::string_view>{}; };
  EXPECT_EQ(*read_text(args, "t"), "x");
  EXPECT_FALSE(read_text(args, "n"));
  EXPECT_FALSE(read_text(args, "missing"));
  EXPECT_FALSE(read_text(args, "num"));

  EXPECT_EQ(*read_optional_text(args, "n"), std::nullopt);
  EXPECT_EQ(*read_optional_text(args, "missing"), std::nullopt);
  EXPECT_FALSE(read_optional_text(args, "num"));

  EXPECT_FALSE(*read_optional_bool(args, "missing"));
  EXPECT_FALSE(*read_optional_bool(args, "n"));
  EXPECT_TRUE(*read_optional_bool(args, "b"));
  EXPECT_FALSE(read_optional_bool(args, "t"));

  EXPECT_FALSE(read_bool(args, "missing"));
  EXPECT_FALSE(read_bool(args, "num"));
  EXPECT_FALSE(read_record(args, "t", no_keys));
  EXPECT_TRUE(read_record(args, "o", no_keys));
}

TEST(Arguments, RejectionNamesTheKeyAndTheCommand) {
  // toggle_mod is used only as the command label in the text; no dispatcher is involved.
  auto error = read_text(Arguments{json::object(), {}, "toggle_mod"}, "filename").error();
  EXPECT_NE(error.find("filename"), std::string::npos);
  EXPECT_NE(error.find("toggle_mod"), std::string::npos);
}

class DispatcherTest : public testing::Test {
 protected:
  fakes::TempDataHome home_;
  fakes::RecordingApp app_;
  WorkerPool pool_;
  // Declared after app_ and pool_, so both are constructed before the dispatcher that is built
  // from them.
  CommandDispatcher dispatcher_{app_, pool_};
};

// Near-miss names (trailing space, other case) are unknown too: handle returns false and the
// callback stays uncalled.
TEST_F(DispatcherTest, UnknownNameIsNotHandledAndNeverAnswered) {
  bool answered = false;
  EXPECT_FALSE(dispatcher_.handle("get_settings ", json::object(), [&](Result<json>) { answered = true; }));
  EXPECT_FALSE(dispatcher_.handle("Launch_Minecraft", json::object(), [&](Result<json>) { answered = true; }));
  EXPECT_FALSE(answered);
}

// delete_build without arguments still answers, with an error. The answer is already set when
// handle returns, and it came from this thread.
TEST_F(DispatcherTest, ShortCommandIsAnsweredBeforeHandleReturns) {
  std::optional<Result<json>> answer;
  std::thread::id answered_on;
  EXPECT_TRUE(dispatcher_.handle("delete_build", json::object(), [&](Result<json> r) {
    answer = std::move(r);
    answered_on = std::this_thread::get_id();
  }));
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->has_value());  // missing buildId
  EXPECT_EQ(answered_on, std::this_thread::get_id());
}

// modrinth_search may answer from a worker, hence the promise. An offset of -5 fails read_u32, and
// the error names both the key and the command.
TEST_F(DispatcherTest, RejectedArgumentsNeverReachTheBody) {
  std::promise<Result<json>> answer;
  dispatcher_.handle("modrinth_search", json{{"buildId", "b"}, {"query", "q"}, {"offset", -5}},
                     [&](Result<json> r) { answer.set_value(std::move(r)); });
  auto result = answer.get_future().get();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("offset"), std::string::npos);
  EXPECT_NE(result.error().find("modrinth_search"), std::string::npos);
}

// friend_action with a numeric action answers with an error. The answer must come from a thread
// other than the caller's within 10 seconds.
TEST_F(DispatcherTest, AsyncCommandsAreAnsweredFromAWorkerWhileTheCallerGoesOn) {
  std::promise<std::thread::id> answered_on;
  auto caller = std::this_thread::get_id();
  EXPECT_TRUE(dispatcher_.handle("friend_action", json{{"action", 1}},
                                 [&](Result<json> r) {
                                   EXPECT_FALSE(r);
                                   answered_on.set_value(std::this_thread::get_id());
                                 }));
  auto future = answered_on.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(future.get(), caller);
}

// The first task blocks until release is set. The second must still run within 10 seconds, which
// fails if tasks run one after another on a single thread.
TEST(WorkerPoolTest, ALongTaskDoesNotHoldUpTheNextOne) {
  WorkerPool pool;
  std::promise<void> release, second_ran;
  auto release_future = release.get_future().share();
  // A shared_future is captured by value so the lambda holds its own copy to wait on.
  pool.submit([release_future] { release_future.wait(); });
  pool.submit([&] { second_ran.set_value(); });
  EXPECT_EQ(second_ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Setting release lets the blocked first task return before the pool goes out of scope.
  release.set_value();
}

}  // namespace
}  // namespace vexo::commands
