/*
 * Builds the two manifests the context carries, the program's own and the window manifest, and
 * looks permissions up in them. Each permission built here allows or denies exactly one command,
 * and each manifest's list is sorted by identifier.
 */
#include "config/permissions.h"

#include <algorithm>

namespace kelvaro::config {
namespace {

void sort_by_identifier(std::vector<Permission>& permissions) {
  std::ranges::sort(permissions, {}, &Permission::identifier);
}

Permission allowing(std::string identifier, std::string_view command) {
  return {std::move(identifier), {std::string(command)}, {}};
}

Permission denying(std::string identifier, std::string_view command) {
  return {std::move(identifier), {}, {std::string(command)}};
}

}  // namespace

std::string permission_identifier(Verdict verdict, std::string_view command) {
  std::string id = verdict == Verdict::Allow ? "allow-" : "deny-";
  // For example, Allow with "toggle_fullscreen" gives "allow-toggle-fullscreen".
  for (const char c : command) id += c == '_' ? '-' : c;
  return id;
}

PermissionManifest program_manifest() {
  PermissionManifest manifest{std::string(kProgramManifestKey), std::nullopt, {}};
  for (const auto command : kProgramCommands) {
    manifest.permissions.push_back(
        allowing(permission_identifier(Verdict::Allow, command), command));
    manifest.permissions.push_back(denying(permission_identifier(Verdict::Deny, command), command));
  }
  // Seven commands give 14 permissions. Sorting puts every "allow-" identifier before every
  // "deny-" one, which keeps the manifest's order rule.
  sort_by_identifier(manifest.permissions);
  return manifest;
}

PermissionManifest window_manifest() {
  PermissionManifest manifest{std::string(kWindowManifestKey), std::nullopt, {}};
  manifest.permissions = {
      allowing("allow-drag", kDragCommand),
      denying("deny-drag", kDragCommand),
      allowing("allow-toggle-maximize", kToggleMaximizeCommand),
      denying("deny-toggle-maximize", kToggleMaximizeCommand),
  };
  sort_by_identifier(manifest.permissions);
  return manifest;
}

PermissionManifests build_manifests() {
  PermissionManifests manifests;
  for (auto manifest : {program_manifest(), window_manifest()}) {
    // The key is copied before the manifest is moved into the map. If a key repeats, emplace keeps
    // the first manifest.
    auto key = manifest.key;
    manifests.emplace(std::move(key), std::move(manifest));
  }
  return manifests;
}

const Permission* find_permission(const PermissionManifests& manifests, PermissionRef ref) {
  // The map's transparent comparator lets the string_view key be searched for without building a
  // string.
  const auto manifest = manifests.find(ref.manifest);
  if (manifest == manifests.end()) return nullptr;
  const auto& permissions = manifest->second.permissions;
  // This is a linear search by identifier. The function returns null for an unknown manifest or an
  // unknown identifier.
  const auto found = std::ranges::find(permissions, ref.identifier, &Permission::identifier);
  return found == permissions.end() ? nullptr : &*found;
}

}  // namespace kelvaro::config
