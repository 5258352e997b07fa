#include "src/places.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/identity.h"
#include "framework/atomic_file.h"
#include "framework/small_file.h"
#include "framework/stop.h"

namespace kelvaro::shell {

namespace fw = kelvaro::framework;

namespace {

// One code point decoded from the front of a text, with the number of bytes it took.
struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Decodes the code point at the front of `text` by the strict UTF-8 rules: no overlong forms, no
// surrogates, nothing above U+10FFFF. None for an ill-formed sequence.
std::optional<Decoded> decode_front(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return Decoded{lead, 1};

  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1Fu, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0Fu, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07u, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return std::nullopt;
    code_point = (code_point << 6) | (byte(i) & 0x3Fu);
  }
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (code_point < smallest || surrogate || code_point > 0x10FFFF) return std::nullopt;
  return Decoded{code_point, length};
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const auto decoded = decode_front(text);
    if (!decoded) return false;
    text.remove_prefix(decoded->length);
  }
  return true;
}

// The code points with the Unicode White_Space property. U+FEFF (byte-order mark) is not one.
constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

bool is_white_space(char32_t code_point) {
  return std::find(kWhiteSpace.begin(), kWhiteSpace.end(), code_point) != kWhiteSpace.end();
}

// Where the last code point of a valid UTF-8 text starts: back over its continuation bytes.
std::size_t last_code_point_start(std::string_view text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0u) == 0x80u) --start;
  return start;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto front = decode_front(text);
    if (!front || !is_white_space(front->code_point)) break;
    text.remove_prefix(front->length);
  }
  while (!text.empty()) {
    const std::size_t start = last_code_point_start(text);
    const auto back = decode_front(text.substr(start));
    if (!back || !is_white_space(back->code_point)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

namespace {

bool is_http_or_https(const Url& address) {
  return address.scheme() == "http" || address.scheme() == "https";
}

// Mirrors a value in its file: written whole for a value, removed for none.
fw::Status mirror_in_file(const std::filesystem::path& path, const std::optional<Url>& value) {
  if (value) return fw::write_file_atomically(path.string(), value->href());
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return fw::make_error("cannot remove " + path.string() + ": " + std::strerror(errno));
  }
  return fw::Status::success();
}

}  // namespace

std::optional<Url> origin_from_environment(std::optional<std::string_view> raw) {
  // Not set, or not valid Unicode: no origin from the environment.
  if (!raw || !is_valid_utf8(*raw)) return std::nullopt;
  // The whole text must parse as an absolute URL.
  auto origin = Url::parse(*raw);
  if (!origin) return std::nullopt;
  if (!is_http_or_https(*origin)) return std::nullopt;
  if (!origin->host()) return std::nullopt;
  return origin;
}

Url default_origin() {
  auto origin = Url::parse(config::kDefaultOrigin);
  if (!origin) framework::stop("the default origin parses");
  return *std::move(origin);
}

Places choose_places(std::optional<std::string_view> raw_origin) {
  auto from_environment = origin_from_environment(raw_origin);
  Url origin = from_environment ? *std::move(from_environment) : default_origin();
  std::string root = origin.host().value_or("");
  return Places{std::move(origin), std::move(root)};
}

std::optional<Url> address_from_file_text(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return std::nullopt;
  auto address = Url::parse(trim_white_space(bytes));
  if (!address || !is_http_or_https(*address)) return std::nullopt;
  return address;
}

StoredAddress StoredAddress::load(std::filesystem::path path) {
  const auto bytes = framework::read_small_file(path.string(), kStoredAddressLimit);
  auto value = bytes ? address_from_file_text(*bytes) : std::nullopt;
  return StoredAddress(std::move(path), std::move(value));
}

StoredAddress::StoredAddress(std::filesystem::path path, std::optional<Url> value)
    : path_(std::move(path)), value_(std::move(value)) {}

StoredAddress::StoredAddress(StoredAddress&& other) noexcept
    : path_(std::move(other.path_)),
      value_(std::move(other.value_)),
      file_behind_(other.file_behind_) {}

std::optional<Url> StoredAddress::get() const {
  const std::lock_guard held(lock_);
  return value_;
}

void StoredAddress::set(std::optional<Url> value) {
  const std::lock_guard writing(file_lock_);
  {
    // Compare and replace under the lock; an equal value leaves memory and a written file alone.
    const std::lock_guard held(lock_);
    if (value_ == value && !file_behind_) return;
    value_ = value;
  }
  const fw::Status mirrored = mirror_in_file(path_, value);
  file_behind_ = !mirrored.ok();
  mirrored.ignore("storing " + path_.string());
}

fw::Status StoredAddress::store(std::optional<Url> value) {
  const std::lock_guard writing(file_lock_);
  {
    const std::lock_guard held(lock_);
    if (value_ == value && !file_behind_) return fw::Status::success();
  }
  if (fw::Status mirrored = mirror_in_file(path_, value); !mirrored) return mirrored;
  const std::lock_guard held(lock_);
  value_ = std::move(value);
  file_behind_ = false;
  return fw::Status::success();
}

Url sign_in_page(const Places& places) {
  auto page = Url::parse(config::kSignInPath, &places.origin);
  if (!page) framework::stop("the sign-in page joins");
  return *std::move(page);
}

Url start_address(const std::optional<Url>& main_agency, const std::optional<Url>& signed_in,
                  const Places& places) {
  if (main_agency) return *main_agency;
  if (signed_in) return *signed_in;
  return sign_in_page(places);
}

Ownership is_own(const Places& places, const Url& address) {
  // The origin's scheme, compared as text.
  if (address.scheme() != places.origin.scheme()) return Ownership::Foreign;
  const auto host = address.host();
  if (!host) return Ownership::Foreign;
  // The root host itself or a subdomain of it at any depth.
  if (*host == places.root || host->ends_with("." + places.root)) return Ownership::Own;
  return Ownership::Foreign;
}

}  // namespace kelvaro::shell
