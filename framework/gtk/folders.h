// The per-user folders of the application: the XDG base folders joined with its identifier.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace kelvaro::framework::gtk {

enum class UserFolder : std::uint8_t { Data, Config, Cache };

// The folder from the XDG variable's value and the home folder: the variable when it holds an
// absolute path (a relative one is ignored, as the XDG rules say), else the home folder's
// default (.local/share, .config, .cache). The identifier must be one plain path segment.
Result<std::string> user_folder_from(UserFolder kind, std::optional<std::string_view> xdg_value,
                                     std::optional<std::string_view> home,
                                     std::string_view identifier);

// The same from this process's environment (the home folder as GLib finds it).
Result<std::string> user_folder(UserFolder kind, std::string_view identifier);

}  // namespace kelvaro::framework::gtk
