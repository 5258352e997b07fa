#include "src/main_agency.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "src/agency.h"
#include "src/frame.h"
#include "src/labels.h"
#include "src/lib.h"
#include "src/shape.h"
#include "url/lower_case.h"

namespace kelvaro::shell {

namespace {

constexpr std::string_view kChooseCommand = "choose_main_agency";
constexpr std::string_view kAddressKey = "address";
constexpr std::string_view kPanelPath = "/panel";

// "نشانی بنگاه را بنویسید."
constexpr std::string_view kNothingTypedText =
    "\u0646\u0634\u0627\u0646\u06CC \u0628\u0646\u06AF\u0627\u0647 \u0631\u0627 "
    "\u0628\u0646\u0648\u06CC\u0633\u06CC\u062F.";
// "این نام درست نیست."
constexpr std::string_view kInvalidNameText =
    "\u0627\u06CC\u0646 \u0646\u0627\u0645 \u062F\u0631\u0633\u062A \u0646\u06CC\u0633\u062A.";
// "این نشانی درست نیست."
constexpr std::string_view kInvalidAddressText =
    "\u0627\u06CC\u0646 \u0646\u0634\u0627\u0646\u06CC \u062F\u0631\u0633\u062A "
    "\u0646\u06CC\u0633\u062A.";
// "این نشانیِ خود سامانه است؛ نام کاربری بنگاه را بنویسید، مثلاً qovel."
constexpr std::string_view kPlatformAddressText =
    "\u0627\u06CC\u0646 \u0646\u0634\u0627\u0646\u06CC\u0650 \u062E\u0648\u062F "
    "\u0633\u0627\u0645\u0627\u0646\u0647 \u0627\u0633\u062A\u061B \u0646\u0627\u0645 "
    "\u06A9\u0627\u0631\u0628\u0631\u06CC \u0628\u0646\u06AF\u0627\u0647 \u0631\u0627 "
    "\u0628\u0646\u0648\u06CC\u0633\u06CC\u062F\u060C \u0645\u062B\u0644\u0627\u064B qovel.";
// A zero-width non-joiner inside the word for "cannot":
// "بنگاه اصلی ذخیره نشد؛ دیسک پر است یا نمی‌توان روی آن
// نوشت."
constexpr std::string_view kNotStoredText =
    "\u0628\u0646\u06AF\u0627\u0647 \u0627\u0635\u0644\u06CC \u0630\u062E\u06CC\u0631\u0647 "
    "\u0646\u0634\u062F\u061B \u062F\u06CC\u0633\u06A9 \u067E\u0631 \u0627\u0633\u062A "
    "\u06CC\u0627 \u0646\u0645\u06CC\u200C\u062A\u0648\u0627\u0646 \u0631\u0648\u06CC "
    "\u0622\u0646 \u0646\u0648\u0634\u062A.";
// " دیگر بنگاه اصلی نیست"
constexpr std::string_view kForgottenSuffix =
    " \u062F\u06CC\u06AF\u0631 \u0628\u0646\u06AF\u0627\u0647 \u0627\u0635\u0644\u06CC "
    "\u0646\u06CC\u0633\u062A";
// A zero-width non-joiner inside the last word:
// " بنگاه اصلی شد؛ برنامه همیشه با آن باز می‌شود"
constexpr std::string_view kChosenSuffix =
    " \u0628\u0646\u06AF\u0627\u0647 \u0627\u0635\u0644\u06CC \u0634\u062F\u061B "
    "\u0628\u0631\u0646\u0627\u0645\u0647 \u0647\u0645\u06CC\u0634\u0647 \u0628\u0627 "
    "\u0622\u0646 \u0628\u0627\u0632 \u0645\u06CC\u200C\u0634\u0648\u062F";

// --- Normalising and judging the typed text -----------------------------------------------

std::string_view cut_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// Four dot-separated decimal numbers: how a parsed URL writes an IPv4 host.
bool is_ipv4_text(std::string_view host) {
  int parts = 0;
  while (true) {
    const std::size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    if (part.empty() || !std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

bool is_ip_address(std::string_view host) { return host.starts_with('[') || is_ipv4_text(host); }

// A bare agency name: its subdomain of the root host, with everything else of the origin.
AgencyChoice subdomain_of_root(const Places& places, std::string_view name) {
  Url address = places.origin;
  if (address.set_hostname(std::string(name) + "." + places.root) == url::SetResult::Refused) {
    return Refusal::InvalidName;
  }
  address.set_pathname(kPanelPath);
  return address;
}

// The typed text as an absolute address, the origin's scheme put in front when it has none.
std::optional<Url> parse_candidate(const Places& places, const std::string& typed) {
  if (typed.find("://") != std::string::npos) return Url::parse(typed);
  return Url::parse(std::string(places.origin.scheme()) + "://" + typed);
}

// An agency on a domain of its own: https, a host with a dot, and no IP address.
AgencyChoice own_domain_agency(Url address) {
  const std::optional<std::string> host = address.host();
  if (address.scheme() != "https" || !host || host->find('.') == std::string::npos ||
      is_ip_address(*host)) {
    return Refusal::InvalidAddress;
  }
  address.set_pathname(kPanelPath);
  address.set_query(std::nullopt);
  address.set_fragment(std::nullopt);
  // A password typed into the address would be kept in the clear in the stored file: drop it.
  address.set_password("");
  return address;
}

// --- The dialog ----------------------------------------------------------------------------

// None, so that the framework centres the dialog: main's place could not be read.
std::nullopt_t centred_instead(const fw::Error& why) {
  fw::trace_dropped("placing the dialog over main", why.message);
  return std::nullopt;
}

// Centred over `main` when its scale, position and size can all be read; else none.
std::optional<fw::LogicalPosition> position_over(fw::App& app, std::string_view main) {
  const auto scale = app.window_scale_factor(main);
  if (!scale) return centred_instead(scale.error());
  const auto position = app.window_outer_position(main);
  if (!position) return centred_instead(position.error());
  const auto size = app.window_outer_size(main);
  if (!size) return centred_instead(size.error());
  return dialog_position(scale.value(), position.value(), size.value());
}

// From the worker these three reach the loop in this order. A dialog destroyed before its
// listener is in place would leave main disabled for good; the last task catches that case.
void disable_until_dialog_closes(fw::App& app, const std::string& main) {
  app.set_window_enabled(main, fw::Toggle::Off).ignore();
  app.add_window_event_listener(kChooseAgencyWindow,
                                [&app, main](const std::string&, const fw::WindowEvent& event) {
                                  on_dialog_event(app, main, event);
                                })
      .ignore();
  app.run_on_event_loop([&app, main] { enable_if_dialog_gone(app, main); }).ignore();
}

void open_dialog(fw::App& app) {
  // An open dialog only comes to the front.
  if (app.get_webview_window(kChooseAgencyWindow)) {
    app.focus_window(kChooseAgencyWindow).ignore();
    return;
  }
  // Placed over and owned by the main window, when there is one.
  const std::optional<std::string> main = app.get_window(kMainWindow);
  std::optional<fw::LogicalPosition> position;
  if (main) position = position_over(app, *main);
  // A dialog that cannot be built leaves everything as it was.
  if (auto built = app.build_webview_window(dialog_settings(main, position), dialog_webview());
      !built) {
    return built.ignore("opening the main-agency dialog");
  }
  round_corners(app, kChooseAgencyWindow);
  // The main window waits for it.
  if (main) disable_until_dialog_closes(app, *main);
}

void forget_main_agency(fw::App& app, std::string_view caller_window, const Url& agency) {
  app.state<MainAgency>().set(std::nullopt);
  push_all(app);
  note(app, caller_window, forgotten_note(agency_text(agency)));
}

void toggle_pin_now(fw::App& app, fw::Invocation& call) {
  const std::optional<Url> agency = app.state<MainAgency>().get();
  // Forgotten at once, or asked for.
  if (agency) {
    forget_main_agency(app, call.window, *agency);
  } else {
    open_dialog(app);
  }
  std::move(call.responder).resolve(nullptr);
}

fw::Status adopt_main_agency(fw::App& app, std::string_view dialog, const Url& agency) {
  const std::string display = agency_text(agency);
  // Stored, then every star follows. A choice the disk does not keep is no choice: the
  // star, the page and the dialog stay as they are.
  if (fw::Status stored = app.state<MainAgency>().store(agency); !stored) return stored;
  push_all(app);
  // The main window opens the agency's panel.
  if (const auto page = app.get_webview(page_label(kMainWindow))) {
    app.navigate_webview(*page, agency.href()).ignore();
  }
  // The dialog goes; its listener gives the main window back.
  app.close_window(dialog).ignore();
  // The main window says what happened.
  if (app.get_window(kMainWindow)) note(app, kMainWindow, chosen_note(display));
  return fw::Status::success();
}

}  // namespace

// --- Pure parts ----------------------------------------------------------------------------

fw::WindowSettings dialog_settings(std::optional<std::string> owner,
                                   std::optional<fw::LogicalPosition> position) {
  fw::WindowSettings settings;
  settings.label = std::string(kChooseAgencyWindow);
  settings.title = std::string(kDialogTitle);
  settings.inner_size = kDialogSize;
  settings.decorations = fw::Toggle::Off;
  settings.background = kPageBackground;
  settings.position = position;
  settings.owner = std::move(owner);
  settings.taskbar_entry = fw::Toggle::Off;
  settings.resizable = fw::Toggle::Off;
  settings.minimizable = fw::Toggle::Off;
  settings.maximizable = fw::Toggle::Off;
  settings.takes_focus = fw::Toggle::On;
  return settings;
}

fw::WebviewDescription dialog_webview() {
  fw::WebviewDescription webview;
  webview.label = std::string(kChooseAgencyWindow);
  webview.first_address = fw::FirstAddress::local(std::string(kDialogPage));
  webview.background = kPageBackground;
  webview.kind = fw::WebviewKind::LightLocal;
  return webview;
}

fw::LogicalPosition dialog_position(double scale, fw::PhysicalPosition outer_position,
                                    fw::PhysicalSize outer_size) {
  return {outer_position.x / scale + (outer_size.width / scale - kDialogSize.width) * 0.5,
          outer_position.y / scale + (outer_size.height / scale - kDialogSize.height) * 0.5};
}

std::string_view refusal_text(Refusal refusal) {
  switch (refusal) {
    case Refusal::NothingTyped: return kNothingTypedText;
    case Refusal::InvalidName: return kInvalidNameText;
    case Refusal::InvalidAddress: return kInvalidAddressText;
    case Refusal::PlatformAddress: return kPlatformAddressText;
    case Refusal::NotStored: return kNotStoredText;
  }
  return kInvalidAddressText;
}

std::string normalize_typed(std::string_view text) {
  // White space and trailing slashes are cut together, so "/ /" leaves nothing behind.
  std::string_view rest = trim_white_space(text);
  while (true) {
    const std::string_view cut = trim_white_space(cut_trailing_slashes(rest));
    if (cut.size() == rest.size()) break;
    rest = cut;
  }
  return url::unicode_lower_case(rest);
}

AgencyChoice main_agency_from_text(const Places& places, std::string_view text) {
  // What was typed, in its plain form.
  const std::string typed = normalize_typed(text);
  if (typed.empty()) return Refusal::NothingTyped;
  // A bare name is an agency on the platform.
  if (is_agency_name(typed)) return subdomain_of_root(places, typed);
  // Otherwise an absolute address.
  std::optional<Url> address = parse_candidate(places, typed);
  if (!address) return Refusal::InvalidAddress;
  // An address of the platform must name one of its agencies.
  if (is_own(places, *address) == Ownership::Own) {
    if (auto agency = agency_address(places, *address)) return *std::move(agency);
    return Refusal::PlatformAddress;
  }
  // Any other address must be an agency's own domain.
  return own_domain_agency(*std::move(address));
}

std::string forgotten_note(std::string_view display) {
  return std::string(display) + std::string(kForgottenSuffix);
}

std::string chosen_note(std::string_view display) {
  return std::string(display) + std::string(kChosenSuffix);
}

std::string not_single_webview_text(std::string_view command) {
  return "command " + std::string(command) + " must be called from a window with a single web view";
}

// --- Handlers ------------------------------------------------------------------------------

void on_dialog_event(fw::App& app, std::string_view disabled_window, const fw::WindowEvent& event) {
  if (event.kind != fw::WindowEventKind::Destroyed) return;
  app.set_window_enabled(disabled_window, fw::Toggle::On).ignore();
  app.focus_window(disabled_window).ignore();
}

void enable_if_dialog_gone(fw::App& app, std::string_view disabled_window) {
  if (app.get_window(kChooseAgencyWindow)) return;
  on_dialog_event(app, disabled_window, fw::WindowEvent{.kind = fw::WindowEventKind::Destroyed});
}

void toggle_pin(framework::App& app, framework::Invocation call) {
  // Window work from the worker waits for the loop, so the star never holds the loop up.
  app.spawn_async([&app, call = std::move(call)]() mutable { toggle_pin_now(app, call); });
}

void dialog_state(framework::App& app, framework::Invocation call) {
  std::move(call.responder).resolve(nlohmann::json{{"root", app.state<Places>().root}});
}

void choose_main_agency(framework::App& app, framework::Invocation call) {
  // Only a window whose one web view is the caller.
  if (!app.get_webview_window(call.webview)) {
    std::move(call.responder).reject(not_single_webview_text(kChooseCommand));
    return;
  }
  const auto typed = fw::string_argument(call.payload, kAddressKey, kChooseCommand);
  if (!typed) {
    std::move(call.responder).reject(typed.error().message);
    return;
  }
  // An agency address, or the refusal the dialog shows; a refusal touches nothing.
  const AgencyChoice choice = main_agency_from_text(app.state<Places>(), typed.value());
  if (const auto* refusal = std::get_if<Refusal>(&choice)) {
    std::move(call.responder).reject(refusal_text(*refusal));
    return;
  }
  // The dialog says so when the choice cannot be stored; the log says why.
  if (fw::Status adopted = adopt_main_agency(app, call.window, std::get<Url>(choice)); !adopted) {
    adopted.ignore("storing the main agency");
    std::move(call.responder).reject(refusal_text(Refusal::NotStored));
    return;
  }
  std::move(call.responder).resolve(nullptr);
}

}  // namespace kelvaro::shell
