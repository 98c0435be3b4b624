#pragma once
// One parameter of an address's query, read the way the sign-in redirect is read.
#include <optional>
#include <string>
#include <string_view>

namespace vexo::accounts {

// The first "name=value" piece whose name equals `key` byte for byte, its value
// percent-decoded ("+" kept); absent when the decoded bytes are not valid UTF-8.
std::optional<std::string> query_param(std::string_view address, std::string_view key);

}  // namespace vexo::accounts
