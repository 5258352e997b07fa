#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "framework/assets.h"

namespace fw = kelvaro::framework;

namespace {

// Both directives that receive tokens already exist here, so the new tokens must land at the end
// of their existing lists.
constexpr std::string_view kBase =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self'; connect-src 'self' https: http:";

// std::less<> lets find take the string_view key without building a string. A missing key gives
// nullopt, or an empty hash list.
class MapAssets final : public fw::AssetSource {
 public:
  std::map<std::string, std::string, std::less<>> files;
  std::map<std::string, std::vector<std::string>, std::less<>> hashes;
  std::optional<std::string> get(std::string_view key) const override {
    auto it = files.find(key);
    return it == files.end() ? std::nullopt : std::optional(it->second);
  }
  std::vector<std::string> csp_hashes(std::string_view key) const override {
    auto it = hashes.find(key);
    return it == hashes.end() ? std::vector<std::string>{} : it->second;
  }
};

}  // namespace

// The nonces a test hands out: n1, n2, ...
fw::NonceSource counting_nonces() {
  // Each call to counting_nonces starts its own counter at zero, so every source begins at n1.
  return [count = 0]() mutable { return "n" + std::to_string(++count); };
}

// Each nonce gets the 'nonce-' prefix and quotes, while the other directives keep their order and
// text.
TEST(Csp, HashesGoToScriptSrcAndEachNonceToStyleSrc) {
  EXPECT_EQ(
      fw::assemble_csp(kBase, {"'sha256-AAA='", "'sha256-BBB='"}, {"n1", "n2"}),
      "default-src 'self'; script-src 'self' 'unsafe-inline' 'sha256-AAA=' 'sha256-BBB='; "
      "style-src 'self' 'unsafe-inline' 'nonce-n1' 'nonce-n2'; img-src 'self' data:; font-src 'self'; "
      "connect-src 'self' https: http:");
}

TEST(Csp, WithoutHashesOrNonceThePolicyStaysAsItWas) {
  EXPECT_EQ(fw::assemble_csp(kBase, {}, {}), kBase);
}

// The trailing semicolon does not leave an empty directive. Each missing directive is appended
// after the others, with 'self' ahead of its tokens.
TEST(Csp, MissingDirectivesAreAddedWithSelf) {
  EXPECT_EQ(fw::assemble_csp("default-src 'none';", {"'sha256-A='"}, {"n"}),
            "default-src 'none'; script-src 'self' 'sha256-A='; style-src 'self' 'nonce-n'");
}

// Placeholders are replaced in page order, and the nonces list keeps that same order for
// assemble_csp.
TEST(Csp, EachPlaceholderGetsANonceOfItsOwn) {
  auto page = fw::apply_style_nonces(
      R"(<style nonce="__STYLE_NONCE__"></style><style nonce="__STYLE_NONCE__">)",
      counting_nonces());
  EXPECT_EQ(page.text, R"(<style nonce="n1"></style><style nonce="n2">)");
  EXPECT_EQ(page.nonces, (std::vector<std::string>{"n1", "n2"}));
  EXPECT_TRUE(fw::apply_style_nonces("plain", counting_nonces()).nonces.empty());
}

// No nonce source is passed, so respond_local uses its own. Each nonce is 32 lowercase hex digits,
// the first and second in the body must equal the first and second in style-src, and two responses
// must yield four different values.
TEST(LocalOrigin, AFreshNonceForEachPlaceholderOfEachResponse) {
  auto assets = std::make_shared<MapAssets>();
  assets->files["/two.html"] =
      R"(<style nonce="__STYLE_NONCE__">a</style><style nonce="__STYLE_NONCE__">b</style>)";
  const fw::LocalContent content{assets, std::string(kBase)};
  const std::regex in_body(
      R"re(<style nonce="([0-9a-f]{32})">a</style><style nonce="([0-9a-f]{32})">b</style>)re");
  const std::regex in_policy(
      "style-src 'self' 'unsafe-inline' 'nonce-([0-9a-f]{32})' 'nonce-([0-9a-f]{32})';");
  std::set<std::string> nonces;
  for (int response = 0; response < 2; ++response) {
    const auto answer = fw::respond_local(content, "app://local/two.html");
    std::smatch body, policy;
    ASSERT_TRUE(std::regex_match(answer.body, body, in_body)) << answer.body;
    ASSERT_TRUE(answer.csp && std::regex_search(*answer.csp, policy, in_policy))
        << answer.csp.value_or("");
    EXPECT_EQ(body[1], policy[1]);
    EXPECT_EQ(body[2], policy[2]);
    nonces.insert({body[1], body[2]});
  }
  EXPECT_EQ(nonces.size(), 4u) << "every nonce is new";
}

TEST(LocalOrigin, ServesPagesWithTheirPolicy) {
  auto assets = std::make_shared<MapAssets>();
  assets->files["/index.html"] = R"(<style nonce="__STYLE_NONCE__"></style>)";
  assets->hashes["/index.html"] = {"'sha256-X='"};
  assets->files["/Vazirmatn-Variable.woff2"] = "wOF2....";
  const fw::LocalContent content{assets, std::string(kBase)};

  // The query and fragment are dropped before the lookup, so the asset at /index.html answers.
  auto page = fw::respond_local(content, "app://local/index.html?to=https%3A%2F%2Fx#top",
                                [] { return "NONCE"; });
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(page.body, R"(<style nonce="NONCE"></style>)");
  ASSERT_TRUE(page.csp);
  EXPECT_NE(page.csp->find("script-src 'self' 'unsafe-inline' 'sha256-X='"), std::string::npos);
  EXPECT_NE(page.csp->find("style-src 'self' 'unsafe-inline' 'nonce-NONCE'"), std::string::npos);

  auto font = fw::respond_local(content, "app://local/Vazirmatn-Variable.woff2");
  EXPECT_EQ(font.content_type, "font/woff2");
  EXPECT_EQ(font.body, "wOF2....");
  // Only the page carries a policy; the font is served as stored.
  EXPECT_FALSE(font.csp);
}

TEST(LocalOrigin, AnswersNotFoundForOtherHostsAndMissingAssets) {
  auto assets = std::make_shared<MapAssets>();
  assets->files["/index.html"] = "x";
  const fw::LocalContent content{assets, std::string(kBase)};
  // Lookup is exact: case and extension must match, the root has no index fallback, and the host
  // must be exactly local.
  for (const char* url : {"app://local/INDEX.html", "app://local/index.htm", "app://local/",
                          "app://other/index.html", "app://localx/index.html", "app://local"}) {
    SCOPED_TRACE(url);
    auto answer = fw::respond_local(content, url);
    EXPECT_EQ(answer.status, 404);
    EXPECT_FALSE(answer.csp);
  }
  // The 404 body names the path that was looked up.
  EXPECT_EQ(fw::respond_local(content, "app://local/nope.js").body, "no asset at /nope.js");
}

TEST(LocalOrigin, ContentTypesFollowTheExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a.html", "text/html; charset=utf-8"},
      {"/a.js", "text/javascript; charset=utf-8"},
      {"/a.css", "text/css; charset=utf-8"},
      {"/mark.svg", "image/svg+xml"},
      {"/i.png", "image/png"},
      {"/f.woff2", "font/woff2"},
      {"/d.json", "application/json"},
      {"/blob.bin", "application/octet-stream"},
      {"/noext", "application/octet-stream"},
  };
  // An unknown extension, or none at all, falls back to application/octet-stream.
  for (const auto& [path, type] : cases) EXPECT_EQ(fw::content_type_for(path), type) << path;
}
