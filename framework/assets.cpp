/*
 * Serves the local origin. respond_local checks the host, drops the query and fragment, looks the
 * path up in the asset source and picks the Content-Type from the extension. An HTML page then
 * gets a nonce in place of each style placeholder, and a policy built by assemble_csp from the
 * base policy, the page's script hashes and those nonces. Other assets are sent as their bytes
 * with no policy, and a refused host or missing asset becomes a plain-text 404.
 */
#include "framework/assets.h"

#include <array>
#include <utility>

#include "framework/secure_random.h"
#include "framework/webview.h"

namespace kelvaro::framework {

namespace {

// Strips the whitespace around a directive, so that " script-src a " is matched and copied as
// "script-src a".
std::string_view trim(std::string_view text) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
  };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view directive_name(std::string_view directive) {
  // A directive with no space or tab is all name, because npos as the length makes substr return
  // the whole text.
  const auto end = directive.find_first_of(" \t");
  return directive.substr(0, end);
}

}  // namespace

std::string fresh_style_nonce() { return random_hex(16); }

std::string assemble_csp(std::string_view base, const std::vector<std::string>& script_hashes,
                         const std::vector<std::string>& style_nonces) {
  std::string script_extra;
  for (const auto& hash : script_hashes) {
    script_extra += ' ';
    script_extra += hash;
  }
  std::string style_extra;
  for (const auto& nonce : style_nonces) {
    style_extra += " 'nonce-";
    style_extra += nonce;
    style_extra += '\'';
  }

  std::string policy;
  bool saw_script = false, saw_style = false;
  const auto add = [&policy](std::string_view directive, std::string_view extra) {
    if (!policy.empty()) policy += "; ";
    policy += directive;
    policy += extra;
  };
  // Directives keep their order and text; only the two that take sources grow.
  std::size_t start = 0;
  // The <= lets the text after the last ';' be read as a directive, and the empty pieces left by
  // ";;" or a trailing ';' are skipped. For example, base "default-src 'none'; script-src 'self'"
  // with hash 'sha256-x' and nonce n gives "default-src 'none'; script-src 'self' 'sha256-x';
  // style-src 'self' 'nonce-n'".
  while (start <= base.size()) {
    const auto end = std::min(base.find(';', start), base.size());
    const auto directive = trim(base.substr(start, end - start));
    start = end + 1;
    if (directive.empty()) continue;
    const auto name = directive_name(directive);
    if (name == "script-src") {
      saw_script = true;
      add(directive, script_extra);
    } else if (name == "style-src") {
      saw_style = true;
      add(directive, style_extra);
    } else {
      add(directive, {});
    }
  }
  // A base with no script-src or style-src still gets one, starting from 'self', but only when
  // there is something to add to it.
  if (!saw_script && !script_extra.empty()) add("script-src 'self'", script_extra);
  if (!saw_style && !style_extra.empty()) add("style-src 'self'", style_extra);
  return policy;
}

NoncedPage apply_style_nonces(std::string_view page, const NonceSource& next_nonce) {
  NoncedPage out;
  out.text.reserve(page.size() + 32);
  std::size_t from = 0;
  for (;;) {
    // Each placeholder costs one call of next_nonce, and out.nonces keeps the nonces in page
    // order. A page without placeholders comes back unchanged with no nonces.
    const auto at = page.find(kStyleNoncePlaceholder, from);
    if (at == std::string_view::npos) break;
    out.text.append(page.substr(from, at - from));
    out.nonces.push_back(next_nonce());
    out.text.append(out.nonces.back());
    from = at + kStyleNoncePlaceholder.size();
  }
  out.text.append(page.substr(from));
  return out;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".woff2", "font/woff2"},
      {".json", "application/json"},
  }};
  // The first extension that ends the path wins, and the comparison is case-sensitive, so
  // "/a.HTML" gets application/octet-stream.
  for (const auto& [extension, type] : kTypes) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

namespace {
LocalResponse not_found(std::string reason) {
  return {404, "text/plain; charset=utf-8", std::move(reason), std::nullopt};
}
}  // namespace

LocalResponse respond_local(const LocalContent& content, std::string_view url,
                            const NonceSource& next_nonce) {
  // The scheme and host are fixed; anything else is refused rather than guessed at.
  std::string_view origin = kLocalOriginPrefix.substr(0, kLocalOriginPrefix.size() - 1);
  // The URL must be the prefix without its last character, followed by '/'. Another host is
  // refused, and so is the bare origin with nothing after it.
  if (!url.starts_with(origin) || url.size() == origin.size() || url[origin.size()] != '/') {
    return not_found("unknown host");
  }
  std::string_view path = url.substr(origin.size());
  // Everything from the first '?' or '#' is dropped, so "/index.html?v=2#top" becomes the key
  // "/index.html".
  path = path.substr(0, path.find_first_of("?#"));
  std::optional<std::string> bytes;
  // With no asset source, bytes stays empty and every path is a 404.
  if (content.assets) bytes = content.assets->get(path);
  if (!bytes) return not_found("no asset at " + std::string(path));

  LocalResponse response;
  response.content_type = std::string(content_type_for(path));
  if (!path.ends_with(".html")) {
    response.body = std::move(*bytes);
    return response;
  }
  auto page = apply_style_nonces(*bytes, next_nonce);
  response.body = std::move(page.text);
  // assets cannot be null here, since bytes could only have come from it.
  response.csp = assemble_csp(content.csp, content.assets->csp_hashes(path), page.nonces);
  return response;
}

}  // namespace kelvaro::framework
