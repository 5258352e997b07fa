// Calls from pages: the invocation handed to the application, its answer channel, and the
// readers that take typed arguments out of the payload.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/result.h"

namespace kelvaro::framework {

using RawBytes = std::vector<std::uint8_t>;
// What a page sent: a JSON value (normally an object of named arguments) or raw bytes.
using Payload = std::variant<nlohmann::json, RawBytes>;

// How a call ends for the page: resolved with a JSON value or rejected with one.
struct Reply {
  enum class Kind : std::uint8_t { Resolved, Rejected };
  Kind kind = Kind::Resolved;
  std::string json;  // compact JSON text of the value
};

// The shared end of a pending call. The first answer wins; later ones are dropped.
class AnswerChannel {
 public:
  using Deliver = std::function<void(Reply)>;
  // Runs a task later, off the current call stack (the event loop's queue in a real run).
  using Defer = std::function<void(std::function<void()>)>;

  AnswerChannel(std::string command, Deliver deliver, Defer defer);

  enum class Settled : std::uint8_t { Now, Already };
  Settled settle(Reply reply);
  bool settled() const;
  const std::string& command() const { return command_; }
  // Called by a responder that goes away unanswered: the rejection is queued, so an answer the
  // framework gives in the meantime (a command nobody handles) still comes first.
  void dropped(std::shared_ptr<AnswerChannel> self);

 private:
  std::string command_;
  Deliver deliver_;
  Defer defer_;
  std::atomic<bool> settled_{false};
};

// The application's end of one pending call: answers it exactly once. Dropping it unanswered
// rejects the call with "command <name> was not answered".
class Responder {
 public:
  explicit Responder(std::shared_ptr<AnswerChannel> channel);
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(const nlohmann::json& value) &&;
  // A JSON text made elsewhere; it must be valid JSON.
  void resolve_json_text(std::string json) &&;
  void reject(const nlohmann::json& error) &&;
  // Null on success, the error's text otherwise.
  void answer(const Status& status) &&;

 private:
  void release();
  std::shared_ptr<AnswerChannel> channel_;
};

// One admitted call of an application command.
struct Invocation {
  std::string webview;  // label of the calling web view
  std::string window;   // label of the window that holds it
  std::string command;
  Payload payload;
  Responder responder;
};

enum class Handling : std::uint8_t { Handled, NotHandled };
// Called on the event-loop thread. NotHandled: the framework rejects the call as not found.
using InvokeHandler = std::function<Handling(Invocation invocation)>;

// The framework's own texts for calls it rejects.
std::string refused_text(std::string_view command);
std::string not_found_text(std::string_view command);
std::string not_answered_text(std::string_view command);
std::string invalid_argument_text(std::string_view key, std::string_view command,
                                  std::string_view reason);

// Argument readers. Each refuses with the invalid-argument text naming key and command.
Result<bool> bool_argument(const Payload& payload, std::string_view key, std::string_view command);
Result<std::optional<std::uint32_t>> optional_u32_argument(const Payload& payload,
                                                           std::string_view key,
                                                           std::string_view command);
Result<std::string> string_argument(const Payload& payload, std::string_view key,
                                    std::string_view command);

}  // namespace kelvaro::framework
