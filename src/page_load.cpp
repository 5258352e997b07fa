#include "src/page_load.h"

#include <algorithm>
#include <array>
#include <optional>

#include "src/agency.h"
#include "src/frame.h"
#include "src/places.h"
#include "url/url.h"

namespace kelvaro::shell {

namespace {

// First segments of a panel path that belong to signing in and the panel's own files, not to
// the panel's work; compared byte for byte.
constexpr std::array<std::string_view, 5> kExcludedSegments = {"auth", "login", "app-icon", "sw.js",
                                                               "app.webmanifest"};

// The rest's first segment: after every leading '/', up to the next '/'. May be empty.
std::string_view first_segment(std::string_view rest) {
  while (rest.starts_with('/')) rest.remove_prefix(1);
  return rest.substr(0, rest.find('/'));
}

bool is_excluded(std::string_view segment) {
  return std::ranges::find(kExcludedSegments, segment) != kExcludedSegments.end();
}

std::string_view without_trailing_slashes(std::string_view rest) {
  while (rest.ends_with('/')) rest.remove_suffix(1);
  return rest;
}

// The title bar's loading line follows the page: on while content loads, off once it finished.
void show_loading(fw::App& app, const fw::PageLoadEvent& event) {
  const auto window = app.window_of_webview(event.webview);
  if (!window) return;
  const bool loading = event.kind == fw::PageLoad::Started;
  app.state<Frames>().update(app, *window,
                             [loading](FrameState& entry) { entry.loading = loading; });
}

// Signing out of the signed-in agency forgets it; without a main agency the page goes on to the
// platform's sign-in page for the application.
void forget_signed_in(fw::App& app, const fw::PageLoadEvent& event, const Url& agency) {
  auto& signed_in = app.state<SignedIn>();
  // Only the agency the user is signed in to.
  if (signed_in.get() != std::optional<Url>(agency)) return;
  signed_in.set(std::nullopt);
  // A main agency keeps the page where it is.
  if (app.state<MainAgency>().get()) return;
  app.navigate_webview(event.webview, sign_in_page(app.state<Places>()).href()).ignore();
}

// A finished load of an agency panel page updates the signed-in agency.
void follow_signed_in(fw::App& app, const fw::PageLoadEvent& event) {
  // Only pages inside an agency's panel say anything about signing in.
  const auto address = Url::parse(event.url);
  if (!address) return;
  const auto page = agency_of_page(app.state<Places>(), *address);
  if (!page) return;
  switch (classify_panel_page(page->rest)) {
    case PanelPage::InsidePanel: app.state<SignedIn>().set(page->agency); return;
    case PanelPage::SignInPage: forget_signed_in(app, event, page->agency); return;
    case PanelPage::Neither: return;
  }
}

}  // namespace

PanelPage classify_panel_page(std::string_view rest) {
  // Any page outside the excluded first segments is the panel at work.
  if (!is_excluded(first_segment(rest))) return PanelPage::InsidePanel;
  // Among the rest, only "/login" (trailing '/' aside) is the agency's sign-in page.
  if (without_trailing_slashes(rest) == "/login") return PanelPage::SignInPage;
  return PanelPage::Neither;
}

void on_page_load(fw::App& app, const fw::PageLoadEvent& event) {
  // The loading line; Frames is released before the stored agencies are touched.
  show_loading(app, event);
  // Only a finished load, successful or failed, may change the signed-in agency.
  if (event.kind != fw::PageLoad::Finished) return;
  follow_signed_in(app, event);
}

}  // namespace kelvaro::shell
