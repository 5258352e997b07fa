// Stops: a broken invariant ends the process at once, with no unwinding and no clean-up. Here,
// below everything else of the program's own, so the configuration, the framework and the shell
// all stop the same way.
#pragma once

#include <string_view>

namespace kelvaro::config {

// Writes the message and a line break to standard error, then aborts.
[[noreturn]] void stop(std::string_view message);
// The same with what caused it: "message: cause".
[[noreturn]] void stop(std::string_view message, std::string_view cause);

}  // namespace kelvaro::config
