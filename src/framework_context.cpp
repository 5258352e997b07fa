/*
 * Converts the configuration context into the framework's forms. The local origin gets an asset
 * source over the embedded bundle together with the context's content security policy. Each
 * command grant becomes a framework grant whose context is either local pages or a remote address
 * test, and whose label patterns go to the window or web view list.
 */
#include "src/framework_context.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "url/url.h"

namespace kelvaro::shell {
namespace {

// The bundle behind the local origin: each asset decompressed on request.
class EmbeddedAssetSource final : public framework::AssetSource {
 public:
  explicit EmbeddedAssetSource(config::EmbeddedAssets assets) : assets_(std::move(assets)) {}

  void setup(framework::App&) const override { config::asset_setup(assets_); }

  std::optional<std::string> get(std::string_view key) const override {
    auto bytes = config::asset_get(assets_, key);
    if (!bytes) return std::nullopt;
    // The asset's bytes are copied into a string; an unknown key gives none.
    return std::string(bytes->begin(), bytes->end());
  }

  std::vector<std::string> csp_hashes(std::string_view key) const override {
    std::vector<std::string> sources;
    for (const config::HashSource& source : config::asset_csp_hashes(assets_, key)) {
      // Only script hash sources are passed on; every other kind is dropped.
      if (source.kind == config::HashKind::Script) sources.emplace_back(source.text);
    }
    return sources;
  }

 private:
  config::EmbeddedAssets assets_;
};

framework::GrantContext grant_context(const config::GrantContext& context) {
  return std::visit(
      [](const auto& pages) -> framework::GrantContext {
        if constexpr (std::is_same_v<std::decay_t<decltype(pages)>, config::LocalPages>) {
          return framework::GrantContext::local();
        } else {
          // The pattern is copied into the test; an address that does not parse counts as not
          // matching.
          return framework::GrantContext::remote([pattern = pages.pattern](std::string_view url) {
            const auto address = url::Url::parse(url);
            return address && pattern.match(*address) == url::Match::Matches;
          });
        }
      },
      context);
}

framework::CommandGrant gate_grant(const config::CommandGrant& grant) {
  framework::CommandGrant converted{grant_context(grant.context), {}, {}};
  // Every label goes to this one list, so the other list stays empty.
  auto& side = grant.label_kind == config::LabelKind::Window ? converted.windows
                                                             : converted.webviews;
  for (const config::WildcardPattern& label : grant.labels) side.emplace_back(label.text());
  return converted;
}

}  // namespace

framework::LocalContent local_content(const config::Context& context) {
  return framework::LocalContent{std::make_shared<EmbeddedAssetSource>(context.assets),
                                 context.config.csp};
}

framework::CommandGrants gate_grants(const config::CommandGrants& grants) {
  framework::CommandGrants converted;
  for (const auto& [command, command_grants] : grants) {
    // A command is entered even when its grant list is empty.
    auto& list = converted[command];
    for (const config::CommandGrant& grant : command_grants) list.push_back(gate_grant(grant));
  }
  return converted;
}

}  // namespace kelvaro::shell
