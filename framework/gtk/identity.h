// The program's identity on the desktop: the name its windows are grouped by and their icon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/result.h"

namespace kelvaro::framework::gtk {

// Before the toolkit starts: every window's WM_CLASS (name and class) and the Wayland app id
// become the identifier, which the desktop entry's StartupWMClass names.
void set_program_identity(const std::string& identifier, const std::string& product_name);

// After the toolkit starts: the icon of every window without one of its own.
Status set_default_window_icon(const std::vector<std::uint8_t>& png);

}  // namespace kelvaro::framework::gtk
