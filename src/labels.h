// Names of the shell's windows and of the two web views of each application window.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvaro::shell {

// The first window; destroying it ends the application.
inline constexpr std::string_view kMainWindow = "main";
// The main-agency dialog: a window with a single web view of the same label.
inline constexpr std::string_view kChooseAgencyWindow = "choose-agency";

// The title-bar web view of a window: "bar-" and the window label.
inline std::string bar_label(std::string_view window) { return "bar-" + std::string(window); }
// The page web view of a window: "page-" and the window label.
inline std::string page_label(std::string_view window) { return "page-" + std::string(window); }

// Counts the extra page windows of this run; never goes down, so no label is used twice.
inline std::atomic<std::uint64_t> WINDOW_COUNTER{0};

// The label of the next extra page window: "w1", "w2", ...
inline std::string next_extra_window_label() {
  const std::uint64_t n = WINDOW_COUNTER.fetch_add(1) + 1;
  return "w" + std::to_string(n);
}

}  // namespace kelvaro::shell
