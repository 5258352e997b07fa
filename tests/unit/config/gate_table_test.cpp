// Checks the capability tables against the gate's rules with a small matcher of its own: a grant
// fits when its page context fits the calling page and one of its label patterns fits the
// window or web view label it speaks of.

#include <gtest/gtest.h>

#include <cctype>
#include <variant>

#include "config/capabilities.h"
#include "config/permissions.h"
#include "gate_cases.h"
#include "url/url.h"

namespace kelvaro::config::testing {
namespace {

bool is_local_page(const url::Url& page) {
  return page.scheme() == "app" && page.host() == std::optional<std::string>("local");
}

bool context_fits(const GrantContext& context, const url::Url& page) {
  if (std::holds_alternative<LocalPages>(context)) return is_local_page(page);
  return std::get<RemotePages>(context).pattern.match(page) == url::Match::Matches;
}

bool labels_fit(const CommandGrant& grant, const GateCase& call) {
  const auto label = grant.label_kind == LabelKind::Window ? call.window : call.webview;
  for (const auto& pattern : grant.labels)
    if (pattern.fit(label) == Fit::Fits) return true;
  return false;
}

GateVerdict judge(const CommandGrants& grants, const GateCase& call) {
  const auto page = url::Url::parse(call.page);
  const auto list = grants.find(call.command);
  if (!page || list == grants.end()) return GateVerdict::Refused;
  for (const auto& grant : list->second)
    if (context_fits(grant.context, *page) && labels_fit(grant, call)) return GateVerdict::Admitted;
  return GateVerdict::Refused;
}

class CapabilityTables : public ::testing::TestWithParam<GateCase> {
 protected:
  static const CommandGrants& grants() {
    static const CommandGrants table = build_command_grants(build_manifests());
    return table;
  }
};

TEST_P(CapabilityTables, AdmitOrRefuseTheCall) {
  const auto& call = GetParam();
  EXPECT_EQ(judge(grants(), call), call.expected)
      << call.command << " from " << call.webview << " in " << call.window << " on " << call.page;
}

std::string case_name(const ::testing::TestParamInfo<GateCase>& call) {
  std::string name;
  for (const char c : call.param.what)
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(GateMatrix, CapabilityTables, ::testing::ValuesIn(kGateCases), case_name);

}  // namespace
}  // namespace kelvaro::config::testing
