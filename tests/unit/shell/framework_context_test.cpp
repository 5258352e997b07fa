#include "src/framework_context.h"

#include <gtest/gtest.h>

#include "config/assets.h"
#include "config/context.h"
#include "framework/webview.h"

namespace kelvaro::shell {
namespace {

using framework::Verdict;

const config::Context& context() {
  static const config::Context built = config::build_context(config::embedded_assets());
  return built;
}

TEST(GateGrants, AdmitEachCommandOnlyToItsWebViewsAndPages) {
  const framework::Gate gate(gate_grants(context().COMMAND_GRANTS));
  struct Case {
    const char* command;
    const char* webview;
    const char* window;
    const char* url;
    Verdict verdict;
  };
  const Case cases[] = {
      {"page_state", "page-main", "main", "https://acme.kelvaro.com/panel", Verdict::Admitted},
      {"page_state", "page-w3", "w3", "http://acme.localhost:3000/panel", Verdict::Admitted},
      {"page_state", "page-main", "main", "app://local/index.html", Verdict::Admitted},
      {"page_state", "page-main", "main", "https://agency.example/panel", Verdict::Refused},
      {"page_state", "page-main", "main", "http://kelvaro.com/", Verdict::Refused},
      {"page_state", "bar-main", "main", "app://local/titlebar.html", Verdict::Refused},
      {"frame_state", "bar-main", "main", "app://local/titlebar.html", Verdict::Admitted},
      {"frame_state", "bar-main", "main", "https://kelvaro.com/", Verdict::Refused},
      {"toggle_pin", "bar-w1", "w1", "app://local/titlebar.html", Verdict::Admitted},
      {"toggle_pin", "page-w1", "w1", "https://kelvaro.com/", Verdict::Refused},
      {"choose_main_agency", "choose-agency", "choose-agency", "app://local/choose-agency.html",
       Verdict::Admitted},
      {"choose_main_agency", "page-main", "main", "app://local/index.html", Verdict::Refused},
      {"window_action", "choose-agency", "choose-agency", "app://local/choose-agency.html",
       Verdict::Admitted},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gate.judge({c.command, c.webview, c.window, c.url}), c.verdict)
        << c.command << " from " << c.webview << " at " << c.url;
  }
}

TEST(LocalContent, ServesTheBundledPagesWithTheirScriptHashes) {
  const framework::LocalContent content = local_content(context());
  const framework::LocalResponse index =
      framework::respond_local(content, framework::local_url("index.html"), "n0nce");
  EXPECT_EQ(index.status, 200);
  EXPECT_TRUE(index.body.starts_with("<!doctype html>"));
  ASSERT_TRUE(index.csp);
  EXPECT_TRUE(index.csp->starts_with("default-src 'self'; script-src 'self' 'unsafe-inline' 'sha256-"))
      << *index.csp;

  EXPECT_EQ(framework::respond_local(content, framework::local_url("titlebar.html"), "n").status,
            200);
  EXPECT_EQ(framework::respond_local(content, framework::local_url("page-script.js"), "n").status,
            404);
}

}  // namespace
}  // namespace kelvaro::shell
