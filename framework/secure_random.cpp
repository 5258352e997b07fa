/*
 * Fills buffers from the kernel's random source and renders such bytes as hex text: random_hex
 * sizes a buffer and hands it to secure_random.
 */
#include "framework/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "framework/interrupted.h"
#include "framework/stop.h"

namespace kelvaro::framework {

void secure_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  // getrandom may return fewer bytes than asked, so each pass resumes at the first byte still
  // unfilled.
  while (done < out.size()) {
    const ssize_t n = retry_interrupted(
        [&] { return ::getrandom(out.data() + done, out.size() - done, 0); });
    if (n < 0) stop("getrandom failed", std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
}

std::string random_hex(std::size_t bytes) {
  std::vector<std::uint8_t> raw(bytes);
  secure_random(raw);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes * 2);
  for (auto byte : raw) {
    // High nibble first, then low: the byte 0xa7 gives "a7".
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0f];
  }
  return text;
}

}  // namespace kelvaro::framework
