// A broken invariant of the program's fixed data ends the process at once: the message goes to
// standard error and nothing is unwound or cleaned up.
#pragma once

#include <string_view>

namespace kelvaro::config {

[[noreturn]] void stop(std::string_view message);
// The same with what caused it: "message: cause".
[[noreturn]] void stop(std::string_view message, std::string_view cause);

}  // namespace kelvaro::config
