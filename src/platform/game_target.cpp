/*
 * Holds the constant target tables that windows_x64_target and linux_x64_target return by
 * reference. Their span fields point at the arrays below, which have static storage, so the
 * references stay valid for the whole run. Each system's build chooses one of them as its
 * game_target.
 */
#include "platform/game_target.hpp"

namespace vexo::platform {
namespace {

// Marks looked for anywhere in a native library's name; a name holding one of them is for another
// architecture, and the library is not treated as a native jar.
constexpr std::string_view kWindowsForeignArch[] = {"arm64", "x86"};
constexpr std::string_view kLinuxForeignArch[] = {"arm64", "arm32", "x86"};
// Looked for in this order under "bin", so javaw.exe is tried first and is also the name that
// error texts use.
constexpr std::string_view kWindowsJava[] = {"javaw.exe", "java.exe"};
constexpr std::string_view kLinuxJava[] = {"java"};

constexpr GameTarget kWindowsX64{
    .os_name = "windows",
    .excluded_arch = "x86",
    .natives_classifier = "natives-windows",
    .foreign_arch_marks = kWindowsForeignArch,
    .native_file_suffix = ".dll",
    .runtime_path = "/v3/binary/latest/21/ga/windows/x64/jre/hotspot/normal/eclipse",
    .runtime_format = ArchiveFormat::Zip,
    .runtime_archive_name = "temurin21.zip",
    .java_programs = kWindowsJava,
    .classpath_separator = ';',
    .hide_console_window = true,
    .update_platform_key = "windows-x86_64",
    // 259 less the longest path a launch makes below the game folder (a runtime's legal notice).
    .longest_game_folder = 130,
};

// Linux sets no folder-length limit (0), has no console window to hide, and uses ':' to separate
// classpath entries.
constexpr GameTarget kLinuxX64{
    .os_name = "linux",
    .excluded_arch = "x86",
    .natives_classifier = "natives-linux",
    .foreign_arch_marks = kLinuxForeignArch,
    .native_file_suffix = ".so",
    .runtime_path = "/v3/binary/latest/21/ga/linux/x64/jre/hotspot/normal/eclipse",
    .runtime_format = ArchiveFormat::TarGz,
    .runtime_archive_name = "temurin21.tar.gz",
    .java_programs = kLinuxJava,
    .classpath_separator = ':',
    .hide_console_window = false,
    .update_platform_key = "linux-x86_64",
    .longest_game_folder = 0,
};

}  // namespace

const GameTarget& windows_x64_target() { return kWindowsX64; }
const GameTarget& linux_x64_target() { return kLinuxX64; }

}  // namespace vexo::platform
