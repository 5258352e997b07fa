#include "src/framework_context.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "config/assets.h"
#include "config/context.h"
#include "tests/unit/config/gate_cases.h"
#include "framework/webview.h"
#include "src/lib.h"

namespace kelvaro::shell {
namespace {

using framework::Verdict;

// Function-local static: built on first use, then shared read-only by every test, so the build
// runs once per test binary.
const config::Context& context() {
  static const config::Context built = config::build_context(config::embedded_assets());
  return built;
}

// The whole matrix of calls, put to the framework's own gate fed with the program's tables.
class GateMatrix : public ::testing::TestWithParam<config::testing::GateCase> {};

TEST_P(GateMatrix, TheRealGateJudgesAsTheTablesSay) {
  // Static, so one gate built from the real grants serves every parameter instance.
  static const framework::Gate gate(gate_grants(context().COMMAND_GRANTS));
  const config::testing::GateCase& call = GetParam();
  // Maps the case table's own verdict enum onto the framework's.
  const Verdict expected = call.expected == config::testing::GateVerdict::Admitted
                               ? Verdict::Admitted
                               : Verdict::Refused;
  EXPECT_EQ(gate.judge({call.command, call.webview, call.window, call.page}), expected);
}

// One test instance per entry in kGateCases.
INSTANTIATE_TEST_SUITE_P(Calls, GateMatrix, ::testing::ValuesIn(config::testing::kGateCases));

TEST(DevelopmentOrigin, AnOriginWhosePagesMayNotCallCommandsIsToldOfInOneLine) {
  const framework::Gate gate(gate_grants(context().COMMAND_GRANTS));
  // https on the main site, or plain http on localhost or a .localhost subdomain (with or without
  // port and path), gives no line. Loopback IP literals, https on localhost, plain http on the
  // main site and a foreign host each give one.
  const struct {
    std::string_view origin;
    bool told;
  } cases[] = {
      {"https://kelvaro.com", false},        {"http://localhost:3000", false},
      {"http://localhost", false},           {"http://acme.localhost:8080/base", false},
      {"http://127.0.0.1:8000", true},       {"http://[::1]:8000", true},
      {"https://localhost:3000", true},      {"http://kelvaro.com", true},
      {"https://staging.example.org", true},
  };
  for (const auto& c : cases) {
    // The origin becomes places through choose_places; the notice is produced only when the gate
    // refuses those pages' commands.
    const auto line = origin_without_page_commands(choose_places(c.origin), gate);
    EXPECT_EQ(line.has_value(), c.told) << c.origin;
    if (!line) continue;
    // The origin in the notice is the parsed and re-serialized href(), not the raw text.
    EXPECT_TRUE(line->starts_with("kelvaro-desktop: the pages of " +
                                  url::Url::parse(c.origin)->href() + " may not call"))
        << *line;
    // Exactly one newline, as the line's last character.
    EXPECT_EQ(line->find('\n'), line->size() - 1) << *line;
  }
}

TEST(LocalContent, ServesTheBundledPagesWithTheirScriptHashes) {
  // index.html is served with status 200, a doctype-first body and a CSP carrying script hashes;
  // titlebar.html is served; page-script.js answers 404 as a local file.
  const framework::LocalContent content = local_content(context());
  const framework::LocalResponse index = framework::respond_local(
      content, framework::local_url("index.html"));
  EXPECT_EQ(index.status, 200);
  EXPECT_TRUE(index.body.starts_with("<!doctype html>"));
  ASSERT_TRUE(index.csp);
  EXPECT_TRUE(
      index.csp->starts_with("default-src 'self'; script-src 'self' 'unsafe-inline' 'sha256-"))
      << *index.csp;

  EXPECT_EQ(framework::respond_local(content, framework::local_url("titlebar.html")).status, 200);
  EXPECT_EQ(framework::respond_local(content, framework::local_url("page-script.js")).status, 404);
}

TEST(LocalContent, EachResponseOfAPageCarriesItsOwnNonceInBodyAndPolicy) {
  const framework::LocalContent content = local_content(context());
  // Each page is fetched twice. Within one response, the 32-hex-digit nonce in the style tag must
  // equal the one in style-src, and the placeholder must be gone. Across the two responses the
  // nonces must differ, so a nonce is made per response.
  const std::regex in_body("<style nonce=\"([0-9a-f]{32})\">");
  const std::regex in_policy("style-src 'self' 'unsafe-inline' 'nonce-([0-9a-f]{32})';");
  for (const auto* page : {"index.html", "titlebar.html", "choose-agency.html", "error.html"}) {
    std::vector<std::string> nonces;
    for (int response = 0; response < 2; ++response) {
      const auto answer = framework::respond_local(content, framework::local_url(page));
      std::smatch body, policy;
      ASSERT_TRUE(std::regex_search(answer.body, body, in_body)) << page;
      ASSERT_TRUE(answer.csp && std::regex_search(*answer.csp, policy, in_policy)) << page;
      EXPECT_EQ(body[1], policy[1]) << page;
      EXPECT_EQ(answer.body.find(framework::kStyleNoncePlaceholder), std::string::npos) << page;
      nonces.push_back(body[1]);
    }
    EXPECT_NE(nonces[0], nonces[1]) << page;
  }
}

}  // namespace
}  // namespace kelvaro::shell
