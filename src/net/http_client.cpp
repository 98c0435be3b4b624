#include "net/http_client.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace vexo::net {
namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trim_crlf(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

struct Transfer {
  HttpResponse response;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->response.body.append(data, size * count);
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& response = static_cast<Transfer*>(user)->response;
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    response.headers.clear();  // a new response after a redirect or a 100 Continue
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    response.headers.push_back({trim_crlf(line.substr(0, colon)), trim_crlf(line.substr(colon + 1))});
  }
  return size * count;
}

std::string cause_text(CURLcode code, const char* buffer) {
  if (code == CURLE_OPERATION_TIMEDOUT) return "operation timed out";
  if (buffer && *buffer) return buffer;
  return curl_easy_strerror(code);
}

}  // namespace

std::string HttpError::text() const {
  switch (kind) {
    case Kind::Send:
      return "error sending request for url (" + url + "): " + detail;
    case Kind::Body:
      return "error reading a body from connection for url (" + url + "): " + detail;
    case Kind::Decode:
      return "error decoding response body: " + detail;
    case Kind::Status:
      return std::string(status < 500 ? "HTTP status client error (" : "HTTP status server error (") +
             status_text(status) + ") for url (" + url + ")";
  }
  return detail;
}

std::string HttpError::text_without_url() const {
  switch (kind) {
    case Kind::Send:
      return "error sending request: " + detail;
    case Kind::Body:
      return "error reading a body from connection: " + detail;
    case Kind::Decode:
      return "error decoding response body: " + detail;
    case Kind::Status:
      return std::string(status < 500 ? "HTTP status client error (" : "HTTP status server error (") +
             status_text(status) + ")";
  }
  return detail;
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers)
    if (iequals(h.name, name)) return h.value;
  return std::nullopt;
}

std::expected<json, HttpError> HttpResponse::json_body() const {
  if (body_error) return std::unexpected(*body_error);
  try {
    return json::parse(body);
  } catch (const json::exception& e) {
    return std::unexpected(HttpError{HttpError::Kind::Decode, url, e.what()});
  }
}

std::expected<std::string, HttpError> HttpResponse::text_body() const {
  if (body_error) return std::unexpected(*body_error);
  return body;
}

HttpError HttpResponse::status_error() const { return HttpError{HttpError::Kind::Status, url, "", status}; }

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) { global_init(); }

void HttpClient::configure(CURL* easy) const {
  // Only web addresses: an address from a pack or an answer must never read a local file.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
  if (options_.user_agent) curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.user_agent->c_str());
  if (options_.timeout) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout->count()));
}

namespace {

bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Scheme, host and port: a header meant for one origin is not handed to another.
std::string origin_of(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
  std::string origin;
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* value = nullptr;
    curl_url_get(handle.get(), part, &value, CURLU_DEFAULT_PORT);
    origin += std::string(value ? value : "") + "|";
    curl_free(value);
  }
  return origin;
}

}  // namespace

HttpResult HttpClient::send(const HttpRequest& request) const {
  if (!options_.secure_redirects_only) return perform(request, true);
  HttpRequest current = request;
  for (int hop = 0;; ++hop) {
    HttpResult result = perform(current, false);
    if (!result || !is_redirect(result->status) || result->location.empty() || hop == 10) return result;
    if (!is_secure_address(result->location))
      return std::unexpected(HttpError{HttpError::Kind::Send, request.url, "refused a redirect to a non-secure address"});
    if (result->status == 303 || ((result->status == 301 || result->status == 302) && current.method == "POST")) {
      current.method = "GET";
      current.body.reset();
      std::erase_if(current.headers, [](const Header& h) { return iequals(h.name, "Content-Type"); });
    }
    if (origin_of(result->location) != origin_of(current.url))
      std::erase_if(current.headers, [](const Header& h) { return iequals(h.name, "Authorization"); });
    current.url = result->location;
  }
}

HttpResult HttpClient::perform(const HttpRequest& request, bool follow_redirects) const {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return std::unexpected(HttpError{HttpError::Kind::Send, request.url, "cannot create a transfer"});
  configure(easy.get());
  if (!follow_redirects) curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 0L);

  Transfer transfer;
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(easy.get(), CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &transfer);

  if (request.method == "GET") {
    curl_easy_setopt(easy.get(), CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(easy.get(), CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy.get(), CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // A request with a method that carries a body always sends one (empty when none was given),
  // so the peer sees a Content-Length instead of waiting for a body that never comes.
  bool sends_body = request.body || request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
  if (sends_body) {
    const std::string& body = request.body ? *request.body : std::string();
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy.get(), CURLOPT_COPYPOSTFIELDS, body.c_str());
    // Setting a body turns curl's method into POST; put the asked method back.
    curl_easy_setopt(easy.get(), CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  curl_slist* header_list = nullptr;
  for (const auto& h : request.headers) header_list = curl_slist_append(header_list, (h.name + ": " + h.value).c_str());
  // curl would otherwise send "Expect: 100-continue" for larger bodies and wait for it.
  header_list = curl_slist_append(header_list, "Expect:");
  curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, header_list);

  CURLcode code = curl_easy_perform(easy.get());
  curl_slist_free_all(header_list);

  long status = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  char* final_url = nullptr;
  curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &final_url);
  transfer.response.status = status;
  transfer.response.url = final_url ? final_url : request.url;
  char* location = nullptr;
  if (!follow_redirects && curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
    transfer.response.location = location;

  if (code != CURLE_OK) {
    if (status == 0)
      return std::unexpected(HttpError{HttpError::Kind::Send, request.url, cause_text(code, error_buffer)});
    transfer.response.body_error = HttpError{HttpError::Kind::Body, transfer.response.url, cause_text(code, error_buffer)};
  }
  return std::move(transfer.response);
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

bool is_secure_address(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(handle.get(), CURLUPART_HOST, &host, 0);
  std::string s = scheme ? scheme : "", h = host ? host : "";
  curl_free(scheme);
  curl_free(host);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
  if (s == "https") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return h == "localhost" || h == "[::1]";
}

}  // namespace vexo::net
