// The registry of shared states: one value per type for the whole run, reachable from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace kelvaro::framework {

enum class Managed : std::uint8_t { Added, AlreadyPresent };

class StateRegistry {
 public:
  // Adds the value unless one of its type is present; the first value is kept.
  template <class T>
  Managed add(T value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)));
    if (!inserted) return Managed::AlreadyPresent;
    it->second = std::make_shared<T>(std::move(value));
    return Managed::Added;
  }

  // The registered value; it lives as long as the registry, so the pointer stays valid.
  template <class T>
  T* find() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

// The type's name for stop messages.
std::string state_type_name(const std::type_info& type);

}  // namespace kelvaro::framework
