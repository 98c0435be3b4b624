#pragma once
// Failures are values: the error side carries the exact text the user or caller sees.
#include <expected>
#include <string>

namespace vexo {

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace vexo
