/*
 * Builds the response for a local HTML page. The page's hash sources go onto the policy's
 * script-src or style-src. Each style-nonce placeholder in the body is replaced with a fresh
 * nonce, and that nonce is also added to style-src. By default the nonces come from the system's
 * random source, but a caller may pass any NonceSource.
 */
#include "config/page_response.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "config/stop.h"

namespace kelvaro::config {
namespace {

void fill_random(std::span<std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // getrandom may return fewer bytes than asked for, so the loop continues from where it
    // stopped. An interrupted call is retried, and any other failure stops the process.
    const auto got = getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      stop("the system's random source answers");
    }
    done += static_cast<std::size_t>(got);
  }
}

// Replaces each placeholder with a nonce of its own and returns the nonces in page order.
std::vector<std::string> place_nonces(std::string& body, const NonceSource& next_nonce) {
  std::vector<std::string> nonces;
  std::size_t at = 0;
  while ((at = body.find(kStyleNoncePlaceholder, at)) != std::string::npos) {
    nonces.push_back(next_nonce());
    body.replace(at, kStyleNoncePlaceholder.size(), nonces.back());
    // Scanning resumes after the inserted nonce, so its text is never searched again.
    at += nonces.back().size();
  }
  return nonces;
}

// Appends `sources` to the directive named `name` ("name ..." between "; " separators).
void append_to_directive(std::string& policy, std::string_view name,
                         const std::vector<std::string>& sources) {
  std::size_t start = 0;
  while (start <= policy.size()) {
    auto end = policy.find(';', start);
    if (end == std::string::npos) end = policy.size();
    const std::string_view directive = std::string_view(policy).substr(start, end - start);
    // The check for a space or the end after the name keeps "script-src" from matching a longer
    // directive such as "script-src-elem".
    if (directive.starts_with(name) &&
        (directive.size() == name.size() || directive[name.size()] == ' ')) {
      std::string added;
      for (const auto& source : sources) added += " " + source;
      // Inserting at the directive's end, before its ";", turns "script-src 'self'" with
      // {"'sha256-x'"} into "script-src 'self' 'sha256-x'". When no directive has the name, the
      // policy is left unchanged.
      policy.insert(end, added);
      return;
    }
    start = policy.find_first_not_of(' ', end + 1);
    if (start == std::string::npos) return;
  }
}

}  // namespace

std::string fresh_style_nonce() {
  std::array<std::uint8_t, 16> bytes{};
  fill_random(bytes);
  // Each byte becomes two digits, high half first, so 0x3c becomes "3c" and 16 bytes give 32
  // digits.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string nonce;
  for (const auto b : bytes) {
    nonce += kHex[b >> 4];
    nonce += kHex[b & 0xf];
  }
  return nonce;
}

PageResponse page_response(std::string_view policy, std::string_view page,
                           std::span<const HashSource> hashes, const NonceSource& next_nonce) {
  PageResponse response{std::string(page), std::string(policy)};

  std::vector<std::string> script_sources;
  std::vector<std::string> style_sources;
  for (const auto& hash : hashes)
    (hash.kind == HashKind::Script ? script_sources : style_sources).emplace_back(hash.text);
  for (const auto& nonce : place_nonces(response.body, next_nonce))
    style_sources.push_back("'nonce-" + nonce + "'");

  append_to_directive(response.content_security_policy, "script-src", script_sources);
  append_to_directive(response.content_security_policy, "style-src", style_sources);
  return response;
}

}  // namespace kelvaro::config
