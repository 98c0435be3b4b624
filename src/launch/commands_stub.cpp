// Placeholder until the launch flow lands.
#include "launch/commands.hpp"

namespace vexo::launch {

Result<json> launch_minecraft(platform::AppHandle&) { return fail("launch_minecraft: not built yet"); }

}  // namespace vexo::launch
