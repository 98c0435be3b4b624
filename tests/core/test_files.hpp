/*
 * Reads and writes whole files as raw bytes for tests. `read` answers nullopt when the file cannot
 * be opened. `write` first creates any missing parent directories, then replaces whatever the file
 * held.
 */
#pragma once
// Small file helpers for the core tests.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::core::testing_files {

inline std::optional<std::string> read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Binary mode keeps the bytes exactly as stored, with no newline translation on Windows.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vexo::core::testing_files
