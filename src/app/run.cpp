#include "app/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/app_context.hpp"
#include "app/application.hpp"
#include "os/error_text.hpp"
#include "util/atomic_file.hpp"

namespace vexo::app {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// The context is built on a thread of its own with a large stack, and waited for at once.
AppContext context_on_large_stack() {
  std::optional<AppContext> built;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kContextStack);
  pthread_t thread{};
  if (error == 0)
    error = pthread_create(
        &thread, &attributes,
        [](void* out) -> void* {
          static_cast<std::optional<AppContext>*>(out)->emplace(app_context());
          return nullptr;
        },
        &built);
  pthread_attr_destroy(&attributes);
  if (error != 0) fatal("unable to create thread with 8MiB stack", os::os_error_text(error));
  if (int joined = pthread_join(thread, nullptr); joined != 0) fatal("unable to join the context thread", os::os_error_text(joined));
  return std::move(*built);
}

}  // namespace

// A start-up failure is the player's to read, not a crash: the text and status 1, no core dump.
void fatal(const char* message, const std::string& cause) {
  std::fprintf(stderr, "%s: %s\n", message, cause.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

void run() {
  platform::prepare_shell_process();  // before any thread: it may set environment variables
  ApplicationBuilder builder;
  builder.plugin(dialog_plugin()).plugin(opener_plugin()).plugin(updater_plugin());
  AppContext context = context_on_large_stack();
  auto app = builder.build(std::move(context));
  if (!app) fatal("error while running VexoLauncher", app.error());
  if (auto ran = (*app)->run(); !ran) fatal("error while running VexoLauncher", ran.error());
  // The loop has ended with the last window; long tasks still running end with the process.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace vexo::app
