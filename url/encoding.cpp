// Percent-encoding, percent-decoding and UTF-8 repair for the URL parser.
#include <array>
#include <cstddef>

#include "url/detail.h"

namespace kelvaro::url::detail {
namespace {

constexpr std::uint8_t bit(EncodeSet set) {
  return static_cast<std::uint8_t>(1U << static_cast<unsigned>(set));
}

// One byte per code unit, one bit per encode set. Each set includes the previous one in the
// standard's chain, except Fragment and SpecialQuery, which branch off it.
// https://url.spec.whatwg.org/#c0-control-percent-encode-set and the sets after it.
constexpr std::array<std::uint8_t, 256> make_encode_table() {
  std::array<std::uint8_t, 256> table{};
  auto add = [&table](unsigned char c, std::initializer_list<EncodeSet> sets) {
    for (EncodeSet set : sets) table[c] = static_cast<std::uint8_t>(table[c] | bit(set));
  };
  const auto all = {EncodeSet::C0Control,    EncodeSet::Fragment,      EncodeSet::Query,
                    EncodeSet::SpecialQuery, EncodeSet::Path,          EncodeSet::Userinfo,
                    EncodeSet::Component,    EncodeSet::FormUrlencoded};
  // C0 controls and everything above U+007E.
  for (unsigned c = 0; c < 0x20; ++c) add(static_cast<unsigned char>(c), all);
  for (unsigned c = 0x7F; c < 0x100; ++c) add(static_cast<unsigned char>(c), all);
  // Fragment: C0 plus space " < > `
  for (unsigned char c : {' ', '"', '<', '>', '`'}) add(c, {EncodeSet::Fragment});
  // Query: C0 plus space " # < >; special-query adds '.
  const auto from_query = {EncodeSet::Query,    EncodeSet::SpecialQuery, EncodeSet::Path,
                           EncodeSet::Userinfo, EncodeSet::Component,    EncodeSet::FormUrlencoded};
  for (unsigned char c : {' ', '"', '#', '<', '>'}) add(c, from_query);
  add('\'', {EncodeSet::SpecialQuery});
  // Path: query plus ? ^ ` { }
  const auto from_path = {EncodeSet::Path, EncodeSet::Userinfo, EncodeSet::Component,
                          EncodeSet::FormUrlencoded};
  for (unsigned char c : {'?', '^', '`', '{', '}'}) add(c, from_path);
  // Userinfo: path plus / : ; = @ [ \ ] ^ |
  const auto from_userinfo = {EncodeSet::Userinfo, EncodeSet::Component, EncodeSet::FormUrlencoded};
  for (unsigned char c : {'/', ':', ';', '=', '@', '[', '\\', ']', '^', '|'}) {
    add(c, from_userinfo);
  }
  // Component: userinfo plus $ % & + ,
  for (unsigned char c : {'$', '%', '&', '+', ','}) {
    add(c, {EncodeSet::Component, EncodeSet::FormUrlencoded});
  }
  // application/x-www-form-urlencoded: component plus ! ' ( ) ~
  for (unsigned char c : {'!', '\'', '(', ')', '~'}) add(c, {EncodeSet::FormUrlencoded});
  return table;
}

constexpr char hex_digits[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

constinit const std::array<std::uint8_t, 256> encode_table = make_encode_table();

// https://url.spec.whatwg.org/#string-percent-encode-after-encoding (UTF-8 only, so each
// byte of an encoded code point is in the set exactly when the code point is).
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set,
                           SpaceAsPlus space_as_plus) {
  // Runs of bytes that stay as they are are copied at once.
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    const bool plus = space_as_plus == SpaceAsPlus::Yes && byte == ' ';
    if (!plus && !in_encode_set(byte, set)) continue;
    out.append(input.substr(run_start, i - run_start));
    if (plus) {
      out += '+';
    } else {
      const char encoded[3] = {'%', hex_digits[byte >> 4], hex_digits[byte & 0xF]};
      out.append(encoded, 3);
    }
    run_start = i + 1;
  }
  out.append(input.substr(run_start));
}

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input) {
  std::string output;
  output.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // 1. A "%" followed by two hex digits is one byte; anything else is copied.
    if (input[i] == '%' && i + 2 < input.size()) {
      const int high = hex_value(input[i + 1]);
      const int low = hex_value(input[i + 2]);
      if (high >= 0 && low >= 0) {
        output += static_cast<char>((high << 4) | low);
        i += 2;
        continue;
      }
    }
    output += input[i];
  }
  return output;
}

// https://encoding.spec.whatwg.org/#utf-8-decoder, re-encoded as UTF-8.
std::optional<std::string> repair_utf8(std::string_view input) {
  std::size_t first_non_ascii = 0;
  while (first_non_ascii < input.size() &&
         static_cast<unsigned char>(input[first_non_ascii]) < 0x80) {
    ++first_non_ascii;
  }
  if (first_non_ascii == input.size()) return std::nullopt;
  std::string output;
  bool repaired = false;
  std::size_t needed = 0;
  std::size_t seen = 0;
  std::size_t sequence_start = 0;
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  constexpr std::string_view replacement = "\xEF\xBF\xBD";

  auto mark_repaired = [&](std::size_t valid_until) {
    if (!repaired) {
      output.reserve(input.size() + 16);
      output.assign(input.substr(0, valid_until));
      repaired = true;
    }
  };

  for (std::size_t i = first_non_ascii; i < input.size(); ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (needed == 0) {
      sequence_start = i;
      if (byte <= 0x7F) {
        if (repaired) output += static_cast<char>(byte);
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        needed = 1;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) lower = 0xA0;
        if (byte == 0xED) upper = 0x9F;
        needed = 2;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower = 0x90;
        if (byte == 0xF4) upper = 0x8F;
        needed = 3;
      } else {
        mark_repaired(i);
        output += replacement;
      }
      continue;
    }
    if (byte < lower || byte > upper) {
      // The sequence so far is one error; the byte is read again as a fresh start.
      mark_repaired(sequence_start);
      output += replacement;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      --i;
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    if (++seen == needed) {
      if (repaired) output.append(input.substr(sequence_start, needed + 1));
      needed = seen = 0;
    }
  }
  if (needed != 0) {
    mark_repaired(sequence_start);
    output += replacement;
  }
  if (!repaired) return std::nullopt;
  return output;
}

}  // namespace kelvaro::url::detail
