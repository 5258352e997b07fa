// ShellInfo: what each application window tells the pages of its page web view about the
// shell, as the compact JSON text the page script freezes into window.__KELVARO_SHELL__.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "config/identity.h"
#include "src/places.h"
#include "url/url.h"

namespace kelvaro::shell {

// Hosts of the payment services the platform's pages lead to: no way-back button there.
inline constexpr std::array<std::string_view, 2> PAYMENT_GATEWAYS = config::kPaymentGateways;

struct ShellInfo {
  std::array<std::string, 2> gateways;
  std::string home;   // the start address when the window was described
  std::string name;   // the Persian product name
  std::string root;   // the platform's root host
  std::string start;  // where the start page goes on to; the opener's for an extra window
  std::string version;
};

ShellInfo make_shell_info(const Places& places, const Url& home, const Url& start);

// Compact JSON with the members in the byte order of their keys.
std::string shell_info_json(const ShellInfo& info);

// The placeholder the page script template holds for the ShellInfo text.
inline constexpr std::string_view kShellPlaceholder = "__SHELL__";

// Every occurrence of the placeholder replaced, left to right in one pass, so a placeholder
// inside the replacement is never replaced again.
std::string replace_shell_placeholder(std::string_view page_script, std::string_view json);

}  // namespace kelvaro::shell
