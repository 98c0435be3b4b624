/*
 * Stands in for the platform application handle by appending every emitted event and every window
 * call under one mutex. The condition variable is signalled when an event is emitted and when a
 * web window is opened. A test thread can therefore block in wait_for or wait_for_window until the
 * code under test, possibly on another thread, reaches that point. The handlers given to
 * open_web_window stay public so a test can call them itself.
 */
#pragma once
// An application handle for tests: records every event and window operation.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/app_handle.hpp"

namespace vexo::fakes {

struct RecordedEvent {
  std::string name;
  vexo::json payload;
};

class RecordingApp : public platform::AppHandle {
 public:
  // The lock is released before notifying, so woken waiters can take it at once.
  Status emit(std::string_view event, const json& payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(event), payload});
    }
    changed_.notify_all();
    return {};
  }
  // Records the query and then answers true through the comma operator.
  bool has_window(std::string_view label) override { return record("has " + std::string(label)), true; }
  Status hide_window(std::string_view label) override { return record("hide " + std::string(label)); }
  Status show_window(std::string_view label) override { return record("show " + std::string(label)); }
  Status focus_window(std::string_view label) override { return record("focus " + std::string(label)); }
  Status close_window(std::string_view label) override { return record("close " + std::string(label)); }
  Status open_web_window(const platform::WebWindowOptions& options, platform::NavigationHandler on_navigation,
                         platform::WindowEventHandler on_event) override {
    std::lock_guard lock(mutex_);
    window_ops_.push_back("open " + options.label);
    opened_ = options;
    navigation_ = std::move(on_navigation);
    window_event_ = std::move(on_event);
    changed_.notify_all();
    return {};
  }

  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> window_ops() const {
    std::lock_guard lock(mutex_);
    return window_ops_;
  }
  // Waits until an event with this name and payload has been emitted (or the time passes).
  bool wait_for(const std::string& name, const json& payload, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate rescans every recorded event after each notification; false means the limit
    // passed without a match.
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& e : events_)
        if (e.name == name && e.payload == payload) return true;
      return false;
    });
  }
  bool wait_for_window(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return static_cast<bool>(navigation_); });
  }

  platform::WebWindowOptions opened_;
  platform::NavigationHandler navigation_;
  platform::WindowEventHandler window_event_;

 private:
  // Window operations other than opening do not notify, so no waiter wakes for them.
  Status record(std::string op) {
    std::lock_guard lock(mutex_);
    window_ops_.push_back(std::move(op));
    return {};
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
  std::vector<std::string> window_ops_;
};

}  // namespace vexo::fakes
