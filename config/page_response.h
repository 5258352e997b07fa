// One response of a local HTML page: the policy gets the page's script hashes, and every
// style-nonce placeholder in the page gets a fresh nonce that the policy admits.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "config/assets.h"

namespace kelvaro::config {

// The text the bundle puts into each page's style element in place of a nonce.
inline constexpr std::string_view kStyleNoncePlaceholder = "__STYLE_NONCE__";

struct PageResponse {
  std::string body;
  std::string content_security_policy;
};

// 128 bits from the system's random source, as 32 hexadecimal digits.
std::string fresh_style_nonce();

using NonceSource = std::function<std::string()>;

// `policy` with the page's hash sources appended to script-src and one nonce source per
// placeholder appended to style-src; the body carries the same nonces.
PageResponse page_response(std::string_view policy, std::string_view page,
                           std::span<const HashSource> hashes,
                           const NonceSource& next_nonce = fresh_style_nonce);

}  // namespace kelvaro::config
