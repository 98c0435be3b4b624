#include "platform/game_target.hpp"

namespace vexo::platform {

// On Linux builds the launcher's target is the Linux x64 table.
const GameTarget& game_target() { return linux_x64_target(); }

}  // namespace vexo::platform
