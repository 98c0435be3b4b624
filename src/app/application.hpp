#pragma once
// The application as the shell runs it: the plug-ins, the command handler and the shell built
// from the application context. The page's calls are routed here.
#include <memory>
#include <optional>
#include <vector>

#include "app/app_context.hpp"
#include "app/plugin.hpp"
#include "commands/dispatcher.hpp"
#include "commands/worker_pool.hpp"

namespace vexo::app {

class Application {
 public:
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  // Creates the configured windows and runs the event loop until the last window has closed.
  Status run();

  platform::Shell& shell() { return *shell_; }
  commands::WorkerPool& pool() { return pool_; }
  const AppContext& context() const { return context_; }

  // One call of a page (main thread): a command, or a permitted shell operation.
  void route(platform::BridgeCall call, platform::BridgeReply reply);

 private:
  friend class ApplicationBuilder;
  Application() = default;
  bool builtin_operation(const platform::BridgeCall& call, std::string_view group, std::string_view operation,
                         platform::BridgeReply& reply);

  AppContext context_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::unique_ptr<platform::Shell> shell_;
  std::optional<commands::CommandDispatcher> commands_;  // made with the shell, which it emits through
  commands::WorkerPool pool_;  // declared last: its tasks end before the shell goes
};

class ApplicationBuilder {
 public:
  ApplicationBuilder& plugin(std::unique_ptr<Plugin> plugin);
  // Builds the shell from the context and sets the plug-ins up; the shell's error on failure.
  Result<std::unique_ptr<Application>> build(AppContext context);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace vexo::app
