// The main agency chosen and forgotten: the star of every title bar, the dialog that asks for
// the agency, and the rules that turn what the user typed into an agency's address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "framework/app.h"
#include "src/places.h"
#include "url/url.h"

namespace kelvaro::shell {

namespace fw = kelvaro::framework;

void toggle_pin(framework::App& app, framework::Invocation call);
void dialog_state(framework::App& app, framework::Invocation call);
void choose_main_agency(framework::App& app, framework::Invocation call);

// --- The dialog ---------------------------------------------------------------------------

inline constexpr fw::LogicalSize kDialogSize{420.0, 360.0};
inline constexpr std::string_view kDialogPage = "choose-agency.html";
// "بنگاه اصلی"
inline constexpr std::string_view kDialogTitle =
    "\u0628\u0646\u06AF\u0627\u0647 \u0627\u0635\u0644\u06CC";

// The dialog's window: undecorated, fixed in size, without a taskbar entry, owned by `owner`
// when there is one, at `position` or centred when there is none.
fw::WindowSettings dialog_settings(std::optional<std::string> owner,
                                   std::optional<fw::LogicalPosition> position);
// Its single web view: a light local page with no hooks.
fw::WebviewDescription dialog_webview();

// The logical position that puts the dialog's centre on the centre of a window's outer
// rectangle, in that window's logical pixels; not rounded and not held to any screen.
fw::LogicalPosition dialog_position(double scale, fw::PhysicalPosition outer_position,
                                    fw::PhysicalSize outer_size);

// The dialog's window-event listener, holding the window it disabled: once the dialog is
// destroyed that window takes input and the focus again.
void on_dialog_event(fw::App& app, std::string_view disabled_window, const fw::WindowEvent& event);

// Run on the loop after the listener's registration: a dialog already gone by then has missed
// its listener, so the disabled window is given back here.
void enable_if_dialog_gone(fw::App& app, std::string_view disabled_window);

// --- What the user typed ------------------------------------------------------------------

enum class Refusal : std::uint8_t {
  NothingTyped,
  InvalidName,
  InvalidAddress,
  PlatformAddress,
  NotStored,  // a valid choice the disk would not keep
};

// The Persian text the dialog shows for a refusal.
std::string_view refusal_text(Refusal refusal);

// The text trimmed of Unicode white space and trailing slashes (together, until neither is
// left at the end) and lower-cased with Unicode rules.
std::string normalize_typed(std::string_view text);

// An agency address or the reason none can be made: a bare agency name becomes a subdomain of
// the root host, an address of the platform its agency's panel, and an https address of another
// domain that domain's panel.
using AgencyChoice = std::variant<Url, Refusal>;
AgencyChoice main_agency_from_text(const Places& places, std::string_view text);

// The notes a title bar shows when the main agency is forgotten and when it is chosen.
std::string forgotten_note(std::string_view display);
std::string chosen_note(std::string_view display);

// The rejection for a caller whose window holds a web view of another label.
std::string not_single_webview_text(std::string_view command);

}  // namespace kelvaro::shell
