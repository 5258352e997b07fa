/*
 * Tests the built program context: identity, CSP policy, frontend folder, package info, grant
 * tables, asset bundle and default window icon. It also tests the helper that runs work on a
 * thread with a chosen stack size. Most tests read one context built once through a function-local
 * static. The last test builds a second context on the context thread and compares its identifier,
 * version and grant count with that one.
 */
#include "config/context.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <filesystem>

#include "config/identity.h"
#include "config/thread.h"

namespace kelvaro::config {
namespace {

// Built on first use and shared by every test in this file.
const Context& context() {
  static const Context built = build_context(embedded_assets());
  return built;
}

TEST(Context, CarriesTheProgramsIdentity) {
  const auto& config = context().config;
  EXPECT_EQ(config.product_name, "Kelvaro");
  EXPECT_EQ(config.main_binary_name, "Kelvaro");
  EXPECT_EQ(config.identifier, "com.kelvaro.desktop");
  EXPECT_EQ(config.identifier.size(), 19u);
  EXPECT_TRUE(config.identifier.ends_with(".desktop"));
  EXPECT_EQ(config.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                      "icons/128x128@2x.png", "icons/icon.ico"}));
}

// The seven directives are separated by "; " with no trailing separator, 183 characters in all.
TEST(Context, PolicyIsTheSevenDirectivesInOrder) {
  const auto& csp = context().config.csp;
  EXPECT_EQ(
      csp,
      "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' "
      "'unsafe-inline'; img-src 'self' data:; font-src 'self'; connect-src 'self' https: http:; "
      "frame-ancestors 'none'");
  EXPECT_EQ(csp.size(), 183u);
}

// frontend_dist is resolved against the config folder of the source tree, so KELVARO_SOURCE_DIR
// must be set.
TEST(Context, FrontendFolderIsThePagesFolder) {
  const char* source = std::getenv("KELVARO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const auto folder = std::filesystem::path(source) / "config" / context().config.frontend_dist;
  for (const char* page :
       {"index.html", "titlebar.html", "choose-agency.html", "error.html", "mark.svg"})
    EXPECT_TRUE(std::filesystem::exists(folder / page)) << (folder / page);
}

TEST(Context, PackageInfoCarriesTheParsedVersion) {
  const auto& info = context().package_info;
  EXPECT_EQ(info.name, "Kelvaro");
  EXPECT_EQ(info.package_name, "kelvaro-desktop");
  EXPECT_EQ(info.version, (SemVer{0, 6, 2, "", ""}));
  EXPECT_TRUE(info.authors.empty());
  EXPECT_TRUE(info.description.empty());
}

TEST(Context, TablesAndBundleAreInPlace) {
  const auto& ctx = context();
  ASSERT_EQ(ctx.manifests.size(), 2u);
  // Nine commands, the same nine listed in the capabilities test.
  EXPECT_EQ(ctx.COMMAND_GRANTS.size(), 9u);
  EXPECT_EQ(asset_iter(ctx.assets).size(), 6u);
  EXPECT_TRUE(asset_get(ctx.assets, "/index.html").has_value());
}

TEST(Context, DefaultWindowIconIsTheEmbeddedPng) {
  const auto& icon = context().default_window_icon;
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 128u);
  EXPECT_EQ(icon->height, 128u);
  // Equal data pointers show that the icon refers to the embedded PNG bytes rather than to a copy.
  EXPECT_EQ(icon->png.data(), embedded_window_icon_png().data());
}

// A truncated file, an empty span and a PNG whose second signature byte is changed each yield no
// icon.
TEST(WindowIcon, BytesThatAreNoPngGiveNoIcon) {
  const auto png = embedded_window_icon_png();
  EXPECT_FALSE(load_window_icon(png.first(20)).has_value());
  EXPECT_FALSE(load_window_icon({}).has_value());
  std::vector<std::uint8_t> other(png.begin(), png.end());
  other[1] = 'J';
  EXPECT_FALSE(load_window_icon(other).has_value());
}

// Reports the stack size of the calling thread, or 0 when pthread_getattr_np fails, which makes
// the check that follows fail.
std::size_t current_stack_size() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

TEST(ContextThread, RunsTheWorkOnAnEightMebibyteStack) {
  std::size_t seen = 0;
  pthread_t worker{};
  // The lambda writes seen and worker, and the test reads them afterwards, so the call returns
  // only after the work has run.
  EXPECT_EQ(run_on_thread_with_stack(kContextThreadStack,
                                     [&] {
                                       seen = current_stack_size();
                                       worker = pthread_self();
                                     })
                .start,
            ThreadStart::Started);
  // 8'388'608 is 8 × 1024 × 1024 bytes.
  EXPECT_EQ(kContextThreadStack, 8'388'608u);
  // The actual stack may be larger than requested but never smaller.
  EXPECT_GE(seen, kContextThreadStack);
  EXPECT_FALSE(pthread_equal(worker, pthread_self()));
}

// A 1-byte stack is refused with a message naming the size and the system's reason, and the work
// never runs.
TEST(ContextThread, RefusesAStackItCannotHave) {
  bool ran = false;
  const ThreadRun run = run_on_thread_with_stack(1, [&] { ran = true; });
  EXPECT_EQ(run.start, ThreadStart::Refused);
  EXPECT_EQ(run.refusal, "no stack of 1 bytes: Invalid argument");
  EXPECT_FALSE(ran);
}

TEST(ContextThread, BuildsTheSameContext) {
  const auto built = build_context_on_context_thread(embedded_assets());
  EXPECT_EQ(built.config.identifier, context().config.identifier);
  EXPECT_EQ(built.package_info.version, context().package_info.version);
  EXPECT_EQ(built.COMMAND_GRANTS.size(), context().COMMAND_GRANTS.size());
}

}  // namespace
}  // namespace kelvaro::config
