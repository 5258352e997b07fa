#include "src/agency.h"

#include <algorithm>

namespace kelvaro::shell {
namespace {

constexpr std::string_view kPanelPath = "/panel";
constexpr std::string_view kAgencyPathPrefix = "/e/";

bool is_agency_name_character(char c) {
  return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

// The origin without its query and fragment: every agency address is built on it.
Url origin_base(const Places& places) {
  Url base = places.origin;
  base.set_query(std::nullopt);
  base.set_fragment(std::nullopt);
  return base;
}

// The agency as a subdomain of the root host: "<name>.<root>" with path /panel.
std::optional<Url> subdomain_agency(Url base, std::string_view host, std::string_view name) {
  if (name == "www") return std::nullopt;
  if (!is_agency_name(name)) return std::nullopt;  // a deeper subdomain holds a dot
  if (base.set_hostname(host) == url::SetResult::Refused) return std::nullopt;
  base.set_pathname(kPanelPath);
  return base;
}

// The agency under the root host's path: /e/<name>/panel.
std::optional<Url> path_agency(Url base, std::string_view path) {
  if (!path.starts_with(kAgencyPathPrefix)) return std::nullopt;
  const std::string_view after = path.substr(kAgencyPathPrefix.size());
  const std::string_view name = after.substr(0, after.find('/'));
  if (!is_agency_name(name)) return std::nullopt;
  base.set_pathname(std::string(kAgencyPathPrefix) + std::string(name) + std::string(kPanelPath));
  return base;
}

}  // namespace

bool is_agency_name(std::string_view text) {
  if (text.empty() || text.front() == '-') return false;
  return std::all_of(text.begin(), text.end(), is_agency_name_character);
}

std::optional<Url> agency_address(const Places& places, const Url& address) {
  // Only the platform's own addresses.
  if (is_own(places, address) == Ownership::Foreign) return std::nullopt;
  const auto host = address.host();
  if (!host) return std::nullopt;
  // The result takes the origin's scheme, user info and port.
  Url base = origin_base(places);
  // A subdomain of the root host names the agency; the path form is then not tried.
  const std::string suffix = "." + places.root;
  if (host->ends_with(suffix)) {
    const std::string_view name = std::string_view(*host).substr(0, host->size() - suffix.size());
    return subdomain_agency(std::move(base), *host, name);
  }
  // On the root host itself, the path names the agency.
  return path_agency(std::move(base), address.path());
}

std::optional<AgencyPage> agency_of_page(const Places& places, const Url& page) {
  // The page must belong to an agency.
  auto agency = agency_address(places, page);
  if (!agency) return std::nullopt;
  // Its path must begin with the panel's path.
  const std::string page_path = page.path();
  const std::string panel_path = agency->path();
  if (!page_path.starts_with(panel_path)) return std::nullopt;
  // What follows is empty or a further segment, never a continuation of the last one.
  std::string rest = page_path.substr(panel_path.size());
  if (!rest.empty() && rest.front() != '/') return std::nullopt;
  return AgencyPage{*std::move(agency), std::move(rest)};
}

std::string agency_text(const Url& address) {
  // Host, with the port when it is not the scheme's default.
  std::string text = address.host().value_or("");
  if (const auto port = address.port()) text += ":" + std::to_string(*port);
  // Path without one trailing "/panel", then without trailing slashes.
  std::string path = address.path();
  if (path.ends_with(kPanelPath)) path.resize(path.size() - kPanelPath.size());
  while (path.ends_with('/')) path.pop_back();
  return text + path;
}

}  // namespace kelvaro::shell
