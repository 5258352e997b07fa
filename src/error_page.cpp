#include "src/error_page.h"

#include "src/policy.h"

namespace kelvaro::shell {

std::string_view failure_word(fw::OfflineClass kind) {
  switch (kind) {
    case fw::OfflineClass::Certificate: return "certificate";
    case fw::OfflineClass::TooManyRedirects: return "redirects";
    case fw::OfflineClass::RefusedAddress: return "refused";
    case fw::OfflineClass::Other: return "other";
    case fw::OfflineClass::NameNotResolved:
    case fw::OfflineClass::CannotConnect:
    case fw::OfflineClass::TimedOut:
    case fw::OfflineClass::ConnectionReset:
    case fw::OfflineClass::Disconnected:
    case fw::OfflineClass::ServerUnreachable: return "unreachable";
  }
  return "other";
}

Url error_address(const Url& local_error, std::string_view failed_address, fw::OfflineClass kind) {
  Url address = local_error;
  address.set_query(std::nullopt);
  address.append_query_pairs(
      {{"to", std::string(failed_address)}, {"why", std::string(failure_word(kind))}});
  return address;
}

std::optional<Url> failed_load_redirect(const Places& places, const Url& local_start,
                                        const Url& local_error, std::string_view failed_address,
                                        fw::OfflineClass kind) {
  // A local page that failed is left as it is.
  if (page_source(failed_address) == PageSource::Local) return std::nullopt;
  // A platform page that cannot be reached waits on the offline page.
  if (auto offline = offline_redirect(places, local_start, failed_address, kind)) return offline;
  // Any other failure is explained on the error page.
  return error_address(local_error, failed_address, kind);
}

}  // namespace kelvaro::shell
