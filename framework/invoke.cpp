/*
 * Carries one command's answer from a Responder to the party waiting on it, and builds the refusal
 * texts and typed argument reads that command handlers use. An AnswerChannel settles once: its
 * atomic flag lets the first of resolve, reject or the drop path deliver, and any later attempt
 * gets Already. A Responder holds a shared reference to its channel. Resolving or rejecting moves
 * that reference out, while destroying or overwriting an unanswered Responder calls dropped, which
 * defers a rejection saying the command was not answered. The argument readers find a key in the
 * JSON payload and turn its absence or a wrong type into an Error whose message starts with
 * invalid args.
 */
#include "framework/invoke.h"

#include <limits>

namespace kelvaro::framework {

AnswerChannel::AnswerChannel(std::string command, Deliver deliver, Defer defer)
    : command_(std::move(command)), deliver_(std::move(deliver)), defer_(std::move(defer)) {}

AnswerChannel::Settled AnswerChannel::settle(Reply reply) {
  // exchange sets the flag and returns its old value in one step, so when two callers settle at
  // once exactly one of them delivers.
  if (settled_.exchange(true)) return Settled::Already;
  deliver_(std::move(reply));
  return Settled::Now;
}

bool AnswerChannel::settled() const { return settled_.load(); }

// The captured self keeps the channel alive until the deferred task runs. settle checks the flag
// again there, so an answer that arrives in between is still delivered only once.
void AnswerChannel::dropped(std::shared_ptr<AnswerChannel> self) {
  if (settled()) return;
  defer_([self = std::move(self)] {
    self->settle(
        {Reply::Kind::Rejected, nlohmann::json(not_answered_text(self->command())).dump()});
  });
}

Responder::Responder(std::shared_ptr<AnswerChannel> channel) : channel_(std::move(channel)) {}

// The Responder being overwritten releases its channel first, so its unanswered command gets the
// not-answered rejection instead of being lost.
Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    release();
    channel_ = std::move(other.channel_);
  }
  return *this;
}

Responder::~Responder() { release(); }

void Responder::release() {
  if (channel_) {
    // channel_ is emptied before dropped runs, so a second release finds nothing to do.
    auto channel = std::move(channel_);
    channel->dropped(channel);
  }
}

void Responder::resolve(const nlohmann::json& value) && {
  std::move(*this).resolve_json_text(value.dump());
}

// These methods are rvalue-qualified, so answering uses up the Responder, as in
// std::move(r).resolve(v). channel_ is moved out first, so the destructor that follows sends no
// not-answered rejection; on a Responder already answered or moved from, the call does nothing.
void Responder::resolve_json_text(std::string json) && {
  if (auto channel = std::move(channel_)) channel->settle({Reply::Kind::Resolved, std::move(json)});
}

void Responder::reject(const nlohmann::json& error) && {
  if (auto channel = std::move(channel_)) channel->settle({Reply::Kind::Rejected, error.dump()});
}

// An ok status resolves with JSON null; a failure rejects with its message as a JSON string.
void Responder::answer(const Status& status) && {
  if (status.ok()) {
    std::move(*this).resolve(nullptr);
  } else {
    std::move(*this).reject(status.error().message);
  }
}

std::string refused_text(std::string_view command) {
  return "command " + std::string(command) + " is not allowed here";
}
std::string not_found_text(std::string_view command) {
  return "command " + std::string(command) + " not found";
}
std::string not_answered_text(std::string_view command) {
  return "command " + std::string(command) + " was not answered";
}
// With key path, command open and reason missing field `path`, the text is: invalid args `path`
// for command `open`: missing field `path`.
std::string invalid_argument_text(std::string_view key, std::string_view command,
                                  std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

namespace {

using nlohmann::json;

// How a found value is named in a refusal: its JSON type and, for scalars, its text.
std::string describe(const json& value) {
  // Scalars show their JSON text, so a string appears quoted, for example string "5".
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean " + value.dump();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer " + value.dump();
    case json::value_t::number_float: return "floating-point number " + value.dump();
    case json::value_t::string: return "string " + value.dump();
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    default: return "value";
  }
}

// The value under the key, or the refusal that reading it already earns.
struct Lookup {
  const json* value = nullptr;  // null pointer: the key is absent
  std::optional<Error> refusal;
};

// Raw bytes are refused outright. A JSON payload that is not an object is treated like one without
// the key, so each reader reports the field as missing, or as absent for optional ones.
Lookup look_up(const Payload& payload, std::string_view key, std::string_view command) {
  if (std::holds_alternative<RawBytes>(payload)) {
    return {nullptr, make_error(invalid_argument_text(
                         key, command, "invalid type: raw bytes, expected a JSON object"))};
  }
  const auto& object = std::get<json>(payload);
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end()) return {};
  return {&*it, std::nullopt};
}

Error missing(std::string_view key, std::string_view command) {
  std::string reason = "missing field `";
  reason += key;
  reason += '`';
  return make_error(invalid_argument_text(key, command, reason));
}

Error wrong_type(const json& found, std::string_view expected, std::string_view key,
                 std::string_view command) {
  return make_error(invalid_argument_text(
      key, command, "invalid type: " + describe(found) + ", expected " + std::string(expected)));
}

}  // namespace

Result<bool> bool_argument(const Payload& payload, std::string_view key, std::string_view command) {
  auto found = look_up(payload, key, command);
  if (found.refusal) return *found.refusal;
  if (found.value == nullptr) return missing(key, command);
  if (!found.value->is_boolean()) return wrong_type(*found.value, "a boolean", key, command);
  return found.value->get<bool>();
}

Result<std::optional<std::uint32_t>> optional_u32_argument(const Payload& payload,
                                                           std::string_view key,
                                                           std::string_view command) {
  constexpr std::string_view kExpected = "an unsigned 32-bit integer";
  auto found = look_up(payload, key, command);
  if (found.refusal) return *found.refusal;
  // An absent key and an explicit null both give an empty optional.
  if (found.value == nullptr || found.value->is_null()) return std::optional<std::uint32_t>{};
  const json& value = *found.value;
  // Only numbers written without fraction or exponent parse as integers; 3.0 stays a float.
  // A payload made in the program may hold a non-negative count as a signed integer.
  const bool non_negative = value.is_number_unsigned() ||
                            (value.is_number_integer() && value.get<std::int64_t>() >= 0);
  // Examples: 5 passes. 4294967296 is non-negative but exceeds the uint32 range, so it falls to
  // the invalid-value error. -1 is an integer and gets that same error. 1.5 or a string gets
  // invalid type.
  if (non_negative) {
    const auto n = value.get<std::uint64_t>();
    if (n <= std::numeric_limits<std::uint32_t>::max()) {
      return std::optional<std::uint32_t>{static_cast<std::uint32_t>(n)};
    }
  } else if (!value.is_number_integer()) {
    return wrong_type(value, kExpected, key, command);
  }
  return make_error(invalid_argument_text(
      key, command, "invalid value: " + describe(value) + ", expected " + std::string(kExpected)));
}

Result<std::string> string_argument(const Payload& payload, std::string_view key,
                                    std::string_view command) {
  auto found = look_up(payload, key, command);
  if (found.refusal) return *found.refusal;
  if (found.value == nullptr) return missing(key, command);
  if (!found.value->is_string()) return wrong_type(*found.value, "a string", key, command);
  return found.value->get<std::string>();
}

}  // namespace kelvaro::framework
