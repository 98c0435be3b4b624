/*
 * Parses semantic version texts into SemVer and orders two of them by precedence. parse_semver
 * removes the build part after the first '+', then the pre-release after the first '-' of what is
 * left, and requires exactly three numeric core parts. compare_semver relies on those rules, in
 * particular that numeric pre-release identifiers have no leading zeros.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "app/update/semver.hpp"

namespace vexo::update {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

// Leading zeros are refused ("07"), a lone "0" is kept; from_chars fails for values above the
// 64-bit maximum, which also gives nullopt.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Always yields at least one part, with empty ones where separators meet or end the text: "" gives
// [""], "a." gives ["a", ""]. The views point into `s`.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  auto bad = [&] { return fail("\"" + std::string(text) + "\" is not a semantic version"); };
  SemVer v;
  std::string_view core = text;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    std::string_view build = core.substr(plus + 1);
    // Empty identifiers fail identifier_chars, so "1.0.0+" and "1.0.0+a..b" are refused; build
    // identifiers may keep leading zeros.
    for (auto id : split(build, '.'))
      if (!identifier_chars(id)) return bad();
    v.build = std::string(build);
    core = core.substr(0, plus);
  }
  // Only the first '-' separates, so "1.0.0-alpha-1" gives the single identifier "alpha-1".
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    for (auto id : split(core.substr(dash + 1), '.')) {
      if (!identifier_chars(id) || (all_digits(id) && id.size() > 1 && id[0] == '0')) return bad();
      v.pre_release.emplace_back(id);
    }
    core = core.substr(0, dash);
  }
  auto parts = split(core, '.');
  if (parts.size() != 3) return bad();
  auto major = number(parts[0]), minor = number(parts[1]), patch = number(parts[2]);
  if (!major || !minor || !patch) return bad();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre_release.empty() && b.pre_release.empty()) return std::strong_ordering::equal;
  if (a.pre_release.empty()) return std::strong_ordering::greater;
  if (b.pre_release.empty()) return std::strong_ordering::less;
  for (std::size_t i = 0; i < std::min(a.pre_release.size(), b.pre_release.size()); ++i) {
    const auto& x = a.pre_release[i];
    const auto& y = b.pre_release[i];
    bool xn = all_digits(x), yn = all_digits(y);
    if (xn && yn) {
      // Numbers compare by length first: "9" against "10" is less on size alone.
      if (auto c = x.size() <=> y.size(); c != 0) return c;  // no leading zeros: longer is larger
      if (auto c = x <=> y; c != 0) return c;
    } else if (xn != yn) {
      // A numeric identifier sorts before an alphanumeric one.
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x <=> y; c != 0) {
      return c;
    }
  }
  // When all shared identifiers are equal the longer list is greater, so "alpha" sorts before
  // "alpha.1".
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace vexo::update
