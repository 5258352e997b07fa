/*
 * Declares the three main-agency command handlers; each rejects its invocation with "not
 * available".
 */
#pragma once
#include "framework/app.h"
namespace kelvaro::shell {
void toggle_pin(framework::App& app, framework::Invocation call);
void dialog_state(framework::App& app, framework::Invocation call);
void choose_main_agency(framework::App& app, framework::Invocation call);
}  // namespace kelvaro::shell
