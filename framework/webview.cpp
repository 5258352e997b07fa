/*
 * Builds and recognises addresses of the local origin by its fixed prefix, and gives each
 * load-failure class a short name.
 */
#include "framework/webview.h"

namespace kelvaro::framework {

std::string local_url(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string url(kLocalOriginPrefix);
  url.append(path);
  return url;
}

LocalOrigin classify_origin(std::string_view url) {
  return url.starts_with(kLocalOriginPrefix) ? LocalOrigin::Local : LocalOrigin::Elsewhere;
}

std::string_view to_string(OfflineClass kind) {
  switch (kind) {
    case OfflineClass::NameNotResolved: return "name-not-resolved";
    case OfflineClass::CannotConnect: return "cannot-connect";
    case OfflineClass::TimedOut: return "timed-out";
    case OfflineClass::ConnectionReset: return "connection-reset";
    case OfflineClass::Disconnected: return "disconnected";
    case OfflineClass::ServerUnreachable: return "server-unreachable";
    case OfflineClass::Certificate: return "certificate";
    case OfflineClass::TooManyRedirects: return "too-many-redirects";
    case OfflineClass::RefusedAddress: return "refused-address";
    case OfflineClass::Other: return "other";
  }
  // Reached only for a value outside the listed enumerators, such as one cast from a number.
  return "other";
}

}  // namespace kelvaro::framework
