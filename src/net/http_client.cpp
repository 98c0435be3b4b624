/*
 * Builds the client's requests and its error texts, and holds the text helpers they share. Every
 * send opens a fresh HttpSession on the client, and get, post_json and post_form only assemble an
 * HttpRequest with its Content-Type and body. HttpError's two text methods share one wording and
 * differ only in whether the address is named. HttpResponse turns a body error or a parse failure
 * into an HttpError before the caller sees the body.
 */
#include "net/http_client.hpp"

#include <algorithm>
#include <cctype>

#include "net/http_session.hpp"
#include "util/unicode.hpp"

namespace vexo::net {
namespace {

// The client's error texts; the address is left out where it may hold a secret.
std::string error_text(const HttpError& e, bool with_url) {
  // The suffix goes only where the wording names the address; decode errors never name it, and
  // Write gives the sink's own text alone.
  const std::string for_url = with_url ? " for url (" + e.url + ")" : "";
  switch (e.kind) {
    case HttpError::Kind::Send:
      return "error sending request" + for_url + ": " + e.detail;
    case HttpError::Kind::Body:
    case HttpError::Kind::TooLarge:
      return "error reading a body from connection" + for_url + ": " + e.detail;
    case HttpError::Kind::Decode:
      return "error decoding response body: " + e.detail;
    case HttpError::Kind::Status:
      // Below 500 counts as a client error: 404 gives "HTTP status client error (404 Not Found)
      // for url (...)", 503 a server error.
      return std::string(e.status < 500 ? "HTTP status client error (" : "HTTP status server error (") +
             status_text(e.status) + ")" + for_url;
    case HttpError::Kind::Write:
      return e.detail;
  }
  // Reached only for a kind value outside the enumerators.
  return e.detail;
}

}  // namespace

std::string HttpError::text() const { return error_text(*this, true); }

std::string HttpError::text_without_url() const { return error_text(*this, false); }

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers)
    if (ascii_iequals(h.name, name)) return h.value;
  return std::nullopt;
}

std::expected<json, HttpError> HttpResponse::json_body() const {
  // A body cut short is reported as its read error instead of being parsed as a truncated
  // document.
  if (body_error) return std::unexpected(*body_error);
  try {
    return json::parse(body);
  } catch (const json::exception& e) {
    // The parser's message quotes the token it stopped at, which may be most of the body.
    return std::unexpected(HttpError{HttpError::Kind::Decode, url, quoted_body(e.what())});
  }
}

std::expected<std::string, HttpError> HttpResponse::text_body() const {
  if (body_error) return std::unexpected(*body_error);
  return body;
}

// The detail stays empty: error_text builds the whole wording from the status.
HttpError HttpResponse::status_error() const { return HttpError{HttpError::Kind::Status, url, "", status}; }

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {}

HttpClient HttpClient::with_body_limit(std::uint64_t bytes) const {
  HttpClientOptions options = options_;
  // Only the copy gets the new limit; this client keeps its own.
  options.body_limit = bytes;
  return HttpClient(std::move(options));
}

// A new session per call, so no connection is kept between calls of one client.
HttpResult HttpClient::send(const HttpRequest& request) const { return HttpSession(*this).send(request); }

HttpResult HttpClient::send(const HttpRequest& request, const BodySink& sink) const {
  return HttpSession(*this).send(request, &sink);
}

HttpResult HttpClient::get(std::string url, std::vector<Header> headers) const {
  return send(HttpRequest{"GET", std::move(url), std::move(headers), std::nullopt});
}

HttpResult HttpClient::post_json(std::string url, const json& body, std::vector<Header> headers) const {
  headers.push_back({"Content-Type", "application/json"});
  return send(HttpRequest{"POST", std::move(url), std::move(headers), dump_compact(body)});
}

HttpResult HttpClient::post_form(std::string url, const std::vector<std::pair<std::string, std::string>>& fields,
                                 std::vector<Header> headers) const {
  std::string body;
  for (const auto& [key, value] : fields) {
    // Pairs are joined in the given order with '&'; no fields give an empty body.
    if (!body.empty()) body += '&';
    body += form_encode(key) + '=' + form_encode(value);
  }
  headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  return send(HttpRequest{"POST", std::move(url), std::move(headers), std::move(body)});
}

std::string form_encode(std::string_view value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    // Letters, digits and -._* pass as they are, a space becomes '+', and every other byte becomes
    // %XX in upper-case hex: "a b&" becomes "a+b%26".
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string quoted_body(std::string_view text) {
  // The limit counts bytes: a text of up to kQuotedBodyLimit bytes comes back whole.
  if (text.size() <= kQuotedBodyLimit) return std::string(text);
  std::size_t end = kQuotedBodyLimit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // a continuation byte
  return std::string(text.substr(0, end)) + "…";
}

std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t KiB = 1024, MiB = KiB * KiB;
  // A unit is used only when it divides exactly: 33554432 gives "32 MiB", 65536 gives "64 KiB",
  // but 1536 stays "1536 bytes".
  if (bytes >= MiB && bytes % MiB == 0) return std::to_string(bytes / MiB) + " MiB";
  if (bytes >= KiB && bytes % KiB == 0) return std::to_string(bytes / KiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace vexo::net
