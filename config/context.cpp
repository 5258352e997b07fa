/*
 * Builds the read-only application context from compile-time constants. It gathers the
 * configuration, the package info with its parsed version, the window icon's size from its PNG
 * header, and the permission manifests with the command grants derived from them.
 * build_context_on_context_thread runs the whole build on a separate thread with a fixed stack
 * size and hands the result back to the calling thread.
 */
#include "config/context.h"

#include <algorithm>
#include <utility>

#include "config/identity.h"
#include "config/stop.h"
#include "config/thread.h"

namespace kelvaro::config {
namespace {

Configuration make_configuration() {
  return Configuration{
      .product_name = std::string(kProductName),
      .main_binary_name = std::string(kMainBinaryName),
      .identifier = std::string(kIdentifier),
      .csp = std::string(kContentSecurityPolicy),
      .frontend_dist = std::filesystem::path(kFrontendDist),
      .bundle_icons = {kBundleIcons.begin(), kBundleIcons.end()},
  };
}

PackageInfo make_package_info() {
  auto version = parse_semver(kVersion);
  // The version is a constant, so a parse failure means that constant is malformed, and the
  // process stops rather than running without a version.
  if (!version) stop("the version parses");
  return PackageInfo{.name = std::string(kProductName),
                     .version = std::move(*version),
                     .authors = {},
                     .description = {},
                     .package_name = std::string(kPackageName)};
}

// Reads the first four bytes, most significant first; the caller must pass at least four. The
// bytes 00 00 01 00 give 256.
std::uint32_t read_big_endian(std::span<const std::uint8_t> bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

}  // namespace

// A PNG opens with its 8-byte signature and then the IHDR chunk: length, type, width, height.
std::optional<WindowIcon> load_window_icon(std::span<const std::uint8_t> png) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static constexpr std::uint8_t kHeaderType[] = {'I', 'H', 'D', 'R'};
  // 24 bytes cover the signature (bytes 0–7), the chunk length (8–11, not checked), the chunk type
  // (12–15), the width (16–19) and the height (20–23).
  if (png.size() < 24 || !std::ranges::equal(png.first(8), kSignature) ||
      !std::ranges::equal(png.subspan(12, 4), kHeaderType))
    return std::nullopt;
  const auto width = read_big_endian(png.subspan(16, 4));
  const auto height = read_big_endian(png.subspan(20, 4));
  if (width == 0 || height == 0) return std::nullopt;
  // The icon keeps a view of the caller's bytes rather than a copy, so those bytes must outlive
  // it.
  return WindowIcon{png, width, height};
}

Context build_context(EmbeddedAssets assets) {
  auto config = make_configuration();
  auto icon = load_window_icon(embedded_window_icon_png());
  auto package_info = make_package_info();
  auto manifests = build_manifests();
  // The grants are derived from the manifests, so the manifests must be built first.
  auto grants = build_command_grants(manifests);
  return Context{std::move(config),       std::move(assets),    std::move(icon),
                 std::move(package_info), std::move(manifests), std::move(grants)};
}

Context build_context_on_context_thread(EmbeddedAssets assets) {
  // This is filled on the worker thread. Capturing it and the assets by reference is valid because
  // the run joins the thread before it returns.
  std::optional<Context> context;
  const ThreadRun run = run_on_thread_with_stack(
      kContextThreadStack, [&] { context.emplace(build_context(std::move(assets))); });
  if (run.start == ThreadStart::Refused)
    stop("unable to create thread with 8MiB stack", run.refusal);
  if (!context) stop("unable to create thread with 8MiB stack");
  return std::move(*context);
}

}  // namespace kelvaro::config
