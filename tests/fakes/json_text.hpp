#pragma once
// A path as it stands between the quotes of a JSON string: its UTF-8 with the escapes JSON
// needs (every backslash of a Windows path doubled).
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "util/utf8_path.hpp"

namespace vexo::fakes {

inline std::string json_path_text(const std::filesystem::path& path) {
  const std::string quoted = nlohmann::json(path_to_utf8(path)).dump();
  return quoted.substr(1, quoted.size() - 2);
}

}  // namespace vexo::fakes
