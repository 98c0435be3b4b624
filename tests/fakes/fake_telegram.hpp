#pragma once
// Telegram's Bot API sendMessage on 127.0.0.1: point telegramApi at base().
#include <string>

#include "fakes/fake_http_server.hpp"

namespace vexo::fakes {

class FakeTelegram {
 public:
  // Accepts "/bot{token}/sendMessage" for this token; any other token gets Telegram's 401.
  explicit FakeTelegram(std::string token);

  FakeHttpServer& server() { return server_; }
  std::string base() const { return server_.base(); }
  std::string send_path() const { return "/bot" + token_ + "/sendMessage"; }
  // Replaces the answer of sendMessage for the accepted token.
  void answer(Reply reply);

 private:
  FakeHttpServer server_;
  std::string token_;
};

}  // namespace vexo::fakes
