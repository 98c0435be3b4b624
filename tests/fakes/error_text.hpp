#pragma once
// curl's failure texts hold the time an attempt took ("after 1 ms"), which two attempts at one
// address need not share; compare them without it.
#include <regex>
#include <string>

namespace vexo::fakes {

inline std::string without_elapsed_time(const std::string& text) {
  return std::regex_replace(text, std::regex(" after [0-9]+ ms"), " after N ms");
}

}  // namespace vexo::fakes
