/*
 * The launch command's entry point, answering with a JSON value or an error text.
 */
#pragma once
#include "platform/app_handle.hpp"
#include "util/json.hpp"

namespace vexo::launch {

Result<json> launch_minecraft(platform::AppHandle& app);

}  // namespace vexo::launch
