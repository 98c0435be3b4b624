/*
 * Carries the sign-in window's outcome to the waiting command. The navigation handler turns a
 * redirect address into a code or an error, and the close handler turns window destruction into an
 * error. Both feed one shared PendingLoginResult, whose promise can be fulfilled only once.
 */
#include "accounts/ms_login.hpp"

#include "accounts/ms_oauth.hpp"
#include "accounts/query_param.hpp"

namespace vexo::accounts {

PendingLoginResult::PendingLoginResult() : sender_(std::in_place) { receiver_ = sender_->get_future(); }

std::future<LoginResult> PendingLoginResult::receiver() { return std::move(receiver_); }

bool PendingLoginResult::deliver(LoginResult result) {
  std::optional<std::promise<LoginResult>> taken;
  {
    std::lock_guard lock(mutex_);
    // Swapping the promise out under the lock lets exactly one deliver win; set_value then runs
    // outside the lock.
    taken.swap(sender_);
  }
  if (!taken) return false;
  // A receiver that already gave up (time-out) simply never reads it.
  taken->set_value(std::move(result));
  return true;
}

std::optional<LoginResult> redirect_result(const std::string& address) {
  if (!address.starts_with(kMicrosoftRedirect)) return std::nullopt;
  if (auto code = query_param(address, "code")) return LoginResult(std::move(*code));
  if (auto description = query_param(address, "error_description")) return LoginResult(fail(std::move(*description)));
  if (auto error = query_param(address, "error")) return LoginResult(fail(std::move(*error)));
  return std::nullopt;
}

bool MsLoginNavigationHandler::operator()(const std::string& address) const {
  auto result = redirect_result(address);
  // Other addresses load normally; a caught redirect is blocked after delivering its result and
  // closing the window.
  if (!result) return true;
  pending->deliver(std::move(*result));
  (void)app->close_window(kLoginWindowLabel);
  return false;
}

void LoginWindowCloseHandler::operator()(platform::WindowEvent event) const {
  if (event == platform::WindowEvent::Destroyed) pending->deliver(fail("Окно входа закрыто"));
}

}  // namespace vexo::accounts
