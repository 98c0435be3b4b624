#include "net/http_client.hpp"

// inet_pton: the same call in both socket libraries.
#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "net/curl_library.hpp"

namespace vexo::net {
namespace {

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

constexpr std::size_t kKeptErrorBody = 64 * 1024;
constexpr int kMaxRedirects = 10;

bool is_success(long status) { return status >= 200 && status < 300; }

struct Transfer {
  CURL* easy = nullptr;
  HttpResponse response;
  const BodySink* sink = nullptr;
  std::uint64_t received = 0;  // bytes handed to the sink
  bool too_large = false;
  std::optional<std::string> write_error;
  // The stall watch: when the byte counts last moved.
  std::optional<std::chrono::milliseconds> stall_timeout;
  curl_off_t last_down = -1, last_up = -1;
  std::chrono::steady_clock::time_point last_move = std::chrono::steady_clock::now();
  bool stalled = false;
};

std::optional<std::uint64_t> announced_length(const Transfer& t) {
  if (t.response.header("Content-Encoding")) return std::nullopt;  // the length of the encoded form
  curl_off_t length = -1;
  if (curl().easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(length);
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t->sink) {
    t->response.body.append(data, n);
    return n;
  }
  long status = 0;
  curl().easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  if (!is_success(status)) {
    t->response.body.append(data, std::min(n, kKeptErrorBody - std::min(kKeptErrorBody, t->response.body.size())));
    return n;
  }
  if (t->sink->limit && t->received + n > *t->sink->limit) {
    t->too_large = true;
    return 0;  // curl ends the transfer with a write error
  }
  if (t->sink->write) {
    if (auto written = t->sink->write(std::string_view(data, n)); !written) {
      t->write_error = written.error();
      return 0;
    }
  }
  t->received += n;
  if (t->sink->progress) t->sink->progress(t->received, announced_length(*t));
  return n;
}

int on_transfer_info(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (down != t->last_down || up != t->last_up) {
    t->last_down = down;
    t->last_up = up;
    t->last_move = now;
    return 0;
  }
  if (now - t->last_move < *t->stall_timeout) return 0;
  t->stalled = true;
  return 1;  // aborts the transfer
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& response = static_cast<Transfer*>(user)->response;
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    response.headers.clear();  // a new response after a 100 Continue
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    response.headers.push_back({trim_crlf(line.substr(0, colon)), trim_crlf(line.substr(colon + 1))});
  }
  return size * count;
}

std::string duration_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

std::string cause_text(CURLcode code, const char* buffer) {
  if (code == CURLE_OPERATION_TIMEDOUT) return "operation timed out";
  if (buffer && *buffer) return buffer;
  return curl().easy_strerror(code);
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
    case Kind::TooLarge:
      return "response body for url (" + url + ") is too large: " + detail;
    case Kind::Write:
      return detail;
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
    case Kind::TooLarge:
      return "response body is too large: " + detail;
    case Kind::Write:
      return detail;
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

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {}

void HttpClient::configure(CURL* easy) const {
  // Only web addresses: an address from a pack or an answer must never read a local file.
  curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl().easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl().easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
  if (options_.user_agent) curl().easy_setopt(easy, CURLOPT_USERAGENT, options_.user_agent->c_str());
  if (options_.timeout) curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout->count()));
  if (options_.connect_timeout)
    curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout->count()));
  if (options_.stall_timeout) {
    // curl's own speed check judges a window of several seconds; `perform` adds an exact watch.
    curl().easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl().easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max<long long>(1, (options_.stall_timeout->count() + 999) / 1000)));
  }
}

namespace {

bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

struct UrlFree {
  void operator()(CURLU* url) const { curl().url_cleanup(url); }
};
using ParsedUrl = std::unique_ptr<CURLU, UrlFree>;

// The address as curl reads it; null when it does not parse (or curl cannot be loaded).
ParsedUrl parse_url(const std::string& url) {
  if (!load_curl()) return nullptr;
  ParsedUrl handle(curl().url());
  if (!handle || curl().url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return nullptr;
  return handle;
}

std::optional<std::string> url_part(const ParsedUrl& url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl().url_get(url.get(), part, &value, flags) != CURLUE_OK) return std::nullopt;
  std::string out = value ? value : "";
  curl().free(value);
  return out;
}

// Scheme, host and port: a header meant for one origin is not handed to another.
std::string origin_of(const std::string& url) {
  auto parsed = parse_url(url);
  if (!parsed) return url;
  std::string origin;
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT})
    origin += url_part(parsed, part, CURLU_DEFAULT_PORT).value_or("") + "|";
  return origin;
}

bool is_web_address(const std::string& url) {
  auto parsed = parse_url(url);
  auto scheme = parsed ? url_part(parsed, CURLUPART_SCHEME) : std::nullopt;
  return scheme && (iequals(*scheme, "http") || iequals(*scheme, "https"));
}

HttpError no_answer(const std::string& url, std::string detail) {
  return HttpError{HttpError::Kind::Send, url, std::move(detail)};
}

}  // namespace

HttpResult HttpClient::send(const HttpRequest& request) const { return follow(request, nullptr); }

HttpResult HttpClient::send(const HttpRequest& request, const BodySink& sink) const { return follow(request, &sink); }

