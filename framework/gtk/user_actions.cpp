#include "framework/gtk/user_actions.h"

#include <utility>

namespace kelvaro::framework::gtk {

namespace {

std::string_view without_query(std::string_view url) {
  return url.substr(0, url.find_first_of("?#"));
}

}  // namespace

bool is_chosen(std::string_view chosen, std::string_view url, RequestKind kind) {
  if (chosen.empty()) return false;
  if (chosen == url) return true;
  return kind == RequestKind::FormSubmission && without_query(chosen) == without_query(url);
}

void UserActions::start(Micros now, std::string chosen) {
  latest_ = Action{++count_, now, std::move(chosen), false};
}

void UserActions::complete(Micros now, std::string chosen) {
  // The click of a press still under way names what the press chose; once the action is spent,
  // its choice stays as it was, so one press never opens two programs.
  if (live(now)) {
    if (!latest_->spent && !chosen.empty()) latest_->chosen = std::move(chosen);
    return;
  }
  start(now, std::move(chosen));
}

void UserActions::forget() { latest_.reset(); }

bool UserActions::live(Micros now) const {
  return latest_ && now - latest_->started <= kActionSpan;
}

Attribution UserActions::attribute(Micros now, std::string_view url, RequestKind kind) const {
  if (!live(now) || latest_->spent) return {};
  const auto trigger = is_chosen(latest_->chosen, url, kind) ? NavigationTrigger::UserChoice
                                                             : NavigationTrigger::UserAction;
  return {trigger, latest_->id};
}

bool UserActions::spend(Micros now, std::uint64_t action) {
  if (action == 0 || !live(now) || latest_->id != action || latest_->spent) return false;
  latest_->spent = true;
  return true;
}

}  // namespace kelvaro::framework::gtk
