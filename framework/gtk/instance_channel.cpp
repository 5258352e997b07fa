/*
 * Computes the single-instance channel's plain values without touching the system. It judges lstat
 * facts about a folder, builds the fallback, legacy, socket and lock names, and picks a socket
 * address that fits. It also turns a hand-over into NUL-ended fields and back. Decoding accepts
 * either message form by its tag and keeps the token only when usable_activation_token allows it,
 * which checks the UTF-8 one sequence at a time.
 */
#include "framework/gtk/instance_channel.h"

#include <sys/un.h>

namespace kelvaro::framework::gtk {

namespace {

constexpr std::string_view kTag = "kelvaro-handover/2";
constexpr std::string_view kEarlierTag = "kelvaro-handover/1";
constexpr mode_t kOthersBits = 0077;
constexpr mode_t kOwnerWriteAndSearch = 0300;

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence that begins the bytes, or 0 when they begin with
// none (a stray or missing continuation byte, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t utf8_sequence_length(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // Each lead byte narrows the second byte's range: E0 and F0 raise low against overlong forms,
  // while ED and F4 lower high. For example, ED A0 80 fails because A0 exceeds 9F.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!is_continuation(byte(i))) return 0;
  }
  return length;
}

}  // namespace

// For example, mode 0700 passes, 0750 fails on the others' bits, and 0500 fails for lack of the
// owner's write bit.
FolderVerdict judge_folder(const FolderFacts& facts, uid_t user) {
  if (!facts.is_directory || facts.owner != user || (facts.mode & kOthersBits) != 0 ||
      (facts.mode & kOwnerWriteAndSearch) != kOwnerWriteAndSearch) {
    return FolderVerdict::Unusable;
  }
  return FolderVerdict::Usable;
}

std::string fallback_folder_name(std::string_view identifier, std::string_view host) {
  std::string name = std::string(identifier) + "-runtime-";
  for (const char c : host) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_';
    // Any byte other than letters, digits, '-', '.' and '_' becomes '_': identifier app on host
    // "my box" gives app-runtime-my_box.
    name.push_back(plain ? c : '_');
  }
  if (host.empty()) name += "localhost";
  return name;
}

std::string legacy_folder(std::string_view identifier, uid_t user) {
  return "/tmp/" + std::string(identifier) + "-" + std::to_string(user);
}

std::string socket_name(std::string_view identifier) { return std::string(identifier) + ".socket"; }
std::string lock_name(std::string_view identifier) { return std::string(identifier) + ".lock"; }

std::string socket_address(std::string_view folder, std::string_view name, int folder_fd) {
  std::string path(folder);
  path += '/';
  path += name;
  // sun_path also needs room for the terminating NUL.
  if (path.size() < sizeof(sockaddr_un::sun_path)) return path;
  // This path stays valid only while folder_fd is open, since it reaches the folder through that
  // descriptor.
  return "/proc/self/fd/" + std::to_string(folder_fd) + "/" + std::string(name);
}

std::string encode_handover(const Handover& handover, HandoverForm form) {
  std::string bytes;
  auto field = [&bytes](std::string_view text) {
    bytes.append(text);
    bytes.push_back('\0');
  };
  if (form == HandoverForm::Current) {
    field(kTag);
    field(handover.activation_token.value_or(""));
  } else {
    field(kEarlierTag);
  }
  field(handover.working_folder);
  for (const auto& argument : handover.arguments) field(argument);
  return bytes;
}

std::optional<Handover> decode_handover(std::string_view bytes) {
  // The trailing NUL guarantees that each find below succeeds, so end is never npos and every
  // field, the last included, is whole.
  if (bytes.size() > kHandoverLimit || bytes.empty() || bytes.back() != '\0') return std::nullopt;
  std::vector<std::string> fields;
  while (!bytes.empty()) {
    const auto end = bytes.find('\0');
    fields.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  // The fields after the tag: the token in the current form only, then the folder and arguments.
  std::size_t folder = 0;
  if (fields[0] == kTag) folder = 2;
  if (fields[0] == kEarlierTag) folder = 1;
  // A foreign tag, or a message that ends before its folder field, decodes to none; a message with
  // zero arguments is accepted.
  if (folder == 0 || fields.size() <= folder) return std::nullopt;
  Handover handover;
  // An unusable token, including the empty one written for none, leaves activation_token unset.
  if (folder == 2 && usable_activation_token(fields[1]))
    handover.activation_token = std::move(fields[1]);
  handover.working_folder = std::move(fields[folder]);
  handover.arguments.assign(
      std::make_move_iterator(fields.begin() + static_cast<std::ptrdiff_t>(folder) + 1),
      std::make_move_iterator(fields.end()));
  return handover;
}

bool usable_activation_token(std::string_view token) {
  if (token.empty() || token.size() > kActivationTokenLimit) return false;
  std::size_t at = 0;
  while (at < token.size()) {
    const auto length = utf8_sequence_length(token.substr(at));
    if (length == 0) return false;
    if (length == 1 && is_control(static_cast<unsigned char>(token[at]))) return false;
    at += length;
  }
  return true;
}

}  // namespace kelvaro::framework::gtk
