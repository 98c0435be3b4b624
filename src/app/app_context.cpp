/*
 * Assembles the launcher's build-time context for the shell: the main window's geometry, the
 * embedded front-end assets, icons decoded from embedded PNGs, package metadata, and updater
 * settings taken from build macros and the endpoints table. The build stops if either updater
 * macro is undefined.
 */
#include "app/app_context.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/embedded.hpp"
#include "core/endpoints.hpp"
#include "app/update/semver.hpp"
#include "platform/updater.hpp"
#include "vexo_version.hpp"

#ifndef VEXO_UPDATER_PUBKEY
#error "VEXO_UPDATER_PUBKEY is set by the build"
#endif
#ifndef VEXO_UPDATER_MAX_PACKAGE_MIB
#error "VEXO_UPDATER_MAX_PACKAGE_MIB is set by the build"
#endif

namespace vexo::app {

platform::WindowConfig main_window_config() {
  return platform::WindowConfig{
      .label = "main",
      .title = "Vexorellium Launcher",
      .page = "index.html",
      .width = 1040,
      .height = 640,
      .minWidth = 920,
      .minHeight = 580,
      .center = true,
      .resizable = true,
      .decorations = false,
      .shadow = true,
      .visible = true,
      .focus = true,
      .fileDrop = true,
  };
}

AppContext app_context() {
  // Checked first, so a malformed version ends the process before any context is assembled.
  if (auto version = update::parse_semver(kAppVersion); !version) {
    std::fprintf(stderr, "%s\n", version.error().c_str());
    std::_Exit(1);
  }
  AppContext context;
  context.shell.identity = {kProductName, kAppVersion, kIdentifier};
  context.shell.windows = {main_window_config()};
  context.shell.assets = vexo_frontend_assets();
  for (const char* size : {"/32x32.png", "/128x128.png", "/128x128@2x.png"}) {
    auto* icon = find_exact_asset(vexo_icon_assets(), size);
    // A missing or undecodable icon size is skipped, so the icon list may hold fewer than three
    // images.
    if (!icon) continue;
    if (auto png = decompress_asset(*icon)) context.shell.icons.push_back(std::move(*png));
  }
  context.package = {"vexorellium-launcher", "Vexorellium Minecraft Client Launcher", {"Vexorellium developers"}};
  // The macro counts mebibytes: 512 becomes 536870912 bytes, with the arithmetic done in 64 bits.
  context.updater = {{core::endpoints().updateFeed}, VEXO_UPDATER_PUBKEY,
                     std::uint64_t{VEXO_UPDATER_MAX_PACKAGE_MIB} * 1024 * 1024};
  return context;
}

}  // namespace vexo::app
