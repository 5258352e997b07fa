// The application context in the form the framework takes it: the local origin's content and
// the gate's grants.
#pragma once

#include "config/capabilities.h"
#include "config/context.h"
#include "framework/assets.h"
#include "framework/gate.h"

namespace kelvaro::shell {

// The embedded bundle served at the local origin, with the context's base policy.
framework::LocalContent local_content(const config::Context& context);

// The command grants, each label pattern placed on the side (window or web view) it speaks of.
framework::CommandGrants gate_grants(const config::CommandGrants& grants);

}  // namespace kelvaro::shell
