#include "src/policy.h"

#include <algorithm>
#include <utility>

#include "config/identity.h"
#include "framework/stop.h"
#include "src/error_page.h"
#include "src/lib.h"

namespace kelvaro::shell {

namespace {

// Schemes a page web view shows itself; every other scheme belongs to another program.
constexpr std::array<std::string_view, 5> kInPageSchemes = {"http", "https", "about", "blob",
                                                            "data"};

enum class Opening { AtOnce, AfterQuestion };

bool stays_in_page(const Url& address) {
  return std::ranges::find(kInPageSchemes, address.scheme()) != kInPageSchemes.end();
}

// Another program (or the browser) opens at once only for the address the user chose; a request
// made while the user acts but not tied to that choice asks first; nothing else opens anything.
std::optional<Opening> opening_for(fw::NavigationTrigger trigger) {
  switch (trigger) {
    case fw::NavigationTrigger::UserChoice: return Opening::AtOnce;
    case fw::NavigationTrigger::UserAction: return Opening::AfterQuestion;
    case fw::NavigationTrigger::TopDocument:
    case fw::NavigationTrigger::Unattributed: break;
  }
  return std::nullopt;
}

// A file address handed over from a remote page would let any site open the user's files with
// their default programs.
bool is_file_from_remote(const Url& address, PageSource source) {
  return address.scheme() == "file" && source == PageSource::Remote;
}

// Addresses only the page that made them can show: a window it writes into, its own blobs.
bool only_the_page_shows(const Url& address) {
  return address.scheme() == "about" || address.scheme() == "blob";
}

// The page source of a page web view now; an address that cannot be read counts as remote.
PageSource current_source(fw::App& app, std::string_view page_webview) {
  auto current = app.webview_url(page_webview);
  if (!current) return PageSource::Remote;
  return page_source(current.value());
}

// Whether a page web view shows one of the platform's own pages now; an address that cannot be
// read or parsed is not the platform's.
Ownership current_ownership(fw::App& app, const Places& places, std::string_view page_webview) {
  auto current = app.webview_url(page_webview);
  if (!current) return Ownership::Foreign;
  const auto address = Url::parse(current.value());
  if (!address) return Ownership::Foreign;
  return is_own(places, *address);
}

// The request as handed on: its address in the parsed form.
fw::NavigationRequest for_address(const fw::NavigationRequest& requested, const Url& address) {
  return {address.href(), requested.trigger, requested.action};
}

bool is_offline_class(fw::OfflineClass kind) {
  return std::ranges::find(OFFLINE_STATUSES, kind) != OFFLINE_STATUSES.end();
}

}  // namespace

PageSource page_source(std::string_view current_address) {
  return fw::classify_origin(current_address) == fw::LocalOrigin::Local ? PageSource::Local
                                                                        : PageSource::Remote;
}

// --- Pure decisions ---------------------------------------------------------------------------

NavigationRoute route_navigation(const Url& requested, PageSource source,
                                 fw::NavigationTrigger trigger) {
  // Web addresses and the engine's own kinds stay in the page (or in its frame).
  if (stays_in_page(requested)) return NavigationRoute::InPage;
  // A file address from a remote page goes nowhere.
  if (is_file_from_remote(requested, source)) return NavigationRoute::Drop;
  // Mail, telephone and other programs' schemes go to the system, as the user's action allows.
  const auto opening = opening_for(trigger);
  if (!opening) return NavigationRoute::Drop;
  return *opening == Opening::AtOnce ? NavigationRoute::System : NavigationRoute::Ask;
}

NewWindowRoute route_new_window(const Places& places, const Url& requested, PageSource source,
                                Ownership page, fw::NavigationTrigger trigger) {
  // The platform's own addresses open in a window of the application, and so does a window that
  // a local page or a page of the platform writes into or fills with its own blob (no other
  // program could show it), unless nothing the user did and not the top-level document asks (a
  // hidden frame's timer).
  const bool the_platforms = is_own(places, requested) == Ownership::Own ||
                             (only_the_page_shows(requested) &&
                              (source == PageSource::Local || page == Ownership::Own));
  if (the_platforms) {
    return trigger == fw::NavigationTrigger::Unattributed ? NewWindowRoute::Drop
                                                          : NewWindowRoute::ExtraWindow;
  }
  // A file address from a remote page goes nowhere.
  if (is_file_from_remote(requested, source)) return NewWindowRoute::Drop;
  // Other web addresses go to the browser, other programs' addresses to their programs, as the
  // user's action allows.
  const auto opening = opening_for(trigger);
  if (!opening) return NewWindowRoute::Drop;
  return *opening == Opening::AtOnce ? NewWindowRoute::System : NewWindowRoute::Ask;
}

fw::PermissionAnswer permission_answer(Ownership page, fw::PermissionKind kind) {
  if (kind == fw::PermissionKind::Camera && page == Ownership::Own) {
    return fw::PermissionAnswer::Allow;
  }
  return fw::PermissionAnswer::Default;
}

std::optional<std::string> tuned_user_agent(std::string_view current) {
  if (current.find(kUserAgentMark) != std::string_view::npos) return std::nullopt;
  std::string agent(current);
  agent.append(kUserAgentMark);
  agent.append(config::kVersion);
  return agent;
}

Url offline_address(const Url& local_start, const Url& failed) {
  Url address = local_start;
  address.set_query(std::nullopt);
  address.append_query_pairs({{"to", failed.href()}});
  return address;
}

std::optional<Url> offline_redirect(const Places& places, const Url& local_start,
                                    std::string_view failed_address, fw::OfflineClass kind) {
  // Only a page that could not be reached at all.
  if (!is_offline_class(kind)) return std::nullopt;
  // An address that does not parse is not the platform's.
  const auto failed = Url::parse(failed_address);
  if (!failed) return std::nullopt;
  // Other sites keep the engine's error page.
  if (is_own(places, *failed) == Ownership::Foreign) return std::nullopt;
  // The offline page, which goes back to the failed address once the platform answers.
  return offline_address(local_start, *failed);
}

// --- Hooks of a page web view -----------------------------------------------------------------

fw::NavigationDecision on_navigation(fw::App& app, std::string_view page_webview,
                                     const fw::NavigationRequest& requested) {
  const auto address = Url::parse(requested.url);
  if (!address) return fw::NavigationDecision::Cancel;
  switch (route_navigation(*address, current_source(app, page_webview), requested.trigger)) {
    case NavigationRoute::InPage: return fw::NavigationDecision::Proceed;
    case NavigationRoute::System:
      app.open_for_page(page_webview, for_address(requested, *address), fw::Consent::Given);
      return fw::NavigationDecision::Cancel;
    case NavigationRoute::Ask:
      app.open_for_page(page_webview, for_address(requested, *address), fw::Consent::Ask);
      return fw::NavigationDecision::Cancel;
    case NavigationRoute::Drop: return fw::NavigationDecision::Cancel;
  }
  return fw::NavigationDecision::Cancel;
}

fw::NewWindowAnswer on_new_window(fw::App& app, std::string_view page_webview, const Places& places,
                                  const Url& window_start, const fw::NavigationRequest& requested) {
  // A page's window.open('') asks for the empty page.
  auto address = Url::parse(requested.url.empty() ? std::string(kEmptyPage) : requested.url);
  if (!address) return {};
  const auto route = route_new_window(places, *address, current_source(app, page_webview),
                                      current_ownership(app, places, page_webview),
                                      requested.trigger);
  switch (route) {
    case NewWindowRoute::ExtraWindow: {
      auto opened = open_extra_window(app, *std::move(address), places, window_start, page_webview);
      if (!opened) {
        // A window that cannot be opened is a failed open like any other.
        fw::Status(opened.error()).ignore("opening an extra window");
        return {};
      }
      return {fw::NewWindowDecision::Opened, std::move(opened).value()};
    }
    case NewWindowRoute::System:
      app.open_for_page(page_webview, for_address(requested, *address), fw::Consent::Given);
      return {};
    case NewWindowRoute::Ask:
      app.open_for_page(page_webview, for_address(requested, *address), fw::Consent::Ask);
      return {};
    case NewWindowRoute::Drop: return {};
  }
  return {};
}

fw::PermissionAnswer on_permission_request(fw::App& app, const std::string& page_webview,
                                           fw::PermissionKind kind) {
  // Whether the page's top-level address is one of the platform's own pages; unreadable or
  // unparsable counts as not the platform's.
  const Ownership page = current_ownership(app, app.state<Places>(), page_webview);
  // The answer.
  return permission_answer(page, kind);
}

void tune_webview(fw::App& app, fw::PlatformWebview& webview, Places places, Url local_start) {
  // The user agent, marked once.
  if (auto agent = tuned_user_agent(webview.user_agent())) webview.set_user_agent(*agent);
  // The engine keeps no passwords, so there is no password saving to turn on.
  // A platform page that cannot be reached goes to the offline page, and any other page that
  // did not open to the error page, for the web view's life.
  auto local_error = Url::parse(fw::local_url(kErrorPage));
  if (!local_error) fw::stop("the local page parses");
  webview.on_load_failed(
      [&app, label = webview.label(), places = std::move(places),
       local_start = std::move(local_start),
       local_error = *std::move(local_error)](const std::string& failed, fw::OfflineClass kind) {
        const auto next = failed_load_redirect(places, local_start, local_error, failed, kind);
        if (!next) return fw::LoadFailedAnswer::ErrorPage;
        if (!app.navigate_webview(label, next->href())) return fw::LoadFailedAnswer::ErrorPage;
        return fw::LoadFailedAnswer::Replaced;
      });
}

}  // namespace kelvaro::shell
