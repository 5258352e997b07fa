#include <gtest/gtest.h>

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "framework/gtk/load_errors.h"

namespace fw = kelvaro::framework;

TEST(LoadErrors, MapOntoTheOfflineClasses) {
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
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, K::Other},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, K::Other},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, K::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kelvaro::framework::gtk::classify_load_error(c.domain, c.code), c.kind)
        << g_quark_to_string(c.domain) << " " << c.code;
  }
}
