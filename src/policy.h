// What a page web view may do: where its navigations and new windows go, which permission
// requests it is granted, and how its engine web view is tuned (user agent, offline redirect).
// Title bars and the main-agency dialog get none of this.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "src/places.h"
#include "url/url.h"

namespace kelvaro::shell {

namespace fw = kelvaro::framework;

// What a page's request for a window with no address opens.
inline constexpr std::string_view kEmptyPage = "about:blank";

// Appended to the engine's user agent, followed by the program's version.
inline constexpr std::string_view kUserAgentMark = " KelvaroDesktop/";

// Load failures that send a platform page to the offline page; every other failure keeps the
// engine's own error page.
inline constexpr std::array<fw::OfflineClass, 6> OFFLINE_STATUSES = {
    fw::OfflineClass::NameNotResolved, fw::OfflineClass::CannotConnect,
    fw::OfflineClass::TimedOut,        fw::OfflineClass::ConnectionReset,
    fw::OfflineClass::Disconnected,    fw::OfflineClass::ServerUnreachable,
};

// Who asks: one of the application's local pages, or anything else (a remote page, or a page
// whose address cannot be read).
enum class PageSource { Local, Remote };

// The page source of a top-level address as the web view reports it.
PageSource page_source(std::string_view current_address);

// --- Pure decisions ---------------------------------------------------------------------------

// InPage: the page web view navigates; System: the user's default handler opens it at once;
// Ask: it opens only after the user's yes to a question; Drop: nothing happens.
enum class NavigationRoute { InPage, System, Ask, Drop };
NavigationRoute route_navigation(const Url& requested, PageSource source,
                                 fw::NavigationTrigger trigger);

// ExtraWindow: a new application window; System: the user's default handler (the browser for a
// web address) at once; Ask: after the user's yes; Drop: nothing. `page`: whether the asking page
// is one of the platform's own.
enum class NewWindowRoute { ExtraWindow, System, Ask, Drop };
NewWindowRoute route_new_window(const Places& places, const Url& requested, PageSource source,
                                Ownership page, fw::NavigationTrigger trigger);

// Camera for the platform's own pages without asking; everything else asks the user.
fw::PermissionAnswer permission_answer(Ownership page, fw::PermissionKind kind);

// The engine's agent with the mark and version appended, or none when it already carries the
// mark (with whatever version).
std::optional<std::string> tuned_user_agent(std::string_view current);

// The local start page with its query replaced by the single pair "to" = the failed address.
Url offline_address(const Url& local_start, const Url& failed);

// Where a failed load goes instead: the offline address for an own page that failed for one of
// OFFLINE_STATUSES, none otherwise.
std::optional<Url> offline_redirect(const Places& places, const Url& local_start,
                                    std::string_view failed_address, fw::OfflineClass kind);

// --- Hooks of a page web view -----------------------------------------------------------------

fw::NavigationDecision on_navigation(fw::App& app, std::string_view page_webview,
                                     const fw::NavigationRequest& requested);

// Opens an extra window at once, on the event loop, and answers with its page web view, which
// shares the asking page's web process; answers Deny for every other route. The engine never
// opens a window of its own.
fw::NewWindowAnswer on_new_window(fw::App& app, std::string_view page_webview, const Places& places,
                                  const Url& window_start, const fw::NavigationRequest& requested);

fw::PermissionAnswer on_permission_request(fw::App& app, const std::string& page_webview,
                                           fw::PermissionKind kind);

// Once per page web view, on the event loop: the user agent, and the offline page or the error
// page for a load that failed.
void tune_webview(fw::App& app, fw::PlatformWebview& webview, Places places, Url local_start);

}  // namespace kelvaro::shell
