// Results of framework operations: a value or an error text, never an exception.
#pragma once

#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "framework/trace.h"

namespace kelvaro::framework {

// An error as the framework reports it: a short English text meant for logs and rejections.
struct Error {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::move(value)) {}      // NOLINT: implicit on purpose
  Result(Error error) : data_(std::move(error)) {}  // NOLINT: implicit on purpose

  bool ok() const { return std::holds_alternative<T>(data_); }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<T>(data_); }
  const T& value() const& { return std::get<T>(data_); }
  T&& value() && { return std::get<T>(std::move(data_)); }
  const Error& error() const { return std::get<Error>(data_); }

  // The value, or the fallback for a failure, which is dropped and so goes to the trace.
  T value_or(T fallback, std::source_location where = std::source_location::current()) const {
    if (ok()) return std::get<T>(data_);
    trace_dropped({}, error().message, where);
    return fallback;
  }

 private:
  std::variant<T, Error> data_;
};

// A result with no value: success, or an error the caller may ignore.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT: implicit on purpose

  static Status success() { return {}; }
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }
  // Marks a best-effort call whose failure is deliberately dropped: a failure goes to the trace,
  // named by the calling function, or by `what` where that says too little.
  void ignore(std::source_location where = std::source_location::current()) const {
    if (failed_) trace_dropped({}, error_.message, where);
  }
  void ignore(std::string_view what,
              std::source_location where = std::source_location::current()) const {
    if (failed_) trace_dropped(what, error_.message, where);
  }

 private:
  Error error_{};
  bool failed_ = false;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

}  // namespace kelvaro::framework
