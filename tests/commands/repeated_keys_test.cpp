// Argument text read with the strict reader: a known key standing twice (an argument of the
// command, or a key of its record argument) fails the call before its body runs; other repeated
// keys keep their last value.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "commands/arguments.hpp"
#include "commands/dispatcher.hpp"
#include "fakes/recording_app.hpp"
#include "fakes/temp_dir.hpp"

namespace vexo::commands {
namespace {

TEST(RepeatedKeys, AKnownKeyTwiceFailsTheCallBeforeItsBodyRuns) {
  struct Case {
    const char* command;
    const char* text;
    std::optional<std::string> refusal;  // nothing: the call goes through
  };
  const Case cases[] = {
      {"update_settings", R"({"settings":{"nickname":"a","nickname":"b"}})",
       "command update_settings: argument `settings` holds the key `nickname` twice"},
      {"update_settings", R"({"settings":{"nickname":"a"},"settings":{"nickname":"b"}})",
       "command update_settings: the argument `settings` stands twice"},
      {"save_wardrobe", R"({"wardrobe":{"wings":1,"hat":2,"wings":3}})",
       "command save_wardrobe: argument `wardrobe` holds the key `wings` twice"},
      {"toggle_mod", R"({"buildId":"b","filename":"a.jar","filename":"Vexorellium-2.0.jar"})",
       "command toggle_mod: the argument `filename` stands twice"},
      // A key outside the record's own set keeps its last value; so does one outside the argument.
      {"update_settings", R"({"settings":{"myKey":1,"myKey":2}})", std::nullopt},
      {"update_settings", R"({"settings":{"nickname":"a"},"note":{"nickname":1,"nickname":2}})", std::nullopt},
      {"update_settings", R"({"settings":{"nickname":"a","extra":[{"nickname":1,"nickname":2}]}})", std::nullopt},
      {"get_settings", R"({"unused":1,"unused":2})", std::nullopt},
      {"get_settings", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.text);
    fakes::TempDataHome home;
    fakes::RecordingApp app;
    WorkerPool pool;
    CommandDispatcher dispatcher{app, pool};
    auto args = read_arguments_text(c.text);
    ASSERT_TRUE(args) << args.error();
    std::promise<Result<json>> answer;
    ASSERT_TRUE(dispatcher.handle(
        c.command, args->values, [&](Result<json> r) { answer.set_value(std::move(r)); }, args->repeated));
    const Result<json> result = answer.get_future().get();
    if (c.refusal) {
      EXPECT_EQ(result, fail(*c.refusal));
      EXPECT_FALSE(std::filesystem::exists(home.data_dir())) << "the body ran";
    } else {
      ASSERT_TRUE(result) << result.error();
      if (std::string_view(c.text).find("myKey") != std::string_view::npos) {
        EXPECT_EQ((*result)["myKey"], 2);
      }
    }
  }
}

}  // namespace
}  // namespace vexo::commands
