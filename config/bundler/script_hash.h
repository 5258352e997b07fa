// The content security policy's hash source of an inline script: 'sha256-' and the standard
// base64 of the SHA-256 digest of the script's text, in quotes (53 characters).
#pragma once

#include <string>
#include <string_view>

namespace kelvaro::bundler {

std::string script_hash_source(std::string_view script_text);

}  // namespace kelvaro::bundler
