/*
 * Builds a table of libcurl function pointers once per process. On Windows the table points at the
 * statically linked functions; elsewhere it is filled by dlopen/dlsym from the shared library.
 * After either, curl_global_init runs. The result, including any error, is kept in one heap object
 * for the life of the process. `load_curl` reports that error, and `curl` hands out the table to
 * code that runs after a successful load.
 */
#include "net/curl_library.hpp"

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <type_traits>

namespace vexo::net {
namespace {

constexpr const char* kFile = "libcurl.so.4";

struct Loaded {
  CurlLibrary library{};
  std::string error;
};

#ifdef _WIN32
// Windows links its own static libcurl (Schannel); the table points straight at it.
Loaded load() {
  Loaded out;
  auto& l = out.library;
  l.easy_init = &::curl_easy_init;
  l.easy_cleanup = &::curl_easy_cleanup;
  l.easy_reset = &::curl_easy_reset;
  l.easy_setopt = &::curl_easy_setopt;
  l.easy_getinfo = &::curl_easy_getinfo;
  l.easy_perform = &::curl_easy_perform;
  l.easy_strerror = &::curl_easy_strerror;
  l.slist_append = &::curl_slist_append;
  l.slist_free_all = &::curl_slist_free_all;
  l.share_init = &::curl_share_init;
  l.share_setopt = &::curl_share_setopt;
  l.share_cleanup = &::curl_share_cleanup;
  l.url = &::curl_url;
  l.url_cleanup = &::curl_url_cleanup;
  l.url_set = &::curl_url_set;
  l.url_get = &::curl_url_get;
  l.url_strerror = &::curl_url_strerror;
  l.free = &::curl_free;
  if (::curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) out.error = "libcurl: initialisation failed";
  return out;
}
#else
Loaded load() {
  Loaded out;
  // Never closed: handles and callbacks may outlive any owner.
  void* handle = ::dlopen(kFile, RTLD_NOW | RTLD_LOCAL);
  // dlerror may return null, so a fallback text naming the file is used instead.
  if (!handle) {
    const char* why = ::dlerror();
    out.error = why ? why : std::string(kFile) + ": cannot be loaded";
    return out;
  }
  // Each symbol is looked up and cast to its slot's own pointer type. Lookups continue after a
  // miss, but only the first missing name is kept, so the error names the earliest absent symbol
  // in this order.
  auto need = [&](const char* name, auto& slot) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(handle, name));
    if (!slot && out.error.empty()) out.error = std::string(kFile) + ": no " + name;
  };
  auto& l = out.library;
  // curl_global_init is needed only here, once, so it stays out of the table.
  decltype(&::curl_global_init) global_init = nullptr;
  need("curl_global_init", global_init);
  need("curl_easy_init", l.easy_init);
  need("curl_easy_cleanup", l.easy_cleanup);
  need("curl_easy_reset", l.easy_reset);
  need("curl_easy_setopt", l.easy_setopt);
  need("curl_easy_getinfo", l.easy_getinfo);
  need("curl_easy_perform", l.easy_perform);
  need("curl_easy_strerror", l.easy_strerror);
  need("curl_slist_append", l.slist_append);
  need("curl_slist_free_all", l.slist_free_all);
  need("curl_share_init", l.share_init);
  need("curl_share_setopt", l.share_setopt);
  need("curl_share_cleanup", l.share_cleanup);
  need("curl_url", l.url);
  need("curl_url_cleanup", l.url_cleanup);
  need("curl_url_set", l.url_set);
  need("curl_url_get", l.url_get);
  need("curl_url_strerror", l.url_strerror);
  need("curl_free", l.free);
  // Initialisation is skipped when any symbol is missing, which keeps a null `global_init` from
  // being called.
  if (out.error.empty() && global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    out.error = std::string(kFile) + ": initialisation failed";
  return out;
}
#endif

const Loaded& loaded() {
  // A failed load is cached too: later calls do not retry and get the same error text.
  static const Loaded* once = new Loaded(load());  // thread-safe; kept for the life of the process
  return *once;
}

}  // namespace

std::expected<const CurlLibrary*, std::string> load_curl() {
  const Loaded& l = loaded();
  if (!l.error.empty()) return std::unexpected(l.error);
  return &l.library;
}

// Returns the table without looking at the error, so calls through it rely on an earlier
// successful `load_curl`.
const CurlLibrary& curl() { return loaded().library; }

}  // namespace vexo::net
