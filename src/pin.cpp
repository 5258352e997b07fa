// Placeholder for the main-agency commands until their module lands: each call is refused.
#include "src/pin.h"

#include <utility>

namespace kelvaro::shell {

namespace {

void refuse(framework::Invocation call) { std::move(call.responder).reject("not available"); }

}  // namespace

void toggle_pin(framework::App& /*app*/, framework::Invocation call) { refuse(std::move(call)); }

void dialog_state(framework::App& /*app*/, framework::Invocation call) { refuse(std::move(call)); }

void choose_main_agency(framework::App& /*app*/, framework::Invocation call) {
  refuse(std::move(call));
}

}  // namespace kelvaro::shell
