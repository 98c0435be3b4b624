#pragma once
// Everything the shell is told when the application is built: identity, the window "main",
// the embedded front end, the updater's configuration. Fixed at build time.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/shell.hpp"

namespace vexo::app {

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // the release feed
  std::string pubkey;                  // base64 of the minisign public-key file
  // The largest package accepted, counted after content decoding (a build setting).
  std::uint64_t max_package_bytes = 512ull * 1024 * 1024;
};

struct PackageInfo {
  std::string name;
  std::string description;
  std::vector<std::string> authors;
};

struct AppContext {
  platform::ShellConfig shell;
  PackageInfo package;
  UpdaterConfig updater;
};

inline constexpr const char* kProductName = "VexoLauncher";
inline constexpr const char* kIdentifier = "com.vexorellium.launcher";

// The window "main" as the launcher opens it.
platform::WindowConfig main_window_config();

// The launcher's context, with the embedded front end. A version that is not a semantic
// version ends the process (it is a build fault).
AppContext app_context();

}  // namespace vexo::app
