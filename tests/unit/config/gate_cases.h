// Calls of page commands and whether the gate admits them: by command, calling web view, its
// window and the page it shows. Shared by every test that puts a gate to the question.
#pragma once

#include <ostream>
#include <string_view>

namespace kelvaro::config::testing {

// The two outcomes a gate can give a page command call.
enum class GateVerdict { Admitted, Refused };

// One call put to the gate. what names the case and also becomes the test name and printed label.
// command is the command called, including framework commands such as "window:drag". webview and
// window are the labels of the calling web view and its window. page is the URL it shows. expected
// is the verdict the tables must give.
struct GateCase {
  std::string_view what;
  std::string_view command;
  std::string_view webview;
  std::string_view window;
  std::string_view page;
  GateVerdict expected;
};

// Test runners name a case by what it checks.
inline void PrintTo(const GateCase& call, std::ostream* out) { *out << call.what; }

// The local pages are served under the app scheme on host "local". Grants with a local context fit
// only these, so a title bar or dialog showing a remote URL gets nothing.
inline constexpr std::string_view kLocalIndex = "app://local/index.html";
inline constexpr std::string_view kLocalTitlebar = "app://local/titlebar.html";
inline constexpr std::string_view kLocalDialog = "app://local/choose-agency.html";

using enum GateVerdict;

// Remote pages are admitted only over https on the default port, for the root host or its
// subdomains, while lookalike hosts sharing a prefix or suffix are refused. localhost and its
// subdomains are admitted over http on any port. page-* web views reach only page_state and
// toggle_fullscreen. bar-* web views reach the window commands from the local title bar. Dialog
// grants key on the window label, so a choose-agency web view in the main window is refused. A
// command with no grant list is always refused.
inline constexpr GateCase kGateCases[] = {
    // The platform's own pages report their state over https only.
    {"platform page over https", "page_state", "page-main", "main", "https://kelvaro.com/panel",
     Admitted},
    {"platform page over http", "page_state", "page-main", "main", "http://kelvaro.com/panel",
     Refused},
    {"agency subdomain", "page_state", "page-w1", "w1", "https://acme.kelvaro.com/panel", Admitted},
    {"agency subdomain, fullscreen", "toggle_fullscreen", "page-w1", "w1",
     "https://acme.kelvaro.com/panel?x=1#y", Admitted},
    {"agency's own domain", "page_state", "page-main", "main", "https://acme-realty.ir/panel",
     Refused},
    {"root host as a prefix of another host", "page_state", "page-main", "main",
     "https://kelvaro.com.example.ir/panel", Refused},
    {"root host as a suffix of another name", "page_state", "page-main", "main",
     "https://notkelvaro.com/panel", Refused},
    {"platform page on another port", "page_state", "page-main", "main",
     "https://kelvaro.com:8443/panel", Refused},
    // Local development servers, any port.
    {"localhost, any port", "page_state", "page-main", "main", "http://localhost:3000/panel",
     Admitted},
    {"localhost, fullscreen", "toggle_fullscreen", "page-main", "main", "http://localhost:41234/",
     Admitted},
    {"localhost subdomain", "page_state", "page-w2", "w2", "http://acme.localhost:8080/panel",
     Admitted},
    {"localhost subdomain, fullscreen", "toggle_fullscreen", "page-w2", "w2",
     "http://acme.localhost:8080/panel", Admitted},
    // An origin chosen at run time is not in the tables.
    {"foreign origin", "page_state", "page-main", "main", "https://staging.example.org/panel",
     Refused},
    {"foreign origin, fullscreen", "toggle_fullscreen", "page-main", "main",
     "https://staging.example.org/panel", Refused},
    {"title bar's fullscreen under a foreign origin", "toggle_fullscreen", "bar-main", "main",
     kLocalTitlebar, Admitted},
    // The local start page in a page web view is admitted although it calls nothing.
    {"local start page", "page_state", "page-main", "main", kLocalIndex, Admitted},
    {"local start page, fullscreen", "toggle_fullscreen", "page-main", "main", kLocalIndex,
     Admitted},
    // Page web views reach no window command.
    {"page calls window_action", "window_action", "page-main", "main", "https://kelvaro.com/panel",
     Refused},
    {"local page calls window_action", "window_action", "page-main", "main", kLocalIndex, Refused},
    {"page calls frame_state", "frame_state", "page-main", "main", "https://kelvaro.com/panel",
     Refused},
    {"page calls toggle_pin", "toggle_pin", "page-w1", "w1", kLocalIndex, Refused},
    {"page starts a drag", "window:drag", "page-main", "main", kLocalIndex, Refused},
    // The title bar.
    {"title bar frame_state", "frame_state", "bar-main", "main", kLocalTitlebar, Admitted},
    {"title bar of an extra window", "frame_state", "bar-w3", "w3", kLocalTitlebar, Admitted},
    {"title bar toggle_pin", "toggle_pin", "bar-main", "main", kLocalTitlebar, Admitted},
    {"title bar window_action", "window_action", "bar-w1", "w1", kLocalTitlebar, Admitted},
    {"title bar drag", "window:drag", "bar-main", "main", kLocalTitlebar, Admitted},
    {"title bar maximise toggle", "window:toggle_maximize", "bar-main", "main", kLocalTitlebar,
     Admitted},
    {"title bar calls page_state", "page_state", "bar-main", "main", kLocalTitlebar, Refused},
    {"title bar calls the dialog's commands", "choose_main_agency", "bar-main", "main",
     kLocalTitlebar, Refused},
    {"title bar showing a remote page", "frame_state", "bar-main", "main", "https://kelvaro.com/",
     Refused},
    {"title bar calls another framework command", "window:close", "bar-main", "main",
     kLocalTitlebar, Refused},
    // The main-agency dialog.
    {"dialog dialog_state", "dialog_state", "choose-agency", "choose-agency", kLocalDialog,
     Admitted},
    {"dialog choose_main_agency", "choose_main_agency", "choose-agency", "choose-agency",
     kLocalDialog, Admitted},
    {"dialog window_action", "window_action", "choose-agency", "choose-agency", kLocalDialog,
     Admitted},
    {"dialog drag", "window:drag", "choose-agency", "choose-agency", kLocalDialog, Admitted},
    {"dialog double click does not maximise", "window:toggle_maximize", "choose-agency",
     "choose-agency", kLocalDialog, Refused},
    {"dialog calls frame_state", "frame_state", "choose-agency", "choose-agency", kLocalDialog,
     Refused},
    {"dialog calls toggle_pin", "toggle_pin", "choose-agency", "choose-agency", kLocalDialog,
     Refused},
    {"dialog calls page_state", "page_state", "choose-agency", "choose-agency", kLocalDialog,
     Refused},
    {"dialog showing a remote page", "dialog_state", "choose-agency", "choose-agency",
     "https://kelvaro.com/", Refused},
    {"dialog's label in another window", "dialog_state", "choose-agency", "main", kLocalDialog,
     Refused},
    // Unknown commands are never admitted.
    {"unknown command", "open_devtools", "bar-main", "main", kLocalTitlebar, Refused},
};

}  // namespace kelvaro::config::testing
