#pragma once
// Matches a call's name against the command table, runs short commands at once and hands long
// ones to the worker pool. Each call is answered exactly once.
#include <functional>
#include <string_view>

#include "commands/worker_pool.hpp"
#include "platform/app_handle.hpp"
#include "util/json.hpp"

namespace vexo::commands {

using Responder = std::function<void(Result<json>)>;

class CommandDispatcher {
 public:
  CommandDispatcher(platform::AppHandle& app, WorkerPool& pool) : app_(app), pool_(pool) {}

  // False when the name is not in the table: the call is dropped and never answered.
  bool handle(std::string_view name, json args, Responder respond);

 private:
  platform::AppHandle& app_;
  WorkerPool& pool_;
};

}  // namespace vexo::commands
