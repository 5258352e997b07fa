// The permission manifests: which commands each permission identifier allows or denies. The
// capabilities name permissions, never commands, so these tables decide what a grant reaches.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::config {

// The program's own commands, by name.
inline constexpr std::array<std::string_view, 7> kProgramCommands = {
    "choose_main_agency", "dialog_state", "frame_state",  "page_state",
    "toggle_fullscreen",  "toggle_pin",   "window_action"};

// The framework's two window commands that the pages' drag regions call.
inline constexpr std::string_view kDragCommand = "window:drag";
inline constexpr std::string_view kToggleMaximizeCommand = "window:toggle_maximize";

// Manifest keys: the program's own, and the framework's window manifest.
inline constexpr std::string_view kProgramManifestKey = "kelvaro";
inline constexpr std::string_view kWindowManifestKey = "window";

struct Permission {
  std::string identifier;
  std::vector<std::string> allows;
  std::vector<std::string> denies;

  bool operator==(const Permission&) const = default;
};

struct PermissionManifest {
  std::string key;
  std::optional<std::vector<std::string>> default_set;
  std::vector<Permission> permissions;  // ordered by identifier
};

using PermissionManifests = std::map<std::string, PermissionManifest, std::less<>>;

// A permission named by its manifest and identifier, as a capability lists it.
struct PermissionRef {
  std::string_view manifest;
  std::string_view identifier;
};

// "allow-" or "deny-" and the command's name with "_" turned into "-".
enum class Verdict { Allow, Deny };
std::string permission_identifier(Verdict verdict, std::string_view command);

// The program's manifest: an allow and a deny permission for each of its commands.
PermissionManifest program_manifest();

// The framework's window manifest, limited to the two commands the framework really has.
PermissionManifest window_manifest();

// Every manifest the context carries, keyed by manifest key.
PermissionManifests build_manifests();

// The permission a reference names, or none.
const Permission* find_permission(const PermissionManifests& manifests, PermissionRef ref);

}  // namespace kelvaro::config
