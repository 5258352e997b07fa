// The commands pages call: one dispatcher that routes each admitted call by its name, and the
// window commands of the title bar.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"

namespace kelvaro::shell {

namespace fw = kelvaro::framework;

// Routes a call by its exact name (case-sensitive, nothing trimmed) and answers it, or hands it
// to the task that will. Any other name is NotHandled and stays unanswered: the framework
// rejects it as not found.
fw::Handling handle_command(fw::App& app, fw::Invocation call);

// --- Window commands ------------------------------------------------------------------------

// The words of `window_action` that do something; any other text does nothing.
enum class WindowAction : std::uint8_t { Back, Forward, Reload, Home, Close, Minimize, Maximize };

// The action a word names, compared exactly.
std::optional<WindowAction> window_action_from(std::string_view word);

// The window's record with its focus and maximised state refreshed, pushed to its title bar;
// gives back the JSON text pushed.
std::string frame_state(fw::App& app, std::string_view window);

// Carries out the word for the window; failures are dropped.
void window_action(fw::App& app, std::string_view window, std::string_view word);

// Asks the window's page web view to reload; nothing without one.
fw::Status reload_page(fw::App& app, std::string_view window);

// Sends the window's page web view to where a window begins now; nothing without one.
fw::Status go_home(fw::App& app, std::string_view window);

// Turns fullscreen on or off, lays the window out again and records the mode asked for.
void toggle_fullscreen(fw::App& app, std::string_view window);

}  // namespace kelvaro::shell
