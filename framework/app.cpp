/*
 * Gives state types readable names for error messages and implements the builder's setters. Each
 * setter stores its value in the builder's parts and returns the builder so that calls can be
 * chained.
 */
#include "framework/app.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace kelvaro::framework {

std::string state_type_name(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so it is released with free. A nonzero status
  // means demangling failed, and the mangled name is used instead.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// The registry exists from the start, so manage_state can be called on the builder before anything
// else.
AppBuilder::AppBuilder() { parts_.states = std::make_shared<StateRegistry>(); }

AppBuilder& AppBuilder::add_plugin(std::unique_ptr<Plugin> plugin) {
  parts_.plugins.push_back(std::move(plugin));
  return *this;
}
AppBuilder& AppBuilder::set_identifier(std::string identifier) {
  // A later call to any setter replaces the value an earlier call stored.
  parts_.identifier = std::move(identifier);
  return *this;
}
AppBuilder& AppBuilder::set_product_name(std::string name) {
  parts_.product_name = std::move(name);
  return *this;
}
AppBuilder& AppBuilder::set_window_icon(std::vector<std::uint8_t> png) {
  parts_.window_icon = std::move(png);
  return *this;
}
AppBuilder& AppBuilder::set_setup_hook(SetupHook hook) {
  parts_.setup = std::move(hook);
  return *this;
}
AppBuilder& AppBuilder::set_invoke_handler(InvokeHandler handler) {
  parts_.invoke = std::move(handler);
  return *this;
}
AppBuilder& AppBuilder::set_command_grants(CommandGrants grants) {
  parts_.grants = std::move(grants);
  return *this;
}
AppBuilder& AppBuilder::set_local_content(LocalContent content) {
  parts_.local = std::move(content);
  return *this;
}

}  // namespace kelvaro::framework
