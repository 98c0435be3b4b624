#pragma once
// libcurl, loaded by the first request rather than when the program starts: a game installation
// whose files are all present makes none, and loading libcurl with the thirty libraries it brings
// costs more than the rest of such an installation.
#include <curl/curl.h>

#include <expected>
#include <string>

namespace vexo::net {

struct CurlLibrary {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_share_init) share_init;
  decltype(&::curl_share_setopt) share_setopt;
  decltype(&::curl_share_cleanup) share_cleanup;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_strerror) url_strerror;
  decltype(&::curl_free) free;
};

// The library, loaded and initialised by the first call (from any thread); later calls give the
// same answer. The error names the file and what went wrong.
std::expected<const CurlLibrary*, std::string> load_curl();

// The library once `load_curl` has succeeded; for code that runs only inside a transfer.
const CurlLibrary& curl();

}  // namespace vexo::net
