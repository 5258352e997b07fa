#include "config/stop.h"

#include <unistd.h>

#include <cstdlib>

namespace kelvaro::config {

namespace {
// Plain write(2): no stream buffers, no locale, nothing that could itself fail halfway.
void write_all(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}
}  // namespace

void stop(std::string_view message) {
  write_all(message);
  write_all("\n");
  std::abort();
}

void stop(std::string_view message, std::string_view cause) {
  write_all(message);
  write_all(": ");
  stop(cause);
}

}  // namespace kelvaro::config
