// Single instance: a second launch of the program hands its arguments and working folder to the
// running instance and exits with code 0 while the application is built, before any window and
// before the setup hook. Works without a session bus; only the same user's processes reach it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"

namespace kelvaro::framework {

// Runs on the event-loop thread of the running instance. The arguments are the second launch's
// whole command line, its program path first.
using SecondInstanceCallback = std::function<void(
    App& app, const std::vector<std::string>& arguments, const std::string& working_folder)>;

std::unique_ptr<Plugin> single_instance(SecondInstanceCallback on_second_instance);

}  // namespace kelvaro::framework
