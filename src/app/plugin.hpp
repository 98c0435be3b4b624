#pragma once
// A plug-in of the shell: a named group of operations the page may call ("dialog.open").
#include <memory>
#include <string_view>

#include "app/app_context.hpp"
#include "commands/worker_pool.hpp"
#include "platform/shell.hpp"

namespace vexo::app {

struct PluginHost {
  platform::Shell& shell;
  commands::WorkerPool& pool;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  // The group of its operations: "dialog" serves "dialog.*".
  virtual std::string_view name() const = 0;
  // Reads the plug-in's configuration when the application is built.
  virtual Status setup(const AppContext&) { return {}; }
  // Runs on the main thread; false when the plug-in has no such operation (the reply is untouched).
  virtual bool call(PluginHost& host, const platform::BridgeCall& call, std::string_view operation,
                    platform::BridgeReply& reply) = 0;
};

std::unique_ptr<Plugin> dialog_plugin();
std::unique_ptr<Plugin> opener_plugin();
// Its feed and public key come from the application context.
std::unique_ptr<Plugin> updater_plugin();

}  // namespace vexo::app
