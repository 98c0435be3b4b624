#include "net/http_session.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include "util/unicode.hpp"

namespace vexo::net {
namespace {

// Once per process, before the first handle: the global set-up is not for two threads at once.
void init_curl() {
  static std::once_flag done;
  std::call_once(done, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct HttpSession::Handle {
  CURL* easy = nullptr;
  ~Handle() {
    if (easy) curl_easy_cleanup(easy);
  }
};

namespace {

std::string trim_crlf(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

constexpr int kMaxRedirects = 10;

bool is_success(long status) { return status >= 200 && status < 300; }
bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// What one hop's callbacks share with `perform`.
struct Transfer {
  CURL* easy = nullptr;
  HttpResponse response;
  const BodySink* sink = nullptr;
  std::optional<std::uint64_t> memory_limit;  // of a body kept in `response.body`
  std::uint64_t error_limit = kErrorBodyLimit;  // of an error answer's body
  std::uint64_t received = 0;                 // bytes handed to the sink
  // Why the body callback ended the transfer, when it did.
  enum class Stop { None, ErrorBodyCut, MemoryLimit, SinkWrite } stop = Stop::None;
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
  if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(length);
}

// Keeps what fits under `limit` in `body`; false once the body went past it.
bool keep_in_memory(std::string& body, std::string_view piece, std::uint64_t limit) {
  const std::uint64_t room = limit - std::min<std::uint64_t>(limit, body.size());
  body.append(piece.data(), static_cast<std::size_t>(std::min<std::uint64_t>(room, piece.size())));
  return piece.size() <= room;
}

// Returning less than the piece's size makes curl end the transfer at once: nothing more is
// read or decoded, so a body past its limit costs no more memory than the limit.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  const std::string_view piece(data, n);
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  if (!is_success(status)) {
    if (keep_in_memory(t->response.body, piece, t->error_limit)) return n;
    t->stop = Transfer::Stop::ErrorBodyCut;
    return 0;
  }
  if (!t->sink) {
    if (!t->memory_limit) {
      t->response.body.append(piece);
      return n;
    }
    if (keep_in_memory(t->response.body, piece, *t->memory_limit)) return n;
    t->stop = Transfer::Stop::MemoryLimit;
    return 0;
  }
  if (t->sink->write) {
    if (auto written = t->sink->write(piece); !written) {
      t->write_error = written.error();
      t->stop = Transfer::Stop::SinkWrite;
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
  return curl_easy_strerror(code);
}

// The client's settings on a fresh (or freshly reset) handle. Redirects are never curl's own:
// `send` judges each hop before it is asked.
void configure(CURL* easy, const HttpClientOptions& options) {
  // Only web addresses: an address from a pack or an answer must never read a local file.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
  if (options.user_agent) curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent->c_str());
  if (options.connect_timeout)
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout->count()));
  if (options.stall_timeout) {
    // curl's own speed check judges a window of several seconds; `perform` adds an exact watch.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max<long long>(1, (options.stall_timeout->count() + 999) / 1000)));
  }
}

HttpError no_answer(const std::string& url, std::string detail) {
  return HttpError{HttpError::Kind::Send, url, std::move(detail)};
}

}  // namespace

HttpSession::HttpSession(HttpClient client) : client_(std::move(client)), handle_(std::make_unique<Handle>()) {}
HttpSession::~HttpSession() = default;

HttpResult HttpSession::get(std::string url) { return send(HttpRequest{"GET", std::move(url), {}, std::nullopt}); }

// Each hop is a transfer of its own, so every address is checked before it is asked, and a hop
// that gets no answer makes the whole request one that got no answer. The total time covers all
// hops together.
HttpResult HttpSession::send(const HttpRequest& request, const BodySink* sink) {
  using Clock = std::chrono::steady_clock;
  const auto& options = client_.options();
  const auto started = Clock::now();
  const auto time_left = [&]() -> std::optional<std::chrono::milliseconds> {
    if (!options.timeout) return std::nullopt;
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    return std::max(std::chrono::milliseconds(1), *options.timeout - spent);
  };
  HttpRequest current = request;
  for (int hop = 0;; ++hop) {
    HttpResult result = perform(current, sink, time_left());
    if (!result) return std::unexpected(no_answer(request.url, result.error().detail));
    if (!is_redirect(result->status) || result->location.empty()) return result;
    if (hop == kMaxRedirects) return std::unexpected(no_answer(request.url, "too many redirects"));
    if (!is_web_address(result->location))
      return std::unexpected(no_answer(request.url, "refused a redirect to a non-web address"));
    if (options.secure_redirects_only && !is_secure_address(result->location))
      return std::unexpected(no_answer(request.url, "refused a redirect to a non-secure address"));
    if (result->status == 303 || ((result->status == 301 || result->status == 302) && current.method == "POST")) {
      current.method = "GET";
      current.body.reset();
      std::erase_if(current.headers, [](const Header& h) { return ascii_iequals(h.name, "Content-Type"); });
    }
    if (!same_origin(result->location, current.url))
      std::erase_if(current.headers, [](const Header& h) { return ascii_iequals(h.name, "Authorization"); });
    current.url = result->location;
  }
}

HttpResult HttpSession::perform(const HttpRequest& request, const BodySink* sink,
                                std::optional<std::chrono::milliseconds> time_left) {
  // A reset handle keeps its connections and caches; every option is set again below.
  if (handle_->easy) {
    curl_easy_reset(handle_->easy);
  } else {
    init_curl();
    handle_->easy = curl_easy_init();
  }
  CURL* easy = handle_->easy;
  if (!easy) return std::unexpected(HttpError{HttpError::Kind::Send, request.url, "cannot create a transfer"});
  const auto& options = client_.options();
  configure(easy, options);
  if (time_left) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(time_left->count()));

  Transfer transfer;
  transfer.easy = easy;
  transfer.sink = sink;
  transfer.memory_limit = options.body_limit;
  transfer.error_limit = options.error_body_limit.value_or(kErrorBodyLimit);
  if (options.stall_timeout) {
    transfer.stall_timeout = options.stall_timeout;
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_transfer_info);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  }
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);

