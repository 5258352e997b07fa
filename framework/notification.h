// A desktop notification as the program describes it, and how its outcome comes back.
#pragma once

#include <functional>
#include <string>

#include "framework/result.h"

namespace kelvaro::framework {

// Called once on the event-loop thread with what finally became of a request that went on in
// the background (shown, or why not).
using Outcome = std::function<void(const Status& outcome)>;

// Made by App::notification_builder with the facility's defaults (the title is the product
// name); each setter replaces what was there.
struct Notification {
  std::string title;
  std::string body;
  Outcome on_outcome;

  Notification& with_title(std::string text) & {
    title = std::move(text);
    return *this;
  }
  Notification& with_body(std::string text) & {
    body = std::move(text);
    return *this;
  }
  Notification& then(Outcome outcome) & {
    on_outcome = std::move(outcome);
    return *this;
  }
};

}  // namespace kelvaro::framework
