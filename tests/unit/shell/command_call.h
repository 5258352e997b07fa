// Calls of page commands as the framework hands them over, with their answers collected.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/invoke.h"

namespace kelvaro::shell::testing {

namespace fw = kelvaro::framework;

// The answers given to the calls made through it, in order. The rejection of a call dropped
// unanswered is held back in `deferred`, as the event loop would hold it.
struct Answers {
  std::vector<fw::Reply> replies;
  std::vector<std::function<void()>> deferred;

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const fw::Reply& reply : replies) {
      out.push_back((reply.kind == fw::Reply::Kind::Resolved ? "resolved " : "rejected ") +
                    reply.json);
    }
    return out;
  }

  fw::Invocation call(std::string webview, std::string window, std::string command,
                      fw::Payload payload = nlohmann::json::object()) {
    auto channel = std::make_shared<fw::AnswerChannel>(
        command, [this](fw::Reply reply) { replies.push_back(std::move(reply)); },
        [this](std::function<void()> later) { deferred.push_back(std::move(later)); });
    return fw::Invocation{std::move(webview), std::move(window), std::move(command),
                          std::move(payload), fw::Responder(std::move(channel))};
  }
};

// An answer as one line: "resolved <json>" or "rejected <json>".
inline std::string resolved(const std::string& json) { return "resolved " + json; }
inline std::string rejected(const std::string& text) {
  return "rejected " + nlohmann::json(text).dump();
}

}  // namespace kelvaro::shell::testing
