#pragma once
// The "launch-progress" event through which every step of a launch reports what it is doing.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/app_handle.hpp"
#include "util/json.hpp"

namespace vexo::launch {

struct LaunchProgress {
  std::string step;
  std::uint8_t percent = 0;
};

json to_json(const LaunchProgress& progress);

// Sends {"step", "percent"} to every page; a failure to emit is ignored.
void emit_launch_progress(platform::AppHandle& app, std::string_view step, std::uint8_t percent);

}  // namespace vexo::launch
