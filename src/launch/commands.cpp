#include "launch/commands.hpp"

#include <atomic>

#include "launch/launch_flow.hpp"

namespace vexo::launch {
namespace {

// True while a launch is being prepared; free again once the game process exists.
std::atomic<bool> g_launch_in_progress{false};

}  // namespace

Result<json> launch_minecraft(platform::AppHandle& app) {
  if (g_launch_in_progress.exchange(true)) return fail("Запуск уже выполняется");
  Status result = run_launch(app);
  g_launch_in_progress.exchange(false);
  if (!result) return fail(result.error());
  return json(nullptr);
}

}  // namespace vexo::launch
