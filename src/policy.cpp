#include "src/policy.h"

#include <algorithm>
#include <utility>

#include "config/identity.h"
#include "src/lib.h"

namespace kelvaro::shell {

namespace {

// Schemes a page web view shows itself; every other scheme belongs to another program.
constexpr std::array<std::string_view, 5> kInPageSchemes = {"http", "https", "about", "blob",
                                                            "data"};

bool stays_in_page(const Url& address) {
  return std::ranges::find(kInPageSchemes, address.scheme()) != kInPageSchemes.end();
}

// Another program's address goes to it only when the user asked for it in the page itself: a
// hidden frame (an advert, an embedded map) or a script must not start the user's programs.
bool asked_by_user(fw::NavigationTrigger trigger) {
  return trigger == fw::NavigationTrigger::UserInTopDocument;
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
  // 1. Web addresses and the engine's own kinds stay in the page (or in its frame).
  if (stays_in_page(requested)) return NavigationRoute::InPage;
  // 2. Another program's address nobody asked for in the page goes nowhere.
  if (!asked_by_user(trigger)) return NavigationRoute::Drop;
  // 3. A file address from a remote page goes nowhere.
  if (is_file_from_remote(requested, source)) return NavigationRoute::Drop;
  // 4. Mail, telephone and other programs' schemes go to the system.
  return NavigationRoute::System;
}

NewWindowRoute route_new_window(const Places& places, const Url& requested, PageSource source,
                                Ownership page, fw::NavigationTrigger trigger) {
  // The platform's own addresses open in a window of the application.
  if (is_own(places, requested) == Ownership::Own) return NewWindowRoute::ExtraWindow;
  // So does a window that a local page or a page of the platform writes into or fills with its
  // own blob: no other program could show it.
  if (only_the_page_shows(requested) && (source == PageSource::Local || page == Ownership::Own)) {
    return NewWindowRoute::ExtraWindow;
  }
  // Other web addresses open in the system's browser.
  if (stays_in_page(requested)) return NewWindowRoute::System;
  // Another program's address nobody asked for in the page goes nowhere.
  if (!asked_by_user(trigger)) return NewWindowRoute::Drop;
  // A file address from a remote page goes nowhere.
  if (is_file_from_remote(requested, source)) return NewWindowRoute::Drop;
  // Everything else goes to the system.
  return NewWindowRoute::System;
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
  // 1. Only a page that could not be reached at all.
  if (!is_offline_class(kind)) return std::nullopt;
  // 2. An address that does not parse is not the platform's.
  const auto failed = Url::parse(failed_address);
  if (!failed) return std::nullopt;
  // 3. Other sites keep the engine's error page.
  if (is_own(places, *failed) == Ownership::Foreign) return std::nullopt;
  // 4. The offline page, which goes back to the failed address once the platform answers.
  return offline_address(local_start, *failed);
}

// --- Hooks of a page web view -----------------------------------------------------------------

fw::NavigationDecision on_navigation(fw::App& app, std::string_view page_webview,
                                     const fw::NavigationRequest& requested) {
  const auto address = Url::parse(requested.url);
  if (!address) return fw::NavigationDecision::Cancel;
  switch (route_navigation(*address, current_source(app, page_webview), requested.trigger)) {
    case NavigationRoute::InPage:
      return fw::NavigationDecision::Proceed;
    case NavigationRoute::System:
      app.open_with_system(address->href()).ignore();
      return fw::NavigationDecision::Cancel;
    case NavigationRoute::Drop:
      return fw::NavigationDecision::Cancel;
  }
  return fw::NavigationDecision::Cancel;
}

fw::NewWindowAnswer on_new_window(fw::App& app, std::string_view page_webview, const Places& places,
                                  const Url& window_start, const fw::NavigationRequest& requested) {
  // A page's window.open('') asks for the empty page.
  auto address = Url::parse(requested.url.empty() ? std::string(kEmptyPage) : requested.url);
  if (!address) return {};
  const auto route = route_new_window(places, *address, current_source(app, page_webview),
                                      current_ownership(app, places, page_webview), requested.trigger);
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
      app.open_with_system(address->href()).ignore();
      return {};
    case NewWindowRoute::Drop:
      return {};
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
  // 1. The user agent, marked once.
  if (auto agent = tuned_user_agent(webview.user_agent())) webview.set_user_agent(*agent);
  // 2. The engine keeps no passwords, so there is no password saving to turn on.
  // 3. A platform page that cannot be reached goes to the offline page, for the web view's life.
  webview.on_load_failed(
      [&app, label = webview.label(), places = std::move(places),
       local_start = std::move(local_start)](const std::string& failed, fw::OfflineClass kind) {
        const auto offline = offline_redirect(places, local_start, failed, kind);
        if (!offline) return fw::LoadFailedAnswer::ErrorPage;
        if (!app.navigate_webview(label, offline->href())) return fw::LoadFailedAnswer::ErrorPage;
        return fw::LoadFailedAnswer::Replaced;
      });
}

}  // namespace kelvaro::shell
