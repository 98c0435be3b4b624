#pragma once
// The facts of the system the game runs on: which libraries and native files it takes, which Java
// runtime is downloaded for it, how that runtime is started, and which package of the launcher
// the release feed offers it. The launch rules take a target, so both tables can be tested on any
// build; `game_target` is the one this launcher is built for.
#include <span>
#include <string_view>

#include "util/archive.hpp"

namespace vexo::platform {

struct GameTarget {
  std::string_view os_name;        // what a library rule's "os" -> "name" must equal to apply
  std::string_view excluded_arch;  // a rule whose "os" -> "arch" names this does not apply
  // The classifier key of old version JSONs; a library name holding ":" and this is a native jar
  // unless it also holds one of `foreign_arch_marks` anywhere.
  std::string_view natives_classifier;
  std::span<const std::string_view> foreign_arch_marks;
  std::string_view native_file_suffix;  // stored names taken from a natives jar end with this
  std::string_view runtime_path;        // the Adoptium API path of the Java 21 JRE
  ArchiveFormat runtime_format;
  std::string_view runtime_archive_name;  // the downloaded archive, kept in the runtime folder
  // Under "bin", in the order they are looked for; the first names the program in error texts.
  std::span<const std::string_view> java_programs;
  char classpath_separator;
  bool hide_console_window;  // the game process is created without a console window
  std::string_view update_platform_key;  // the release feed's name for this system's package
  // The longest game folder path (in the system's characters) under which every path a launch
  // makes stays below the system's limit; 0 for none. Windows' runtime library lists folders
  // only up to 260 characters, whatever the file calls take.
  std::size_t longest_game_folder;
};

const GameTarget& windows_x64_target();
const GameTarget& linux_x64_target();

// The target of the system this launcher is built for.
const GameTarget& game_target();

// The first of `java_programs`, as the error texts name it.
inline std::string_view java_program_name(const GameTarget& target) { return target.java_programs.front(); }

}  // namespace vexo::platform
