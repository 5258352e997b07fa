// The last unread count each window's page reported, kept for the whole run.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kelvaro::shell {

// Window label -> the last unread count its page reported. Entries are never removed.
class Signals {
 public:
  Signals() = default;
  // Moved only while it is not yet shared (on its way into the registry of states).
  Signals(Signals&& other) noexcept : counts_(std::move(other.counts_)) {}
  Signals& operator=(Signals&&) = delete;

  // Stores the count under the window's label and gives back the one it replaces, if any.
  std::optional<std::uint32_t> insert(std::string_view window, std::uint32_t count) {
    std::lock_guard lock(lock_);
    auto [it, inserted] = counts_.try_emplace(std::string(window), count);
    if (inserted) return std::nullopt;
    return std::exchange(it->second, count);
  }

 private:
  std::mutex lock_;
  std::unordered_map<std::string, std::uint32_t> counts_;
};

}  // namespace kelvaro::shell
