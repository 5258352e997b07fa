#include "framework/gtk/instance_channel.h"

#include <sys/un.h>

namespace kelvaro::framework::gtk {

namespace {

constexpr std::string_view kTag = "kelvaro-handover/1";
constexpr mode_t kOthersBits = 0077;

}  // namespace

FolderVerdict judge_folder(const FolderFacts& facts, uid_t user) {
  if (!facts.is_directory || facts.owner != user || (facts.mode & kOthersBits) != 0) {
    return FolderVerdict::NotPrivate;
  }
  return FolderVerdict::Private;
}

std::string fallback_folder(std::string_view identifier, uid_t user) {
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
  return "/proc/self/fd/" + std::to_string(folder_fd) + "/" + std::string(name);
}

std::string encode_handover(const Handover& handover) {
  std::string bytes;
  auto field = [&bytes](std::string_view text) {
    bytes.append(text);
    bytes.push_back('\0');
  };
  field(kTag);
  field(handover.working_folder);
  for (const auto& argument : handover.arguments) field(argument);
  return bytes;
}

std::optional<Handover> decode_handover(std::string_view bytes) {
  if (bytes.size() > kHandoverLimit || bytes.empty() || bytes.back() != '\0') return std::nullopt;
  std::vector<std::string> fields;
  while (!bytes.empty()) {
    const auto end = bytes.find('\0');
    fields.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  if (fields.size() < 2 || fields[0] != kTag) return std::nullopt;
  Handover handover;
  handover.working_folder = std::move(fields[1]);
  handover.arguments.assign(std::make_move_iterator(fields.begin() + 2),
                            std::make_move_iterator(fields.end()));
  return handover;
}

}  // namespace kelvaro::framework::gtk
