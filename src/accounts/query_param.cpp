/*
 * Extracts one query parameter from an address. The text between the first "?" and any "#" is
 * split on "&", the first piece named `key` is percent-decoded, and the value is rejected unless
 * it is valid UTF-8.
 */
#include "accounts/query_param.hpp"

#include "util/unicode.hpp"

namespace vexo::accounts {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" converts only when two hex digits follow it: "%41" gives 4*16+1 = 65, while "%4" at
    // the end or "%zz" is copied as is.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::optional<std::string> query_param(std::string_view address, std::string_view key) {
  auto question = address.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = address.substr(question + 1);
  if (auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);

  while (true) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    // A piece without "=" never matches, even when it equals `key`.
    if (auto eq = piece.find('='); eq != std::string_view::npos && piece.substr(0, eq) == key) {
      std::string value = percent_decode(piece.substr(eq + 1));
      if (!is_valid_utf8(value)) return std::nullopt;
      return value;
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query = query.substr(amp + 1);
  }
}

}  // namespace vexo::accounts
