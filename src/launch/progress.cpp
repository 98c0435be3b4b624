#include "launch/progress.hpp"

namespace vexo::launch {

json to_json(const LaunchProgress& progress) {
  json out = json::object();
  out["step"] = progress.step;
  out["percent"] = progress.percent;
  return out;
}

void emit_launch_progress(platform::AppHandle& app, std::string_view step, std::uint8_t percent) {
  // Progress is informational: a page that does not listen must not stop the launch.
  (void)app.emit("launch-progress", to_json(LaunchProgress{std::string(step), percent}));
}

}  // namespace vexo::launch
