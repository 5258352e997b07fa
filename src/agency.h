// Agency addresses: how the shell recognises an agency's panel among the platform's pages, and
// how it shows one as a short text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "src/places.h"
#include "url/url.h"

namespace kelvaro::shell {

// A non-empty text of '-', '0'-'9' and 'a'-'z' that does not start with '-'.
bool is_agency_name(std::string_view text);

// The panel address of the agency a platform address belongs to: the agency as a subdomain of
// the root host, or under /e/<name>/ on the root host. Built on the origin, so its scheme, user
// info and port are the origin's.
std::optional<Url> agency_address(const Places& places, const Url& address);

// A page inside an agency's panel: the panel's address and what follows its path ("" or "/...").
struct AgencyPage {
  Url agency;
  std::string rest;
};

std::optional<AgencyPage> agency_of_page(const Places& places, const Url& page);

// The short form shown to the user: host (with a non-default port) and path, without a
// trailing "/panel" and trailing slashes.
std::string agency_text(const Url& address);

}  // namespace kelvaro::shell
