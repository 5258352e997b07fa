// The local origin's content: the assets it serves and the security policy of its pages.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::framework {

class App;

// The text a page puts where its style nonce goes: <style nonce="__STYLE_NONCE__">.
inline constexpr std::string_view kStyleNoncePlaceholder = "__STYLE_NONCE__";

// Keys are paths at the local origin: "/" and the file name, compared byte for byte.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // Called once, for the application that serves the assets, before their first lookup.
  virtual void setup(App& /*app*/) const {}
  // The asset's bytes, or none when the key is unknown or cannot be read.
  virtual std::optional<std::string> get(std::string_view key) const = 0;
  // The script hash sources ('sha256-...') that the page's policy admits.
  virtual std::vector<std::string> csp_hashes(std::string_view key) const = 0;
};

struct LocalContent {
  std::shared_ptr<const AssetSource> assets;
  std::string csp;  // the base policy of every HTML page
};

// A fresh style nonce: 128 bits from the kernel's CSPRNG, as 32 hexadecimal digits.
std::string fresh_style_nonce();

// Where a response takes its nonces from, one call for each.
using NonceSource = std::function<std::string()>;

// The policy of one HTML response: the base with the page's hash sources appended to
// script-src and 'nonce-<nonce>' for each of the page's style nonces appended to style-src.
std::string assemble_csp(std::string_view base, const std::vector<std::string>& script_hashes,
                         const std::vector<std::string>& style_nonces);

// Puts a nonce of its own in place of each style-nonce placeholder in the page.
struct NoncedPage {
  std::string text;
  std::vector<std::string> nonces;  // in page order
};
NoncedPage apply_style_nonces(std::string_view page, const NonceSource& next_nonce);

// The Content-Type of a path, chosen by its extension.
std::string_view content_type_for(std::string_view path);

// One answer of the local origin.
struct LocalResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::optional<std::string> csp;  // HTML pages only
};

// Serves an address of the local origin: the asset whose key is the address's path, or 404
// with a short reason for another host or a path with no asset. An HTML page gets a fresh nonce
// for each placeholder it carries, and the policy admits exactly those.
LocalResponse respond_local(const LocalContent& content, std::string_view url,
                            const NonceSource& next_nonce = fresh_style_nonce);

}  // namespace kelvaro::framework
