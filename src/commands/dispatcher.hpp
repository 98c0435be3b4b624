#pragma once
// Matches a call's name against the command table, runs short commands at once and hands long
// ones to the worker pool. Each call it takes is answered exactly once.
#include <functional>
#include <string_view>
#include <vector>

#include "commands/worker_pool.hpp"
#include "platform/app_handle.hpp"
#include "util/json.hpp"
#include "util/json_strict.hpp"

namespace vexo::commands {

using Responder = std::function<void(Result<json>)>;

class CommandDispatcher {
 public:
  CommandDispatcher(platform::AppHandle& app, WorkerPool& pool) : app_(app), pool_(pool) {}

  // False, and nothing answered, when the name is not in the table: the caller answers. `repeated`:
  // the keys that stand twice in the argument text (the strict reader's report), of which a known
  // one rejects the call.
  bool handle(std::string_view name, json args, Responder respond, const std::vector<DuplicateKey>& repeated = {});

 private:
  platform::AppHandle& app_;
  WorkerPool& pool_;
};

}  // namespace vexo::commands
