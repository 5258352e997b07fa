/*
 * Serves the program's local scheme inside the web engine. Each request is answered from a copy of
 * LocalContent through respond_local, with the body wrapped in GBytes and sent with content-type,
 * no-sniff, no-store and optional Content-Security-Policy headers. Registration also marks the
 * scheme as secure, CORS-enabled and display-isolated.
 */
#include "framework/gtk/local_origin.h"

#include <libsoup/soup.h>

#include <string>

#include "framework/gtk/gobject_ptr.h"
#include "framework/webview.h"

namespace kelvaro::framework::gtk {

namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& content = *static_cast<const LocalContent*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A request without a URI is answered as if it asked for the empty address.
  auto answer = respond_local(content, uri != nullptr ? uri : "");

  const auto size = static_cast<gssize>(answer.body.size());
  // The body moves into a heap string owned by the GBytes; its free function deletes the string
  // when the last reference to the bytes is dropped.
  auto* body = new std::string(std::move(answer.body));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
      body));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                        answer.status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (answer.csp)
    soup_message_headers_append(headers, "Content-Security-Policy", answer.csp->c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_local_origin(WebKitWebContext* context, const LocalContent& content) {
  const std::string scheme(kLocalScheme);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), serve, new LocalContent(content),
      [](gpointer data) { delete static_cast<LocalContent*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // Only the local pages themselves may show, frame, fetch or go to local addresses: a remote
  // page can neither tell the program is there nor dress itself in the program's own pages.
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, scheme.c_str());
}

}  // namespace kelvaro::framework::gtk
