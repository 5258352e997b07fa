// The capabilities: which web views and which pages may call which commands. Each capability
// names permissions of the manifests; COMMAND_GRANTS is the same data turned round, command by
// command, in the form the framework's gate looks calls up in.
#pragma once

#include <array>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/identity.h"
#include "config/permissions.h"
#include "config/wildcard.h"
#include "url/pattern.h"

namespace kelvaro::config {

// Remote pages that may report their state: the platform on its root host and its subdomains,
// over https only, and local development servers.
inline constexpr std::array<std::string_view, 4> REMOTE_PAGE_PATTERNS = {
    "https://kelvaro.com/*", "https://*.kelvaro.com/*", "http://localhost:*/*",
    "http://*.localhost:*/*"};

static_assert(REMOTE_PAGE_PATTERNS[0].substr(8, kRootHost.size()) == kRootHost &&
              REMOTE_PAGE_PATTERNS[0].size() == 8 + kRootHost.size() + 2);
static_assert(REMOTE_PAGE_PATTERNS[1].substr(10, kRootHost.size()) == kRootHost &&
              REMOTE_PAGE_PATTERNS[1].size() == 10 + kRootHost.size() + 2);

// Whether a grant's label patterns speak of the calling web view's window or of the web view.
enum class LabelKind { Window, WebView };

// Which pages a capability serves: the local origin's, or those and the remote patterns' too.
enum class PageReach { LocalOnly, LocalAndRemote };

struct Capability {
  std::string_view identifier;
  LabelKind label_kind;
  std::string_view label_pattern;
  PageReach reach;
  std::span<const PermissionRef> permissions;
};

namespace capability_permissions {
inline constexpr PermissionRef kDialog[] = {
    {kProgramManifestKey, "allow-choose-main-agency"},
    {kProgramManifestKey, "allow-dialog-state"},
    {kProgramManifestKey, "allow-window-action"},
    {kWindowManifestKey, "allow-drag"},
};
inline constexpr PermissionRef kPage[] = {
    {kProgramManifestKey, "allow-page-state"},
    {kProgramManifestKey, "allow-toggle-fullscreen"},
};
inline constexpr PermissionRef kBar[] = {
    {kProgramManifestKey, "allow-frame-state"},    {kProgramManifestKey, "allow-toggle-fullscreen"},
    {kProgramManifestKey, "allow-toggle-pin"},     {kProgramManifestKey, "allow-window-action"},
    {kWindowManifestKey, "allow-toggle-maximize"}, {kWindowManifestKey, "allow-drag"},
};
}  // namespace capability_permissions

// In this order: where a command is granted twice, the title bar's grant comes last.
inline constexpr std::array<Capability, 3> kCapabilities = {{
    {"dialog-commands", LabelKind::Window, "choose-agency", PageReach::LocalOnly,
     capability_permissions::kDialog},
    {"page-commands", LabelKind::WebView, "page-*", PageReach::LocalAndRemote,
     capability_permissions::kPage},
    {"bar-commands", LabelKind::WebView, "bar-*", PageReach::LocalOnly,
     capability_permissions::kBar},
}};

// A grant's page context: the local origin's pages, or remote pages fitting one URL pattern.
struct LocalPages {};
struct RemotePages {
  url::UrlPattern pattern;
};
using GrantContext = std::variant<LocalPages, RemotePages>;

struct CommandGrant {
  GrantContext context;
  LabelKind label_kind;
  std::vector<WildcardPattern> labels;
};

using CommandGrants = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// Compiles a remote page pattern of the program's own; one that does not compile stops the
// process, since the patterns are fixed in the program.
RemotePages remote_pages(std::string_view pattern);

// COMMAND_GRANTS from the capabilities: each capability's permissions, resolved in the
// manifests, grant their commands to its labels, local pages first, then the remote patterns.
CommandGrants build_command_grants(const PermissionManifests& manifests);

}  // namespace kelvaro::config
