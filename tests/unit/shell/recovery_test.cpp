#include "src/recovery.h"

#include <gtest/gtest.h>

namespace kelvaro::shell {
namespace {

Url url_of(std::string_view text) { return Url::parse(text).value(); }

const Url kLocalStart = url_of("app://local/index.html");
constexpr std::string_view kStopped =
    "app://local/index.html?to=https%3A%2F%2Facme.kelvaro.com%2Fpanel%3Fid%3D7&stopped=1";

TEST(RecoverPage, AtOnceThenAfterAPauseThenTheStoppedPage) {
  using Kind = fw::Recovery::Kind;
  const struct {
    unsigned in_a_row;
    Kind kind;
    std::chrono::milliseconds after;
    std::string_view url;
  } cases[] = {
      {1, Kind::Reload, std::chrono::milliseconds(0), ""},
      {2, Kind::Reload, std::chrono::milliseconds(3000), ""},
      {3, Kind::Show, std::chrono::milliseconds(0), kStopped},
      {7, Kind::Show, std::chrono::milliseconds(0), kStopped},
  };
  for (const auto& c : cases) {
    for (const auto reason : {fw::ProcessEnd::Crashed, fw::ProcessEnd::OutOfMemory}) {
      const fw::Recovery recovery = recover_page(
          kLocalStart, {"page-w3", "https://acme.kelvaro.com/panel?id=7", reason, c.in_a_row});
      EXPECT_EQ(recovery.kind, c.kind) << c.in_a_row;
      EXPECT_EQ(recovery.after, c.after) << c.in_a_row;
      EXPECT_EQ(recovery.url, c.url) << c.in_a_row;
    }
  }
}

}  // namespace
}  // namespace kelvaro::shell