// Each hop is a transfer of its own, so every address is checked before it is asked, and a hop
// that gets no answer makes the whole request one that got no answer. The total time covers all
// hops together.
HttpResult HttpClient::follow(const HttpRequest& request, const BodySink* sink) const {
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  const auto time_left = [&]() -> std::optional<std::chrono::milliseconds> {
    if (!options_.timeout) return std::nullopt;
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    return std::max(std::chrono::milliseconds(1), *options_.timeout - spent);
  };
  HttpRequest current = request;
  for (int hop = 0;; ++hop) {
    HttpResult result = perform(current, sink, time_left());
    if (!result) return std::unexpected(no_answer(request.url, result.error().detail));
    if (!is_redirect(result->status) || result->location.empty()) return result;
    if (hop == kMaxRedirects) return std::unexpected(no_answer(request.url, "too many redirects"));
    if (!is_web_address(result->location))
      return std::unexpected(no_answer(request.url, "refused a redirect to a non-web address"));
    if (options_.secure_redirects_only && !is_secure_address(result->location))
      return std::unexpected(no_answer(request.url, "refused a redirect to a non-secure address"));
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

HttpResult HttpClient::perform(const HttpRequest& request, const BodySink* sink,
                               std::optional<std::chrono::milliseconds> time_left) const {
  auto library = load_curl();
  if (!library) return std::unexpected(HttpError{HttpError::Kind::Send, request.url, library.error()});
  std::unique_ptr<CURL, decltype(curl().easy_cleanup)> easy(curl().easy_init(), curl().easy_cleanup);
  if (!easy) return std::unexpected(HttpError{HttpError::Kind::Send, request.url, "cannot create a transfer"});
  configure(easy.get());
  curl().easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 0L);
  if (time_left) curl().easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(time_left->count()));

  Transfer transfer;
  transfer.easy = easy.get();
  transfer.sink = sink;
  if (options_.stall_timeout) {
    transfer.stall_timeout = options_.stall_timeout;
    curl().easy_setopt(easy.get(), CURLOPT_XFERINFOFUNCTION, on_transfer_info);
    curl().easy_setopt(easy.get(), CURLOPT_XFERINFODATA, &transfer);
    curl().easy_setopt(easy.get(), CURLOPT_NOPROGRESS, 0L);
  }
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl().easy_setopt(easy.get(), CURLOPT_URL, request.url.c_str());
  curl().easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, error_buffer);
  curl().easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, on_body);
  curl().easy_setopt(easy.get(), CURLOPT_WRITEDATA, &transfer);
  curl().easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, on_header);
  curl().easy_setopt(easy.get(), CURLOPT_HEADERDATA, &transfer);

  if (request.method == "GET") {
    curl().easy_setopt(easy.get(), CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl().easy_setopt(easy.get(), CURLOPT_NOBODY, 1L);
  } else {
    curl().easy_setopt(easy.get(), CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // A request with a method that carries a body always sends one (empty when none was given),
  // so the peer sees a Content-Length instead of waiting for a body that never comes.
  bool sends_body = request.body || request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
  if (sends_body) {
    const std::string& body = request.body ? *request.body : std::string();
    curl().easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl().easy_setopt(easy.get(), CURLOPT_COPYPOSTFIELDS, body.c_str());
    // Setting a body turns curl's method into POST; put the asked method back.
    curl().easy_setopt(easy.get(), CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  curl_slist* header_list = nullptr;
  for (const auto& h : request.headers) header_list = curl().slist_append(header_list, (h.name + ": " + h.value).c_str());
  // curl would otherwise send "Expect: 100-continue" for larger bodies and wait for it.
  header_list = curl().slist_append(header_list, "Expect:");
  curl().easy_setopt(easy.get(), CURLOPT_HTTPHEADER, header_list);

  CURLcode code = curl().easy_perform(easy.get());
  curl().slist_free_all(header_list);

  long status = 0;
  curl().easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  char* final_url = nullptr;
  curl().easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &final_url);
  transfer.response.status = status;
  transfer.response.url = final_url ? final_url : request.url;
  char* location = nullptr;
  if (curl().easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
    transfer.response.location = location;

  if (code != CURLE_OK) {
    const std::string& url = transfer.response.url;
    std::string cause = transfer.stalled ? "nothing received for " + duration_text(*options_.stall_timeout)
                                         : cause_text(code, error_buffer);
    if (status == 0) return std::unexpected(HttpError{HttpError::Kind::Send, request.url, cause});
    if (transfer.too_large)
      transfer.response.body_error =
          HttpError{HttpError::Kind::TooLarge, url, "more than " + std::to_string(*sink->limit) + " bytes"};
    else if (transfer.write_error)
      transfer.response.body_error = HttpError{HttpError::Kind::Write, url, *transfer.write_error};
    else
      transfer.response.body_error = HttpError{HttpError::Kind::Body, url, cause};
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
  auto parsed = parse_url(std::string(url));
  if (!parsed) return false;
  std::string s = url_part(parsed, CURLUPART_SCHEME).value_or(""), h = url_part(parsed, CURLUPART_HOST).value_or("");
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
  if (s == "https") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return h == "localhost" || h == "[::1]";
}

std::optional<std::string> url_error(const std::string& url) {
  auto library = load_curl();
  if (!library) return library.error();
  ParsedUrl handle(curl().url());
  if (!handle) return "out of memory";
  CURLUcode code = curl().url_set(handle.get(), CURLUPART_URL, url.c_str(), 0);
  if (code != CURLUE_OK) return curl().url_strerror(code);
  return std::nullopt;
}

}  // namespace vexo::net
