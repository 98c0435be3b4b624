/*
 * Parses addresses with curl's URL API and answers questions about them: whether one is http or
 * https, whether two share scheme, host and port, whether one counts as secure, and curl's error
 * text for one that does not parse. Each query parses afresh, and a unique_ptr with a curl deleter
 * frees each handle.
 */
#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "net/http_client.hpp"
#include "util/unicode.hpp"

namespace vexo::net {
namespace {

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using ParsedUrl = std::unique_ptr<CURLU, UrlFree>;

// The address as curl reads it; null when it does not parse.
ParsedUrl parse_url(std::string_view url) {
  ParsedUrl handle(curl_url());
  // The std::string copy gives curl the terminating null a string_view may lack; a failed
  // allocation or parse yields null.
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return nullptr;
  return handle;
}

std::optional<std::string> url_part(const ParsedUrl& url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url.get(), part, &value, flags) != CURLUE_OK) return std::nullopt;
  std::string out = value ? value : "";
  curl_free(value);
  return out;
}

std::string origin_of(std::string_view url) {
  auto parsed = parse_url(url);
  // An address that does not parse is compared by its raw text.
  if (!parsed) return std::string(url);
  std::string origin;
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT})
    origin += url_part(parsed, part, CURLU_DEFAULT_PORT).value_or("") + "|";
  return origin;
}

}  // namespace

bool is_web_address(std::string_view url) {
  auto parsed = parse_url(url);
  auto scheme = parsed ? url_part(parsed, CURLUPART_SCHEME) : std::nullopt;
  return scheme && (ascii_iequals(*scheme, "http") || ascii_iequals(*scheme, "https"));
}

bool same_origin(std::string_view a, std::string_view b) { return origin_of(a) == origin_of(b); }

// A dotted-decimal IPv4 address (curl writes every IPv4 host in this form) in 127.0.0.0/8.
static bool is_ipv4_loopback(std::string_view host) {
  int parts = 0;
  for (std::size_t at = 0; at <= host.size(); ++parts) {
    const std::size_t end = std::min(host.find('.', at), host.size());
    const std::string_view part = host.substr(at, end - at);
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    if (std::stoi(std::string(part)) > 255 || (parts == 0 && part != "127")) return false;
    at = end + 1;
  }
  return parts == 4;
}

bool is_secure_address(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed) return false;
  const std::string s = url_part(parsed, CURLUPART_SCHEME).value_or("");
  const std::string h = url_part(parsed, CURLUPART_HOST).value_or("");
  if (ascii_iequals(s, "https")) return true;
  // curl gives an IPv6 host with its brackets, hence "[::1]".
  return is_ipv4_loopback(h) || ascii_iequals(h, "localhost") || h == "[::1]";
}

std::optional<std::string> url_error(const std::string& url) {
  ParsedUrl handle(curl_url());
  if (!handle) return "out of memory";
  CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0);
  if (code != CURLUE_OK) return curl_url_strerror(code);
  return std::nullopt;
}

}  // namespace vexo::net
