// Randomness for keys and nonces, straight from the kernel's CSPRNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kelvaro::framework {

// Fills the buffer from getrandom(2); a failure stops the program (nothing safe can follow).
void secure_random(std::span<std::uint8_t> out);

// That many random bytes as lower-case hexadecimal digits.
std::string random_hex(std::size_t bytes);

}  // namespace kelvaro::framework
