#include "config/stop.h"

#include <cstdio>
#include <cstdlib>

namespace kelvaro::config {

void stop(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

void stop(std::string_view message, std::string_view cause) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputs(": ", stderr);
  stop(cause);
}

}  // namespace kelvaro::config
