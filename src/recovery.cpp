#include "src/recovery.h"

#include <string>

namespace kelvaro::shell {

Url stopped_address(const Url& local_start, std::string_view page) {
  Url address = local_start;
  address.set_query(std::nullopt);
  address.append_query_pairs({{"to", std::string(page)}, {"stopped", "1"}});
  return address;
}

fw::Recovery recover_page(const Url& local_start, const fw::ProcessEndedEvent& ended) {
  using Kind = fw::Recovery::Kind;
  // A page that ran steadily comes back at once.
  if (ended.in_a_row <= 1) return {Kind::Reload, {}, {}};
  // One whose process ends again soon after gets a pause first.
  if (ended.in_a_row <= kReloadsInARow) return {Kind::Reload, kReloadPause, {}};
  // Then it rests on the stopped page until the user tries again.
  return {Kind::Show, {}, stopped_address(local_start, ended.url).href()};
}

}  // namespace kelvaro::shell