  if (request.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // A request with a method that carries a body always sends one (empty when none was given),
  // so the peer sees a Content-Length instead of waiting for a body that never comes.
  bool sends_body = request.body || request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
  if (sends_body) {
    const std::string& body = request.body ? *request.body : std::string();
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    // Setting a body turns curl's method into POST; put the asked method back.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  curl_slist* header_list = nullptr;
  for (const auto& h : request.headers) header_list = curl_slist_append(header_list, (h.name + ": " + h.value).c_str());
  // curl would otherwise send "Expect: 100-continue" for larger bodies and wait for it.
  header_list = curl_slist_append(header_list, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list);

  CURLcode code = curl_easy_perform(easy);
  curl_slist_free_all(header_list);
  // The list is gone: a later reset must not find it set.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);

  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  char* final_url = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &final_url);
  transfer.response.status = status;
  transfer.response.url = final_url ? final_url : request.url;
  char* location = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
    transfer.response.location = location;

  if (code != CURLE_OK) {
    const std::string& url = transfer.response.url;
    std::string cause = transfer.stalled ? "nothing received for " + duration_text(*options.stall_timeout)
                                         : cause_text(code, error_buffer);
    using Stop = Transfer::Stop;
    if (status == 0) return std::unexpected(HttpError{HttpError::Kind::Send, request.url, cause});
    switch (transfer.stop) {
      case Stop::ErrorBodyCut:
        break;  // the part of an error answer that is read at all
      case Stop::MemoryLimit:
        transfer.response.body_error = HttpError{HttpError::Kind::TooLarge, url,
                                                 "the answer is larger than " + size_text(*options.body_limit)};
        break;
      case Stop::SinkWrite:
        transfer.response.body_error = HttpError{HttpError::Kind::Write, url, *transfer.write_error};
        break;
      case Stop::None:
        transfer.response.body_error = HttpError{HttpError::Kind::Body, url, cause};
        break;
    }
  }
  return std::move(transfer.response);
}

}  // namespace vexo::net
