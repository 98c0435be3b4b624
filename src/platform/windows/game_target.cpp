/*
 * Names the Windows x64 target as this platform's game target.
 */
#include "platform/game_target.hpp"

namespace vexo::platform {

const GameTarget& game_target() { return windows_x64_target(); }

}  // namespace vexo::platform
