#include "framework/gtk/load_errors.h"

#include <gio/gio.h>

namespace kelvaro::framework::gtk {

// Name resolution comes back as a resolver error; connection trouble as an I/O error from the
// socket layer. TLS errors, cancellations, policy stops and engine errors are all "other".
OfflineClass classify_load_error(GQuark domain, int code) {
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
