// Start-up and shutdown (run_app, setup and the callbacks that stay for the whole run) and the
// making of the application's windows: a title-bar web view above a page web view.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"
#include "framework/gate.h"
#include "src/places.h"
#include "url/url.h"

namespace kelvaro::shell {

namespace fw = kelvaro::framework;

// Height of the title-bar web view, in logical pixels.
inline constexpr double kTitleBarHeight = 40.0;
inline constexpr fw::LogicalSize kMainWindowSize{1280.0, 820.0};
inline constexpr fw::LogicalSize kExtraWindowSize{1100.0, 760.0};
inline constexpr fw::LogicalSize kMinimumWindowSize{380.0, 560.0};

// What a page web view shows before its page paints, and the title bar's and window's colour.
inline constexpr fw::Rgba kPageBackground{248, 249, 255, 255};
inline constexpr fw::Rgba kBarBackground{4, 37, 76, 255};

// The local pages of the main window and of every title bar.
inline constexpr std::string_view kStartPage = "index.html";
inline constexpr std::string_view kTitleBarPage = "titlebar.html";

// The page script, with the placeholder for each window's ShellInfo; embedded by the build.
extern const std::string_view kPageScriptTemplate;

// Where a window begins now: the stored agencies of the registry, else the sign-in page.
Url start_address(fw::App& app);

// The local start page, where the offline and the stopped page lead too.
Url local_start_page();

// --- Windows --------------------------------------------------------------------------------

// Describes the page web view of a window: its ShellInfo in the page script, its first
// address and its hooks. Creates nothing.
fw::WebviewDescription window(fw::App& app, std::string_view label, fw::FirstAddress first,
                              const Places& places, const Url& start);

// Creates the window hidden, with its title bar above the described page web view.
fw::Status build_window(fw::App& app, std::string_view label, fw::WebviewDescription page,
                        double width, double height);

// Hands the page web view of the window to its tuning, on the event loop.
void prepare_page(fw::App& app, std::string_view label, const Places& places);

// Makes, shows and focuses one extra page window for an address the page web view `opener` asked
// to open, on the calling thread; its page shares the opener's web process. Answers the new page
// web view's label, or why the window could not be built.
fw::Result<std::string> open_extra_window(fw::App& app, Url requested, const Places& places,
                                          const Url& opener_start, std::string_view opener);

// --- Start-up and shutdown ------------------------------------------------------------------

// The whole run: never returns.
[[noreturn]] void run_app();

// The one line the shell writes of its own, at start, when the gate would refuse the page
// commands to the pages of the chosen origin: a development server there would otherwise lose
// the unread badge, the bar's colours and F11 without a word.
std::optional<std::string> origin_without_page_commands(const Places& places, const fw::Gate& gate);

// Loads the stored agencies and opens the main window, once the event loop starts.
fw::Status setup(fw::App& app, const Places& places);

// A second launch brings the main window forward; its arguments and folder are not used.
void on_second_instance(fw::App& app, const std::vector<std::string>& arguments,
                        const std::string& working_folder);

// Only the main window's state is remembered across runs.
bool only_main_window(std::string_view label);

// The destruction of the main window ends the application with exit code 0.
void on_run_event(fw::App& app, const fw::RunEvent& event);

}  // namespace kelvaro::shell
