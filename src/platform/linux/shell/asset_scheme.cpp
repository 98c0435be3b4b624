// Serves the embedded front end to the web views through the custom scheme.
#include <memory>

#include "platform/linux/shell/gtk_shell.hpp"

namespace vexo::platform::gtk {
namespace {

// Owned by WebKit once registered: the destroy callback passed with it deletes it together with
// the scheme.
struct SchemeData {
  AssetTable assets;
};

// An absent or empty path is served as "/". Percent escapes are decoded, and the raw path is kept
// when decoding gives nothing.
std::string request_path(WebKitURISchemeRequest* request) {
  const char* raw = webkit_uri_scheme_request_get_path(request);
  if (!raw || !*raw) return "/";
  char* decoded = g_uri_unescape_string(raw, nullptr);
  std::string path = decoded ? decoded : raw;
  g_free(decoded);
  return path;
}

// Answers each request from the asset table. An unknown path finishes with a not-found error. A
// failed decompression finishes with a failure carrying its text. Otherwise the request gets a 200
// response with the asset's content type and no-cache.
void serve(WebKitURISchemeRequest* request, gpointer user_data) {
  auto* data = static_cast<SchemeData*>(user_data);
  std::string path = request_path(request);
  const EmbeddedAsset* asset = resolve_asset(data->assets, path);
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not among the embedded files", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto body = decompress_asset(*asset);
  if (!body) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, body.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The decompressed text moves to the heap so GBytes can point at it without a copy; the free
  // function deletes the string when the last reference to the bytes is dropped.
  auto* bytes_owner = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(bytes_owner->data(), bytes_owner->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, bytes_owner);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  std::string type(asset->content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  // The memory stream holds its own reference to the bytes, so dropping this one leaves the string
  // alive while the stream still reads it.
  g_bytes_unref(bytes);
}

}  // namespace

// Registers serve for kAssetScheme on the context and hands it a heap copy of the table. It then
// marks the scheme as secure and CORS-enabled in the context's security manager.
void register_asset_scheme(WebKitWebContext* context, AssetTable assets) {
  webkit_web_context_register_uri_scheme(context, kAssetScheme, serve, new SchemeData{assets},
                                         [](gpointer p) { delete static_cast<SchemeData*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace vexo::platform::gtk
