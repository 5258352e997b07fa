/*
 * Chooses the folder and file name of a download from plain strings. The Content-Disposition
 * header, the engine's suggestion and the address are tried in that order, and the first that
 * yields a name is sanitised to the file system's byte limit. Sanitising walks the text one UTF-8
 * character at a time: broken bytes and separators are replaced, and controls and bidirectional
 * marks are dropped. The extension is then split off so that shortening cuts only the stem. The
 * same split-and-fit steps build the numbered alternatives tried when a name is taken.
 */
#include "framework/gtk/download_names.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace kelvaro::framework::gtk {

namespace {

// ---- text helpers ----

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding; a "%" without two hex digits stays as it is when lenient, else fails.
std::optional<std::string> percent_decode(std::string_view text, bool lenient) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      // A "%" needs two more bytes after it, so "100%" or a trailing "%4" fails the check and
      // lenient decoding copies the "%" and goes on. "a%2Fb" becomes "a/b", which is why callers
      // sanitise afterwards.
      const bool whole = i + 2 < text.size();
      const int high = whole ? hex_value(text[i + 1]) : -1;
      const int low = whole ? hex_value(text[i + 2]) : -1;
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
      if (!lenient) return std::nullopt;
    }
    out += text[i];
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  char bytes[6];
  out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(c, bytes)));
}

// One UTF-8 character at the start of text: its code point and length, or none for a byte that
// begins no valid character (overlong forms and surrogates included).
struct Decoded {
  char32_t code;
  std::size_t length;
};
std::optional<Decoded> decode_utf8(std::string_view text) {
  // GLib reads a NUL byte as the end of the text; here it is a character like any other.
  if (text.front() == '\0') return Decoded{0, 1};
  const gunichar code = g_utf8_get_char_validated(text.data(), static_cast<gssize>(text.size()));
  // GLib returns -1 for an invalid sequence and -2 for one cut off by the end of the text; both
  // count as a broken byte here.
  if (code == static_cast<gunichar>(-1) || code == static_cast<gunichar>(-2)) return std::nullopt;
  return Decoded{code, static_cast<std::size_t>(g_utf8_next_char(text.data()) - text.data())};
}

bool valid_utf8(std::string_view text) {
  return g_utf8_validate_len(text.data(), text.size(), nullptr) != FALSE;
}

// Characters a file name never keeps: controls, and those that reorder text around them (a name
// could otherwise show "gpj.exe" as "exe.jpg").
bool dropped(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  constexpr std::array<std::pair<char32_t, char32_t>, 6> kRanges = {{
      {0x061C, 0x061C},  // Arabic letter mark
      {0x200E, 0x200F},  // left-to-right and right-to-left marks
      {0x2028, 0x2029},  // line and paragraph separators
      {0x202A, 0x202E},  // embeddings and overrides
      {0x2066, 0x2069},  // isolates
      {0xFEFF, 0xFEFF},  // byte order mark
  }};
  return std::ranges::any_of(
      kRanges, [c](const auto& range) { return c >= range.first && c <= range.second; });
}

// The longest start of text within max_bytes that ends between two characters.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// ---- extensions ----

bool compound_with_tar(std::string_view extension) {
  for (std::string_view known : {".gz", ".bz2", ".xz", ".zst", ".lz", ".z"}) {
    if (equal_ignoring_case(extension, known)) return true;
  }
  return false;
}

// "report.pdf" -> ".pdf"; "backup.tar.gz" -> ".tar.gz"; "notes" and ".profile" -> "". An
// "extension" with a space in it, or a long one, is part of the name.
std::size_t extension_start(std::string_view name) {
  constexpr std::size_t kLongest = 16;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name.size();
  const std::string_view extension = name.substr(dot);
  if (extension.size() < 2 || extension.size() > kLongest ||
      extension.find(' ') != std::string_view::npos) {
    return name.size();
  }
  const std::string_view stem = name.substr(0, dot);
  // ".tar" is joined to the compressed extension only when something precedes it. For "a.tar.gz"
  // the stem "a.tar" gives a start of dot-4, but for ".tar.gz" the stem is just ".tar" and the
  // extension is ".gz".
  if (compound_with_tar(extension) && stem.size() > 4 &&
      equal_ignoring_case(stem.substr(stem.size() - 4), ".tar")) {
    return dot - 4;
  }
  return dot;
}

