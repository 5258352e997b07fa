// The application context: everything about the program that is fixed when it is built, made
// once per run and handed to the framework, which keeps it read-only for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/assets.h"
#include "config/capabilities.h"
#include "config/permissions.h"
#include "config/semver.h"

namespace kelvaro::config {

// The policy of the local origin's pages, before a response adds its hashes and nonces.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self'; connect-src 'self' https: http:; "
    "frame-ancestors 'none'";

// The icon files of the packaged application, rendered from the mark by the build.
inline constexpr std::array<std::string_view, 4> kBundleIcons = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"};

// The page files' folder, relative to this configuration's folder.
inline constexpr std::string_view kFrontendDist = "../pages";

struct Configuration {
  std::string product_name;
  std::string main_binary_name;
  std::string identifier;
  std::string csp;
  std::filesystem::path frontend_dist;
  std::vector<std::string> bundle_icons;
};

// The default window icon, still encoded: the framework decodes it for the toolkit.
struct WindowIcon {
  std::span<const std::uint8_t> png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct Context {
  Configuration config;
  EmbeddedAssets assets;
  std::optional<WindowIcon> default_window_icon;
  PackageInfo package_info;
  PermissionManifests manifests;
  CommandGrants COMMAND_GRANTS;
};

// The icon's size from its PNG header; none for bytes that are no PNG.
std::optional<WindowIcon> load_window_icon(std::span<const std::uint8_t> png);

Context build_context(EmbeddedAssets assets);

// build_context on a thread of its own with an 8 MiB stack, joined at once; a thread that
// cannot be started stops the process.
Context build_context_on_context_thread(EmbeddedAssets assets);

}  // namespace kelvaro::config
