// Files replaced whole: a reader sees the old content or the new, never a part of either.
#pragma once

#include <string>
#include <string_view>

#include "framework/result.h"

namespace kelvaro::framework::gtk {

// Creates the file's folder (0700) when missing, writes a temporary file beside the target,
// flushes it to disk and renames it over the target.
Status write_file_atomically(const std::string& path, std::string_view content);

}  // namespace kelvaro::framework::gtk
