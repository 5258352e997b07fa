// The program's identity on the desktop: the name its windows are grouped by and their icon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/result.h"

namespace kelvaro::framework::gtk {

// Every window's WM_CLASS (name and class) and the Wayland app id are the identifier, which the
// desktop entry's StartupWMClass names. The program name is set before the toolkit starts, the
// class after it.
void set_program_identity(const std::string& identifier, const std::string& product_name);
void set_window_class(const std::string& identifier);

// After the toolkit starts: the icon of every window without one of its own.
Status set_default_window_icon(const std::vector<std::uint8_t>& png);

}  // namespace kelvaro::framework::gtk
