// The pure parts of the single-instance channel: where its files go, whether a folder is private
// enough to hold them, the socket's address, and the hand-over message.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::framework::gtk {

// What lstat says of a folder.
struct FolderFacts {
  bool is_directory = false;  // a real directory, not a link to one
  uid_t owner = 0;
  mode_t mode = 0;  // permission bits
};

enum class FolderVerdict : std::uint8_t { Usable, Unusable };

// Usable: a directory of the user's own, which the user may write to and enter and no one else
// may enter or change.
FolderVerdict judge_folder(const FolderFacts& facts, uid_t user);

// The name of the folder of the user's own, beside the cache folder, that holds the channel when
// the runtime folder cannot: the identifier and the machine's name, since a home folder may be
// shared between machines whose sockets cannot reach each other.
std::string fallback_folder_name(std::string_view identifier, std::string_view host);

// The folder in /tmp where earlier versions put the channel without a runtime folder: only looked
// into, for an instance of such a version that still runs.
std::string legacy_folder(std::string_view identifier, uid_t user);

std::string socket_name(std::string_view identifier);
std::string lock_name(std::string_view identifier);

// The address to bind or connect: the socket's full path when it fits a Unix socket address,
// else the same file reached through an open descriptor of its folder.
std::string socket_address(std::string_view folder, std::string_view name, int folder_fd);

// A second launch's command line and working folder, and the token its launcher gave it to bring
// a window forward (the Wayland activation token or the X11 startup id), if it had one.
struct Handover {
  std::vector<std::string> arguments;
  std::string working_folder;
  std::optional<std::string> activation_token;
  friend bool operator==(const Handover&, const Handover&) = default;
};

// The message's forms: the current one carries the token; the earlier one, which versions before
// it read and send, has none. Each field ends with a NUL byte (no argument or path can hold one):
// a tag, the activation token (empty for none; current form only), the working folder, then the
// arguments.
enum class HandoverForm : std::uint8_t { Current, Earlier };

// A cut or foreign message decodes to none, a message of either form to its hand-over; a token
// that is no usable token decodes to none while the rest of the message stands.
std::string encode_handover(const Handover& handover, HandoverForm form = HandoverForm::Current);
std::optional<Handover> decode_handover(std::string_view bytes);

// What the toolkit and the display server accept as a token: 1 to kActivationTokenLimit bytes of
// valid UTF-8 without control characters.
bool usable_activation_token(std::string_view token);
inline constexpr std::size_t kActivationTokenLimit = 1024;

// The largest message a running instance reads.
inline constexpr std::size_t kHandoverLimit = 1 << 20;

}  // namespace kelvaro::framework::gtk
