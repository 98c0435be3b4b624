/*
 * Every POST under "/bot" gets Telegram's 401 unless it hits the exact sendMessage path for
 * token_, which dispatch checks before any prefix.
 */
#include "fakes/fake_telegram.hpp"

#include "util/json.hpp"

namespace vexo::fakes {

FakeTelegram::FakeTelegram(std::string token) : token_(std::move(token)) {
  server_.on_prefix("POST", "/bot", [](const RecordedRequest&) {
    return Reply::json(R"({"ok":false,"error_code":401,"description":"Unauthorized"})", 401);
  });
  server_.on("POST", send_path(), [](const RecordedRequest& r) {
    json body = json::parse(r.body, nullptr, false);
    // A body that is not a JSON object with both chat_id and text gets a 400; the success reply
    // echoes both values back.
    if (!body.is_object() || !body.contains("chat_id") || !body.contains("text"))
      return Reply::json(R"({"ok":false,"error_code":400,"description":"Bad Request: message text is empty"})", 400);
    json answer = {{"ok", true},
                   {"result",
                    {{"message_id", 1},
                     {"chat", {{"id", body["chat_id"]}, {"type", "private"}}},
                     {"date", 1767225600},
                     {"text", body["text"]}}}};
    return Reply::json(dump_compact(answer));
  });
}

void FakeTelegram::answer(Reply reply) { server_.on("POST", send_path(), std::move(reply)); }

}  // namespace vexo::fakes
