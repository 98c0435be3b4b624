// The window's bridge reads a call's argument text strictly: a known key that stands twice in
// the page's message fails the call, as the development host does.
#include "fakes/temp_dir.hpp"
#include "shell_harness.hpp"

namespace {

using namespace vexo;
using namespace vexo::shelltest;

class BridgeArguments : public ShellTest {
 protected:
  fakes::TempDataHome home_;

  // Posts the raw message text, as a page other than ours could, and reads the envelope.
  json post(const std::string& message) {
    json reply = page_call(view_, "window.webkit.messageHandlers.vexo.postMessage(" + dump_compact(json(message)) + ")");
    if (!reply.contains("ok") || !reply["ok"].is_string()) return reply;
    return json::parse(reply["ok"].get<std::string>());
  }
};

TEST_F(BridgeArguments, ARepeatedKnownKeyFailsTheCall) {
  start();
  EXPECT_EQ(post(R"({"name":"update_settings","args":{"settings":{"nickname":"a","nickname":"b"}}})"),
            (json{{"error", "command update_settings: argument `settings` holds the key `nickname` twice"}}));
  EXPECT_FALSE(std::filesystem::exists(home_.data_dir() / "launcher_settings.json"));
  // Outside the arguments, and for a key outside the record's own set, the last value counts.
  json saved = post(R"({"name":"update_settings","note":{"settings":1,"settings":2},)"
                    R"("args":{"settings":{"nickname":"a","myKey":1,"myKey":2}}})");
  ASSERT_TRUE(saved.contains("ok")) << saved.dump();
  EXPECT_EQ(saved["ok"]["myKey"], 2);
  EXPECT_EQ(saved["ok"]["nickname"], "a");
}

}  // namespace
