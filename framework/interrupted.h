// System calls that a signal may interrupt before they do anything (EINTR): they are simply made
// again.
#pragma once

#include <cerrno>

namespace kelvaro::framework {

// Makes the call until it is not interrupted, and gives its answer (a negative one with errno set
// for any other failure).
template <typename Call>
auto retry_interrupted(Call call) -> decltype(call()) {
  for (;;) {
    const auto answer = call();
    if (answer >= 0 || errno != EINTR) return answer;
  }
}

}  // namespace kelvaro::framework
