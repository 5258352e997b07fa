/*
 * Tests classify_load_error, which maps a GError domain and code from GIO, GIO's TLS errors,
 * libsoup or WebKit onto an OfflineClass. Resolver failures and host-not-found count as name
 * resolution. Both TLS codes shown count as certificate problems. Unknown protocols and the policy
 * refusals shown count as a refused address. Cancellation, parse errors and generic failures fall
 * to Other.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "framework/gtk/load_errors.h"

namespace fw = kelvaro::framework;

TEST(LoadErrors, MapOntoTheOfflineClassesAndTheKindsTheErrorPageNames) {
  struct Case {
    GQuark domain;
    int code;
    fw::OfflineClass kind;
  };
  using K = fw::OfflineClass;
  const std::vector<Case> cases = {
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, K::NameNotResolved},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, K::NameNotResolved},
      {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, K::NameNotResolved},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, K::CannotConnect},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, K::TimedOut},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, K::ConnectionReset},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, K::Disconnected},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, K::ServerUnreachable},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, K::Other},
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, K::Certificate},
      {G_TLS_ERROR, G_TLS_ERROR_NOT_TLS, K::Certificate},
      {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS, K::TooManyRedirects},
      {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING, K::Other},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, K::RefusedAddress},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, K::RefusedAddress},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, K::RefusedAddress},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, K::Other},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, K::Other},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, K::Other},
  };
  for (const auto& c : cases) {
    // g_quark_to_string prints the domain's registered name, so a failing row is readable.
    EXPECT_EQ(kelvaro::framework::gtk::classify_load_error(c.domain, c.code), c.kind)
        << g_quark_to_string(c.domain) << " " << c.code;
  }
}
