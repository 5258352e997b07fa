// Measures the framework's command round trip (page invoke to resolved promise) and the local
// origin's response time for a 111 KB font, with the real engine. Prints; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/app.h"

namespace fw = kelvaro::framework;
using nlohmann::json;

namespace {

constexpr std::size_t kFontBytes = 111152;

class BenchAssets final : public fw::AssetSource {
 public:
  explicit BenchAssets(std::string font) : font_(std::move(font)) {}
  std::optional<std::string> get(std::string_view key) const override {
    if (key == "/bench.html") return std::string(kPage);
    if (key == "/Vazirmatn-Variable.woff2") return font_;
    return std::nullopt;
  }
  std::vector<std::string> csp_hashes(std::string_view) const override { return {}; }

  static constexpr std::string_view kPage = R"(<!doctype html><html><body><script>
(async () => {
  const invoke = __bridge__.invoke;
  for (let i = 0; i < 100; i++) await invoke('echo', {i});
  // The engine coarsens performance.now() to whole milliseconds, so calls are timed in groups
  // of 20 and each group's mean stands for its calls.
  const trips = [];
  const start = performance.now();
  for (let g = 0; g < 50; g++) {
    const t = performance.now();
    for (let i = 0; i < 20; i++) await invoke('echo', {i});
    const each = (performance.now() - t) / 20;
    for (let i = 0; i < 20; i++) trips.push(each);
  }
  const total = performance.now() - start;
  const fonts = [];
  for (let i = 0; i < 200; i++) {
    const t = performance.now();
    const r = await fetch('/Vazirmatn-Variable.woff2', {cache: 'no-store'});
    await r.arrayBuffer();
    fonts.push(performance.now() - t);
  }
  await invoke('done', {trips, fonts, total});
})();
</script></body></html>)";

 private:
  std::string font_;
};

std::string load_font() {
  for (const char* path : {"node_modules/vazirmatn/fonts/webfonts/Vazirmatn[wght].woff2",
                           "../main/node_modules/vazirmatn/fonts/webfonts/Vazirmatn[wght].woff2"}) {
    std::ifstream in(path, std::ios::binary);
    if (in) return {std::istreambuf_iterator<char>(in), {}};
  }
  return std::string(kFontBytes, 'w');  // same size, when the font is not installed here
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main() {
  const std::string font = load_font();
  auto assets = std::make_shared<BenchAssets>(font);

  // The local origin's own work for the font, without the engine.
  const fw::LocalContent content{assets, "default-src 'self'"};
  std::vector<double> direct;
  for (int i = 0; i < 2000; ++i) {
    const auto t = std::chrono::steady_clock::now();
    auto answer = fw::respond_local(content, "app://local/Vazirmatn-Variable.woff2");
    direct.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
    if (answer.body.size() != font.size()) return 1;
  }

  fw::AppBuilder builder;
  builder.set_local_content({assets, "default-src 'self'; script-src 'self' 'unsafe-inline'"});
  fw::CommandGrants grants;
  for (const char* name : {"echo", "done"}) {
    grants[name].push_back({fw::GrantContext::local(), {}, {fw::WildcardPattern("*")}});
  }
  builder.set_command_grants(std::move(grants));
  fw::App* running = nullptr;
  builder.set_invoke_handler([&running, &direct, size = font.size()](fw::Invocation call) {
    if (call.command == "echo") {
      std::move(call.responder).resolve(std::get<json>(call.payload));
      return fw::Handling::Handled;
    }
    const auto& args = std::get<json>(call.payload);
    const auto trips = args["trips"].get<std::vector<double>>();
    const auto fonts = args["fonts"].get<std::vector<double>>();
    std::printf(
        "command round trip (%zu calls, timed in groups of 20): mean %.3f ms, median %.3f ms, p99 %.3f ms\n",
        trips.size(), args["total"].get<double>() / static_cast<double>(trips.size()),
        percentile(trips, 0.5), percentile(trips, 0.99));
    std::printf(
        "local origin, %zu-byte font through the engine (%zu fetches): median %.3f ms, p99 %.3f ms\n",
        size, fonts.size(), percentile(fonts, 0.5), percentile(fonts, 0.99));
    std::printf(
        "local origin, %zu-byte font, response made in-process: median %.4f ms, p99 %.4f ms\n",
        size, percentile(direct, 0.5), percentile(direct, 0.99));
    std::move(call.responder).resolve(nullptr);
    running->exit_app(0);
    return fw::Handling::Handled;
  });
  builder.set_setup_hook([](fw::App& app) {
    fw::WindowSettings window;
    window.label = "bench";
    window.title = "framework bench";
    fw::WebviewDescription page;
    page.first_address = fw::FirstAddress::local("bench.html");
    return app.build_webview_window(window, std::move(page));
  });
  auto app = builder.build();
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().message.c_str());
    return 1;
  }
  running = app.value().get();
  fw::run_event_loop(std::move(app).value(), [](fw::App&, const fw::RunEvent&) {});
}
