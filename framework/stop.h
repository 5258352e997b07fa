// Stops, as the framework's users call them: the program's one stop, which writes the message to
// standard error and aborts.
#pragma once

#include "config/stop.h"

namespace kelvaro::framework {

using config::stop;

}  // namespace kelvaro::framework
