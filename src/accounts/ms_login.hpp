#pragma once
// The sign-in window's side of microsoft_login: the take-once result slot and the two handlers
// the shell calls on the main thread.
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/app_handle.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::accounts {

inline constexpr const char* kLoginWindowLabel = "ms-login";
inline constexpr const char* kLoginWindowTitle = "Вход Microsoft — Vexorellium";

// The authorization code, or the error text that ends the sign-in.
using LoginResult = Result<std::string>;

// Hands exactly one result from the window to the waiting command: whoever takes the sender
// first delivers, everybody later finds the slot empty.
class PendingLoginResult {
 public:
  PendingLoginResult();
  // The command's end; call once, before the handlers run.
  std::future<LoginResult> receiver();
  // Delivers when the slot is still full; false when it was already taken.
  bool deliver(LoginResult result);

 private:
  std::mutex mutex_;
  std::optional<std::promise<LoginResult>> sender_;
  std::future<LoginResult> receiver_;
};

// What a navigation to `address` delivers: nothing (not the redirect, or a redirect without
// "code", "error" and "error_description"), the code, or the redirect's error text.
std::optional<LoginResult> redirect_result(const std::string& address);

struct MsLoginNavigationHandler {
  std::shared_ptr<PendingLoginResult> pending;
  platform::AppHandle* app;
  bool operator()(const std::string& address) const;  // true allows the navigation
};

struct LoginWindowCloseHandler {
  std::shared_ptr<PendingLoginResult> pending;
  void operator()(platform::WindowEvent event) const;
};

// The whole sign-in with a given wait; microsoft_login waits 300 seconds.
Result<json> microsoft_login_with_wait(platform::AppHandle& app, std::chrono::milliseconds wait);

}  // namespace vexo::accounts
