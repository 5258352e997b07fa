#include "framework/gtk/load_errors.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

namespace kelvaro::framework::gtk {

// Name resolution comes back as a resolver error; connection trouble as an I/O error from the
// socket layer; a refused certificate as a TLS error; a redirect loop from the HTTP session; an
// address the engine will not load from its own network and policy layers.
OfflineClass classify_load_error(GQuark domain, int code) {
  if (domain == G_TLS_ERROR) return OfflineClass::Certificate;
  if (domain == SOUP_SESSION_ERROR && code == SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS) {
    return OfflineClass::TooManyRedirects;
  }
  if ((domain == WEBKIT_NETWORK_ERROR && code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) ||
      (domain == WEBKIT_POLICY_ERROR && (code == WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI ||
                                         code == WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT))) {
    return OfflineClass::RefusedAddress;
  }
  if (domain == G_RESOLVER_ERROR) {
    return code == G_RESOLVER_ERROR_NOT_FOUND || code == G_RESOLVER_ERROR_TEMPORARY_FAILURE
               ? OfflineClass::NameNotResolved
               : OfflineClass::Other;
  }
  if (domain == G_IO_ERROR) {
    switch (code) {
      case G_IO_ERROR_HOST_NOT_FOUND: return OfflineClass::NameNotResolved;
      case G_IO_ERROR_CONNECTION_REFUSED: return OfflineClass::CannotConnect;
      case G_IO_ERROR_TIMED_OUT: return OfflineClass::TimedOut;
      case G_IO_ERROR_CONNECTION_CLOSED: return OfflineClass::ConnectionReset;  // also BROKEN_PIPE
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_NOT_CONNECTED: return OfflineClass::Disconnected;
      case G_IO_ERROR_HOST_UNREACHABLE: return OfflineClass::ServerUnreachable;
      default: return OfflineClass::Other;
    }
  }
  return OfflineClass::Other;
}

}  // namespace kelvaro::framework::gtk