// The name in max_bytes: the stem shortened first, so the extension stays.
std::string fit(std::string_view stem, std::string_view suffix, std::string_view extension,
                std::size_t max_bytes) {
  // When the suffix and extension alone fill the limit, the extension is dropped. For example,
  // max_bytes 10 with stem "holiday", suffix " (2)" and extension ".jpeg" leaves room 1 and gives
  // "h (2).jpeg", exactly 10 bytes.
  if (suffix.size() + extension.size() >= max_bytes) {
    extension = {};
  }
  const std::size_t room = max_bytes - std::min(max_bytes, suffix.size() + extension.size());
  std::string name(cut_utf8(stem, room));
  name += suffix;
  name += extension;
  // The final cut covers a suffix that is longer than max_bytes on its own.
  return std::string(cut_utf8(name, max_bytes));
}

// ---- Content-Disposition ----

struct Parameter {
  std::string name;
  std::string value;
};

// The parameters after the disposition type, quoted strings unquoted.
std::vector<Parameter> disposition_parameters(std::string_view header) {
  std::vector<Parameter> parameters;
  std::size_t at = header.find(';');
  while (at != std::string_view::npos && at < header.size()) {
    ++at;  // past ';'
    const std::size_t equals = header.find_first_of("=;", at);
    // A segment with no "=" before the next ";" is skipped as a parameter without a value.
    if (equals == std::string_view::npos || header[equals] == ';') {
      at = equals;
      continue;
    }
    Parameter parameter{std::string(trim(header.substr(at, equals - at))), {}};
    std::size_t i = equals + 1;
    while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
    if (i < header.size() && header[i] == '"') {
      for (++i; i < header.size() && header[i] != '"'; ++i) {
        // A backslash takes the next byte literally. A quoted ";" stays in the value, and an
        // unterminated quote runs to the end of the header, which ends the loop.
        if (header[i] == '\\' && i + 1 < header.size()) ++i;
        parameter.value += header[i];
      }
      at = header.find(';', i);
    } else {
      const std::size_t end = header.find(';', i);
      parameter.value = std::string(
          trim(header.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i)));
      at = end;
    }
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

// charset'language'value-chars, in UTF-8 or ISO-8859-1.
std::optional<std::string> decode_extended_value(std::string_view value) {
  const std::size_t first = value.find('\'');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = value.find('\'', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view charset = value.substr(0, first);
  // Strict decoding: a stray "%" makes the whole parameter fail, and name_from_disposition then
  // falls back to filename.
  auto bytes = percent_decode(value.substr(second + 1), /*lenient=*/false);
  if (!bytes) return std::nullopt;
  if (equal_ignoring_case(charset, "utf-8")) {
    if (!valid_utf8(*bytes)) return std::nullopt;
    return bytes;
  }
  if (equal_ignoring_case(charset, "iso-8859-1")) {
    std::string text;
    // Each ISO-8859-1 byte is its own code point and is re-encoded as UTF-8; the unsigned cast
    // keeps bytes above 0x7F from turning negative.
    for (char c : *bytes) append_utf8(text, static_cast<std::uint8_t>(c));
    return text;
  }
  return std::nullopt;
}

}  // namespace

std::string download_folder(std::optional<std::string_view> xdg_download, std::string_view home) {
  const auto without_slashes = [](std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
  };
  // Trailing slashes are ignored only for the comparison, so an XDG value "/home/u/" against home
  // "/home/u" counts as the home folder and gives "/home/u/Downloads". A relative XDG value is
  // ignored too, and an accepted XDG path is returned unchanged.
  if (xdg_download && xdg_download->starts_with('/') &&
      without_slashes(*xdg_download) != without_slashes(home)) {
    return std::string(*xdg_download);
  }
  std::string folder(without_slashes(home));
  if (folder != "/") folder += '/';
  return folder + "Downloads";
}

std::optional<std::string> name_from_disposition(std::string_view header) {
  std::optional<std::string> plain;
  std::optional<std::string> extended;
  for (const Parameter& parameter : disposition_parameters(header)) {
    // Only the first filename* and the first non-empty filename are taken. A filename* that fails
    // to decode leaves extended empty, so a later filename* is still tried, and one that decodes
    // to empty counts as none.
    if (!extended && equal_ignoring_case(parameter.name, "filename*")) {
      extended = decode_extended_value(parameter.value);
      if (extended && extended->empty()) extended.reset();
    } else if (!plain && equal_ignoring_case(parameter.name, "filename") &&
               !parameter.value.empty()) {
      plain = parameter.value;
    }
  }
  return extended ? extended : plain;
}

std::optional<std::string> name_from_address(std::string_view address) {
  // A data address is all content; its "path" is a media type.
  if (address.size() >= 5 && equal_ignoring_case(address.substr(0, 5), "data:"))
    return std::nullopt;
  address = address.substr(0, address.find('#'));
  address = address.substr(0, address.find('?'));
  const std::size_t authority = address.find("://");
  if (authority != std::string_view::npos) {
    const std::size_t path = address.find('/', authority + 3);
    if (path == std::string_view::npos) return std::nullopt;
    address = address.substr(path);
  }
  const std::size_t slash = address.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto segment = percent_decode(address.substr(slash + 1), /*lenient=*/true);
  if (!segment || segment->empty()) return std::nullopt;
  return segment;
}

std::string safe_file_name(std::string_view raw, std::size_t max_bytes) {
  std::string clean;
  while (!raw.empty()) {
    const auto decoded = decode_utf8(raw);
    // Each byte that begins no valid character becomes its own "_", so two broken bytes give "__".
    if (!decoded) {
      clean += '_';
      raw.remove_prefix(1);
      continue;
    }
    const std::string_view character = raw.substr(0, decoded->length);
    raw.remove_prefix(decoded->length);
    if (decoded->code == '/' || decoded->code == '\\') {
      clean += '_';
    } else if (!dropped(decoded->code)) {
      clean += character;
    }
  }
  std::string_view name = clean;
  while (!name.empty() && (name.front() == ' ' || name.front() == '.')) name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // Leading spaces and dots were stripped, so ".. .bashrc" became "bashrc"; tabs and other
  // controls were already dropped above.
  if (name.empty()) name = kUnnamedDownload;
  const std::size_t split = extension_start(name);
  return fit(name.substr(0, split), "", name.substr(split), max_bytes);
}

std::string download_file_name(std::optional<std::string_view> disposition,
                               std::string_view suggested, std::string_view address,
                               std::size_t max_bytes) {
  std::optional<std::string> name;
  if (disposition) name = name_from_disposition(*disposition);
  // A blank suggestion counts as none. A non-blank one is kept untrimmed, and sanitising strips
  // the spaces at its ends.
  if (!name && !trim(suggested).empty()) name = std::string(suggested);
  if (!name) name = name_from_address(address);
  return safe_file_name(name.value_or(std::string(kUnnamedDownload)), max_bytes);
}

std::string numbered_name(std::string_view name, unsigned n, std::size_t max_bytes) {
  // For 0 the whole name is only cut at a character boundary; the extension is not split off.
  if (n == 0) return std::string(cut_utf8(name, max_bytes));
  const std::size_t split = extension_start(name);
  // For n 3 and "backup.tar.gz" the result is "backup (3).tar.gz".
  const std::string suffix = " (" + std::to_string(n) + ")";
  return fit(name.substr(0, split), suffix, name.substr(split), max_bytes);
}

}  // namespace kelvaro::framework::gtk
