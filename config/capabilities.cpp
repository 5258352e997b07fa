/*
 * Turns the capability list into per-command grants. Each capability's permission references are
 * resolved in the manifests, and every command they allow gets one grant per page context,
 * appended in the order of kCapabilities.
 */
#include "config/capabilities.h"

#include "config/stop.h"

namespace kelvaro::config {
namespace {

std::vector<GrantContext> contexts_of(PageReach reach) {
  // Local pages always come first. A LocalAndRemote capability then adds one RemotePages per
  // remote pattern, giving five contexts in all.
  std::vector<GrantContext> contexts{LocalPages{}};
  if (reach == PageReach::LocalAndRemote)
    for (const auto pattern : REMOTE_PAGE_PATTERNS) contexts.emplace_back(remote_pages(pattern));
  return contexts;
}

const Permission& resolve_or_stop(const PermissionManifests& manifests, PermissionRef ref) {
  const auto* permission = find_permission(manifests, ref);
  if (permission == nullptr) stop("the capabilities name known permissions");
  return *permission;
}

void grant_capability(const PermissionManifests& manifests, const Capability& capability,
                      CommandGrants& grants) {
  const auto contexts = contexts_of(capability.reach);
  for (const auto ref : capability.permissions) {
    for (const auto& command : resolve_or_stop(manifests, ref).allows) {
      // operator[] creates the command's list on first use. Grants from later capabilities are
      // appended after those from earlier ones.
      auto& list = grants[command];
      for (const auto& context : contexts)
        list.push_back(
            {context, capability.label_kind, {WildcardPattern(capability.label_pattern)}});
    }
  }
}

}  // namespace

RemotePages remote_pages(std::string_view pattern) {
  auto compiled = url::UrlPattern::compile(pattern);
  // The compiler's error text is passed along to stop.
  if (!compiled.ok()) stop("the capability patterns compile", compiled.error());
  return RemotePages{compiled.pattern()};
}

CommandGrants build_command_grants(const PermissionManifests& manifests) {
  CommandGrants grants;
  for (const auto& capability : kCapabilities) grant_capability(manifests, capability, grants);
  return grants;
}

}  // namespace kelvaro::config
